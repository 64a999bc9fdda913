/*
 * Joins the Linux host parts into one machine and lends it to a program for a single run.
 */
#include "platform/linux/LinuxPlatform.hpp"

#include "platform/ThisMachine.hpp"

namespace mgvl::platform::linux_host {

// Members are built in declaration order, so console_ has its terminal before hostProcess_ takes
// the descriptor.
LinuxPlatform::LinuxPlatform(int argc, char** argv)
    : hostProcess_(argc, argv, console_.terminalDescriptor()),
      display_(console_),
      streams_(console_, hostProcess_, [this](ByteView bytes) { display_.teletype(bytes); }),
      files_(hostFiles_, streams_),
      process_(console_, hostProcess_, streams_, display_),
      platform_{process_, files_, display_} {}

LinuxPlatform::~LinuxPlatform() {
  // No member is destroyed yet, so flushed bytes can still reach display_.
  streams_.flush();
}

}  // namespace mgvl::platform::linux_host

namespace mgvl::platform {

int runOnThisMachine(int argc, char** argv, MachineProgram program) {
  linux_host::LinuxPlatform machine(argc, argv);
  // The platform reference dies with machine on return.
  return program(machine.platform());
}

}  // namespace mgvl::platform
