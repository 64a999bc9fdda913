#pragma once

// The host's process in memory: a command line, an environment, and a
// record of what the old machine asked of the break keys, the held window,
// its last words and the divide error.

#include <stdexcept>
#include <vector>

#include "platform/host/Host.hpp"

namespace mgvl::testing {

// How the fake ends the process as a held request asked: the test catches
// it.
struct EndedAsHeldAsked : std::runtime_error {
  EndedAsHeldAsked() : std::runtime_error("ended as the held request asked") {}
};

class FakeHostProcess final : public platform::host::HostProcess {
 public:
  ByteString takeCommandTail() override {
    ++tailsTaken;
    ByteString tail = commandLine;
    commandLine.clear();
    tail.push_back(13);
    return tail;
  }
  std::vector<ByteString> environment() override { return environmentStrings; }
  void setBreakKeys(bool on) override { breakKeyChanges.push_back(on); }
  void beginHeldWindow() override { holding = true; }
  bool endHeldWindow() override {
    holding = false;
    return eventInHeldWindow;
  }
  [[noreturn]] void endAsHeldAsked() override { throw EndedAsHeldAsked(); }
  void setLastWords(platform::host::LastWords words) override { lastWords = words; }
  void catchDivideError(platform::host::LastWords words, std::uint8_t exitCode) override {
    divideErrorWords = words;
    divideErrorExitCode = exitCode;
  }
  void pause(unsigned milliseconds) override { pauses.push_back(milliseconds); }

  ByteString commandLine;
  std::vector<ByteString> environmentStrings;
  int tailsTaken = 0;
  std::vector<bool> breakKeyChanges;
  bool holding = false;
  bool eventInHeldWindow = false;  // set up: an event comes while held
  platform::host::LastWords lastWords = nullptr;
  platform::host::LastWords divideErrorWords = nullptr;
  std::uint8_t divideErrorExitCode = 0;
  std::vector<unsigned> pauses;
};

}  // namespace mgvl::testing
