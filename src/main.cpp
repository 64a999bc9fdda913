// mgvl: rewrites one file in place, once for every personal encryption
// number given, so that the same command restores it.

#include "command/Driver.hpp"
#include "platform/linux/LinuxPlatform.hpp"
#include "runtime/Termination.hpp"

int main(int argc, char** argv) {
  mgvl::platform::linux_host::LinuxPlatform machine(argc, argv);
  return mgvl::startProgram(machine.platform(), mgvl::runEncryptionCommand);
}
