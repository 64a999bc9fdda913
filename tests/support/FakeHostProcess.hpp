#pragma once

// The host's process in memory: a command line, an environment, and a
// record of what the old machine asked of the break keys, the holds on
// requests to end, its last words, the divide error and the end.

#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/host/Host.hpp"

namespace mgvl::testing {

// How the fake ends the process: the test catches it.
struct ProcessEnded : std::runtime_error {
  ProcessEnded(std::optional<std::uint8_t> code)
      : std::runtime_error("the process ended"), exitCode(code) {}
  // Nothing when it ended as a request to end asked.
  std::optional<std::uint8_t> exitCode;
};

class FakeHostProcess final : public platform::host::HostProcess {
 public:
  platform::host::CommandTail takeCommandTail() override {
    ++tailsTaken;
    platform::host::CommandTail tail{commandLine, firstArgumentLength, asksForPens};
    commandLine.clear();
    tail.bytes.push_back(13);
    return tail;
  }
  std::vector<ByteString> environment() override { return environmentStrings; }
  void setBreakKeys(bool on) override { breakKeyChanges.push_back(on); }
  void holdEndRequests() override { ++holds; }
  // The last release carries out a request that came, as the real hosts
  // do: the last words are said there, and the end is noted (a release
  // runs in destructors, which must not throw).
  void releaseEndRequests() override {
    --holds;
    if (holds != 0 || !requestCame) return;
    if (lastWords != nullptr) lastWords->say();
    endedAtRelease = true;
  }
  bool endRequested() override { return requestCame; }
  [[noreturn]] void endProcess(std::uint8_t exitCode) override {
    if (requestCame) throw ProcessEnded(std::nullopt);
    throw ProcessEnded(exitCode);
  }
  void setLastWords(platform::host::LastWords* words) override { lastWords = words; }
  void catchDivideError(platform::host::LastWords* words, std::uint8_t exitCode) override {
    divideErrorWords = words;
    divideErrorExitCode = exitCode;
  }
  void pause(unsigned milliseconds) override { pauses.push_back(milliseconds); }
  void preferLargePages(std::span<Byte> memory) override { largePageBytes += memory.size(); }

  ByteString commandLine;
  std::optional<std::size_t> firstArgumentLength;
  bool asksForPens = false;
  std::vector<ByteString> environmentStrings;
  int tailsTaken = 0;
  std::vector<bool> breakKeyChanges;
  std::size_t largePageBytes = 0;  // asked to take large pages
  int holds = 0;             // holds on requests to end not yet released
  bool requestCame = false;  // set up: a request to end has come
  bool endedAtRelease = false;
  platform::host::LastWords* lastWords = nullptr;
  platform::host::LastWords* divideErrorWords = nullptr;
  std::uint8_t divideErrorExitCode = 0;
  std::vector<unsigned> pauses;
};

}  // namespace mgvl::testing
