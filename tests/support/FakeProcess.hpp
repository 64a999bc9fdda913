/*
 * Plays the process for code under test: it hands out what the test set up and notes what it was
 * asked to do. Settings and records are public members that a test sets before a run and reads
 * after it. Console output alone leaves the object, through the streams it shares with the rest of
 * the fake machine.
 */
#pragma once

// The process side of a fake machine: version, command tail, environment,
// direct console output, scripted keys and the break setting.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.hpp"
#include "support/FakeStandardStreams.hpp"

namespace mgvl::testing {

class FakeProcess final : public platform::DosProcess {
 public:
  explicit FakeProcess(FakeStandardStreams& streams) : streams_(streams) {}

  platform::DosVersion getVersion() override { return version; }
  platform::CommandTail takeCommandTail() override {
    ++tailsTaken;
    // The tail can be taken once: a later call gets only the terminating 13, though firstArgument
    // stays as it was.
    return platform::CommandTail{std::exchange(tail, ByteString{13}), firstArgument};
  }
  std::vector<ByteString> environment() override { return environmentStrings; }
  void directConsoleOutput(Byte byte) override;
  void flushAndReadKey() override;
  bool getExtendedBreakChecking() override { return breakChecking; }
  void setExtendedBreakChecking(bool on) override { breakChecking = on; }
  void takeOverDivideError(ByteView report, std::uint8_t exitCode) override;
  // Only the report is cleared; the exit code keeps its last value, so the report alone tells
  // whether the error is taken over.
  void giveBackDivideError() override { divideErrorReport.reset(); }
  void pauseBriefly() override { ++pauses; }
  // A flag and not a count: one release ends the hold, however many were asked for.
  void holdEndRequests() override { holdingEndRequests = true; }
  void releaseEndRequests() override { holdingEndRequests = false; }
  // This returns to its caller, so code after it still runs, and a second call replaces the code.
  void terminate(std::uint8_t exitCode) override { terminatedWith = exitCode; }

  // Set-up and inspection.
  void setCommandTail(std::string_view text);  // the terminating 13 is added
  void addEnvironment(std::string_view entry);

  platform::DosVersion version{3, 30};
  ByteString tail{13};
  std::optional<std::size_t> firstArgument;  // nothing: the tail is all there is
  int tailsTaken = 0;
  std::vector<ByteString> environmentStrings;
  bool breakChecking = true;
  int keyWaits = 0;
  int pauses = 0;
  bool holdingEndRequests = false;
  std::optional<ByteString> divideErrorReport;
  std::uint8_t divideErrorExitCode = 0;
  std::optional<std::uint8_t> terminatedWith;

 private:
  // Not owned; the streams must outlive this object.
  FakeStandardStreams& streams_;
};

}  // namespace mgvl::testing
