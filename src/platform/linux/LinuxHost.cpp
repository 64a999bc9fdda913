// The host on Linux, put together: the standard descriptors made safe
// first, then the terminal and standard streams, the process, and the
// files.

#include "platform/host/Host.hpp"
#include "platform/linux/LinuxHostConsole.hpp"
#include "platform/linux/LinuxHostFiles.hpp"
#include "platform/linux/LinuxHostProcess.hpp"
#include "platform/linux/StandardDescriptors.hpp"

namespace mgvl::platform::linux_host {

namespace {

class LinuxHost final : public host::ProcessHost {
 public:
  LinuxHost(int argc, char** argv) : process_(argc, argv, console_.terminalDescriptor()) {}
  host::Host host() override { return host::Host{files_, console_, process_}; }

 private:
  // First, so that it runs before anything is opened.
  StandardDescriptorGuard standardDescriptors_;
  LinuxHostConsole console_;
  LinuxHostProcess process_;
  LinuxHostFiles files_;
};

}  // namespace

}  // namespace mgvl::platform::linux_host

namespace mgvl::platform::host {

std::unique_ptr<ProcessHost> makeHost(int argc, char** argv) {
  return std::make_unique<linux_host::LinuxHost>(argc, argv);
}

}  // namespace mgvl::platform::host
