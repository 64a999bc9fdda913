// mgvl: rewrites one file in place, once for every personal encryption
// number given, so that the same command restores it.

#include "command/Driver.hpp"
#include "platform/ThisMachine.hpp"
#include "runtime/Termination.hpp"

int main(int argc, char** argv) {
  return mgvl::platform::runOnThisMachine(argc, argv, [](mgvl::platform::Platform& machine) {
    return mgvl::startProgram(machine, mgvl::runEncryptionCommand);
  });
}
