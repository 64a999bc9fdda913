#pragma once

// The whole old machine on Linux, put together: the terminal display, the
// standard streams, the file functions and the process functions.

#include "platform/Platform.hpp"
#include "platform/linux/LinuxHostFiles.hpp"
#include "platform/linux/LinuxHostConsole.hpp"
#include "platform/linux/LinuxHostProcess.hpp"
#include "platform/linux/StandardDescriptors.hpp"
#include "platform/machine/MachineDisplay.hpp"
#include "platform/machine/MachineFiles.hpp"
#include "platform/machine/MachineProcess.hpp"
#include "platform/machine/StandardStreams.hpp"

namespace mgvl::platform::linux_host {

class LinuxPlatform {
 public:
  LinuxPlatform(int argc, char** argv);
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform& platform() { return platform_; }

 private:
  // First, so that it runs before anything is opened.
  StandardDescriptorGuard standardDescriptors_;
  LinuxHostConsole console_;
  LinuxHostProcess hostProcess_;
  machine::MachineDisplay display_;
  machine::StandardStreams streams_;
  LinuxHostFiles hostFiles_;
  machine::MachineFiles files_;
  machine::MachineProcess process_;
  Platform platform_;
};

}  // namespace mgvl::platform::linux_host
