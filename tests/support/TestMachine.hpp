#pragma once

// The real old machine over a host in memory, for running the real
// run-time in a test: the fake host's files with the faults a test
// schedules, its terminal and standard streams, and its process. Only what
// the real machine cannot vary is a fake above it: the version it reports,
// and a count of the key waits.

#include <optional>
#include <string_view>

#include "platform/Platform.hpp"
#include "platform/host/Host.hpp"
#include "platform/machine/Machine.hpp"
#include "support/FakeHostConsole.hpp"
#include "support/FakeHostFiles.hpp"
#include "support/FakeHostProcess.hpp"

namespace mgvl::testing {

// What the host is like when the machine starts, which the machine reads
// once: the terminal, where the standard streams lead, the command line.
struct HostSetup {
  std::optional<platform::host::TerminalSize> terminal = platform::host::TerminalSize{80, 25};
  platform::host::StreamKind input = platform::host::StreamKind::Console;
  platform::host::StreamKind output = platform::host::StreamKind::Console;
  std::string_view commandLine;
  std::optional<std::size_t> firstArgumentLength;
};

// The set-ups most tests want.
inline HostSetup withCommandLine(std::string_view line,
                                 std::optional<std::size_t> firstArgumentLength = std::nullopt) {
  HostSetup setup;
  setup.commandLine = line;
  setup.firstArgumentLength = firstArgumentLength;
  return setup;
}
// Standard output redirected to a file, standard input on the console.
inline HostSetup withOutputRedirected() {
  HostSetup setup;
  setup.output = platform::host::StreamKind::File;
  return setup;
}

// The real machine's process functions, but for the version it reports
// and the key waits it counts; its end returns (ProcessEnded is caught and
// noted), so that the program's own end can be looked at.
class ReportingProcess final : public platform::DosProcess {
 public:
  explicit ReportingProcess(platform::DosProcess& machine) : machine_(machine) {}

  platform::DosVersion getVersion() override { return version; }
  platform::CommandTail takeCommandTail() override { return machine_.takeCommandTail(); }
  std::vector<ByteString> environment() override { return machine_.environment(); }
  void directConsoleOutput(Byte byte) override { machine_.directConsoleOutput(byte); }
  void flushAndReadKey() override {
    ++keyWaits;
    machine_.flushAndReadKey();
  }
  bool getExtendedBreakChecking() override { return machine_.getExtendedBreakChecking(); }
  void setExtendedBreakChecking(bool on) override { machine_.setExtendedBreakChecking(on); }
  void takeOverDivideError(ByteView report, std::uint8_t exitCode) override {
    machine_.takeOverDivideError(report, exitCode);
  }
  void giveBackDivideError() override { machine_.giveBackDivideError(); }
  void pauseBriefly() override { machine_.pauseBriefly(); }
  void holdEndRequests() override { machine_.holdEndRequests(); }
  void releaseEndRequests() override { machine_.releaseEndRequests(); }
  void terminate(std::uint8_t exitCode) override;

  platform::DosVersion version{3, 30};
  int keyWaits = 0;
  // The code the end gave the host; nothing before the end, or where a
  // request to end decided it.
  std::optional<std::uint8_t> terminatedWith;
  bool terminated = false;

 private:
  platform::DosProcess& machine_;
};

class TestMachine {
 public:
  explicit TestMachine(HostSetup setup = {});
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Standard output as the program's redirected stream got it, what the
  // machine gathered for it included.
  std::string redirectedText();

  FakeHostFiles files;
  FakeHostConsole console;
  FakeHostProcess hostProcess;

 private:
  platform::machine::Machine machine_;

 public:
  ReportingProcess process{machine_.platform().process};
  platform::Platform platform{process, machine_.platform().files, machine_.platform().display};
  platform::machine::MachineDisplay& display() { return machine_.display(); }
  platform::machine::MachineFiles& machineFiles() { return machine_.files(); }
};

}  // namespace mgvl::testing
