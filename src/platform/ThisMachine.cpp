#include "platform/ThisMachine.hpp"

#include "platform/host/Host.hpp"
#include "platform/machine/Machine.hpp"

namespace mgvl::platform {

// The host first, so that it is taken apart last.
int runOnThisMachine(int argc, char** argv, MachineProgram program) {
  const std::unique_ptr<host::ProcessHost> host = host::makeHost(argc, argv);
  machine::Machine machine(host->host());
  return program(machine.platform());
}

}  // namespace mgvl::platform
