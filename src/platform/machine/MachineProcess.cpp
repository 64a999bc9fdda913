#include "platform/machine/MachineProcess.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace mgvl::platform::machine {

namespace {

// The version of the old system whose services this machine offers: late
// enough for every check, and for extended error information.
constexpr DosVersion REPORTED_VERSION{3, 30};

constexpr unsigned BRIEF_PAUSE_MILLISECONDS = 50;

// The end of a command tail.

}  // namespace

MachineProcess::MachineProcess(host::HostConsole& console, host::HostProcess& process,
                               StandardStreams& streams, MachineDisplay& display)
    : console_(console),
      process_(process),
      streams_(streams),
      display_(display),
      tail_(process.takeCommandTail()),
      divideErrorWords_(streams) {
  process_.setLastWords(&streams_);
}

MachineProcess::~MachineProcess() {
  setExtendedBreakChecking(true);
  giveBackDivideError();
  process_.setLastWords(nullptr);
}

DosVersion MachineProcess::getVersion() { return REPORTED_VERSION; }

// The bytes move to the program, so no copy of the pens stays here.
CommandTail MachineProcess::takeCommandTail() {
  return std::exchange(tail_, CommandTail{ByteString{COMMAND_TAIL_END}, std::nullopt});
}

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

void MachineProcess::DivideErrorWords::keep(ByteView report) {
  length_ = std::min(report.size(), report_.size());
  std::copy_n(report.begin(), length_, report_.begin());
}

void MachineProcess::DivideErrorWords::say() {
  streams_.sayFollowedBy(ByteView(report_.data(), length_));
}

void MachineProcess::takeOverDivideError(ByteView report, std::uint8_t exitCode) {
  if (divideErrorTaken_) return;
  divideErrorWords_.keep(report);
  process_.catchDivideError(&divideErrorWords_, exitCode);
  divideErrorTaken_ = true;
}

void MachineProcess::giveBackDivideError() {
  if (!divideErrorTaken_) return;
  process_.catchDivideError(nullptr, 0);
  divideErrorTaken_ = false;
}

void MachineProcess::pauseBriefly() { process_.pause(BRIEF_PAUSE_MILLISECONDS); }

void MachineProcess::holdEndRequests() {
  if (holding_ || endRequested_) return;
  process_.holdEndRequests();
  holding_ = true;
}

// A request that came while the file was being rewritten is not carried
// out at the release, which would end the program before its last output:
// the requests stay held until the end.
void MachineProcess::releaseEndRequests() {
  if (!holding_) return;
  holding_ = false;
  if (process_.endRequested()) {
    endRequested_ = true;
    return;
  }
  process_.releaseEndRequests();
}

// The last output, then the end: as a request that came while the file was
// being rewritten asked, or with the exit code.
void MachineProcess::terminate(std::uint8_t exitCode) {
  releaseEndRequests();
  streams_.flush();
  display_.handBack();
  setExtendedBreakChecking(true);
  process_.endProcess(exitCode);
}

}  // namespace mgvl::platform::machine
