#include "support/TestMachine.hpp"

namespace mgvl::testing {

namespace {

// The host's console with the streams set up, before the machine reads them.
FakeHostConsole consoleFor(const HostSetup& setup) {
  FakeHostConsole console(setup.terminal);
  console.streams[0] = setup.input;
  console.streams[1] = setup.output;
  return console;
}

FakeHostProcess processFor(const HostSetup& setup) {
  FakeHostProcess process;
  process.commandLine = bytesOf(setup.commandLine);
  process.firstArgumentLength = setup.firstArgumentLength;
  return process;
}

}  // namespace

void ReportingProcess::terminate(std::uint8_t exitCode) {
  terminated = true;
  try {
    machine_.terminate(exitCode);
  } catch (const ProcessEnded& ended) {
    terminatedWith = ended.exitCode;
  }
}

TestMachine::TestMachine(HostSetup setup)
    : console(consoleFor(setup)),
      hostProcess(processFor(setup)),
      machine_(platform::host::Host{files, console, hostProcess}) {
  console.endRequestHolds = &hostProcess.holds;
}

std::string TestMachine::redirectedText() {
  machine_.streams().flush();
  return std::string(console.written[1].begin(), console.written[1].end());
}

}  // namespace mgvl::testing
