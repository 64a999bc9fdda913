#include "platform/machine/MachineProcess.hpp"

#include <algorithm>
#include <array>

namespace mgvl::platform::machine {

namespace {

// The version of the old system whose services this machine offers: late
// enough for every check, and for extended error information.
constexpr DosVersion REPORTED_VERSION{3, 30};

constexpr unsigned BRIEF_PAUSE_MILLISECONDS = 50;
constexpr std::uint8_t DIVIDE_ERROR_EXIT_CODE = 2;

// The divide error's report, made before the fault can come: its last
// words run where nothing may be allocated.
struct DivideErrorReport {
  std::array<Byte, 256> bytes{};
  std::size_t length = 0;
};
DivideErrorReport divideErrorReport;

// Whatever the program printed comes before the report.
void divideErrorWords() {
  StandardStreams::writeLastWords(
      ByteView(divideErrorReport.bytes.data(), divideErrorReport.length));
}

}  // namespace

MachineProcess::MachineProcess(host::HostConsole& console, host::HostProcess& process,
                               StandardStreams& streams, MachineDisplay& display)
    : console_(console),
      process_(process),
      streams_(streams),
      display_(display),
      tail_(process.takeCommandTail()) {
  process_.setLastWords(&StandardStreams::writeGatheredOutput);
}

MachineProcess::~MachineProcess() {
  setExtendedBreakChecking(true);
  giveBackDivideError();
  process_.setLastWords(nullptr);
}

DosVersion MachineProcess::getVersion() { return REPORTED_VERSION; }

void MachineProcess::directConsoleOutput(Byte byte) {
  streams_.write(STANDARD_OUTPUT, ByteView(&byte, 1));
}

// The key is awaited once the terminal shows everything the program wrote.
void MachineProcess::flushAndReadKey() {
  streams_.flush();
  display_.present();
  console_.waitForKey();
}

// With break checking off, the break keys cannot stop the program half way
// through a file; turning it back on restores what the process had before.
void MachineProcess::setExtendedBreakChecking(bool on) {
  if (on == breakChecking_) return;
  process_.setBreakKeys(on);
  breakChecking_ = on;
}

void MachineProcess::takeOverDivideError(ByteView report) {
  if (divideErrorTaken_) return;
  divideErrorReport.length = std::min(report.size(), divideErrorReport.bytes.size());
  std::copy_n(report.begin(), divideErrorReport.length, divideErrorReport.bytes.begin());
  process_.catchDivideError(&divideErrorWords, DIVIDE_ERROR_EXIT_CODE);
  divideErrorTaken_ = true;
}

void MachineProcess::giveBackDivideError() {
  if (!divideErrorTaken_) return;
  process_.catchDivideError(nullptr, 0);
  divideErrorTaken_ = false;
}

void MachineProcess::pauseBriefly() { process_.pause(BRIEF_PAUSE_MILLISECONDS); }

void MachineProcess::holdEndRequests() {
  process_.beginHeldWindow();
  holding_ = true;
}

void MachineProcess::releaseEndRequests() {
  if (!holding_) return;
  holding_ = false;
  if (process_.endHeldWindow()) endRequested_ = true;
}

// A request that came while the file was being rewritten ends the program
// now, as it asked, after the last output.
void MachineProcess::terminate(std::uint8_t) {
  releaseEndRequests();
  streams_.flush();
  display_.handBack();
  setExtendedBreakChecking(true);
  if (endRequested_) process_.endAsHeldAsked();
}

}  // namespace mgvl::platform::machine
