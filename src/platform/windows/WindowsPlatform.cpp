// The whole old machine on Windows, put together over the Windows host:
// the display, the standard streams, the file functions and the process
// functions of the old machine.

#include "platform/ThisMachine.hpp"
#include "platform/machine/MachineDisplay.hpp"
#include "platform/machine/MachineFiles.hpp"
#include "platform/machine/MachineProcess.hpp"
#include "platform/machine/StandardStreams.hpp"
#include "platform/windows/WindowsHost.hpp"

namespace mgvl::platform {

namespace {

struct WindowsMachine {
  windows_host::WindowsHost host;
  machine::MachineDisplay display{host};
  machine::StandardStreams streams{host, host, [this](ByteView bytes) { display.teletype(bytes); }};
  machine::MachineFiles files{host, streams};
  machine::MachineProcess process{host, host, streams, display};
  Platform platform{process, files, display};
};

}  // namespace

int runOnThisMachine(int, char**, MachineProgram program) {
  WindowsMachine machine;
  return program(machine.platform);
}

}  // namespace mgvl::platform
