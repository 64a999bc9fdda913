#include "platform/linux/LinuxPlatform.hpp"

#include "platform/ThisMachine.hpp"

namespace mgvl::platform::linux_host {

LinuxPlatform::LinuxPlatform(int argc, char** argv)
    : display_(console_),
      streams_([this](ByteView bytes) { display_.teletype(bytes); }),
      files_(streams_),
      process_(argc, argv, streams_, console_, display_),
      platform_{process_, files_, display_} {}

LinuxPlatform::~LinuxPlatform() {
  streams_.flush();
}

}  // namespace mgvl::platform::linux_host

namespace mgvl::platform {

int runOnThisMachine(int argc, char** argv, MachineProgram program) {
  linux_host::LinuxPlatform machine(argc, argv);
  return program(machine.platform());
}

}  // namespace mgvl::platform
