#pragma once

// Watching a running program from outside: finding its process, waiting
// for it to end, and an output pipe that the test holds full so that the
// program stops at a known point of its run.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ByteString.hpp"

namespace mgvl::testing {

// The real program started by the test, in a session of its own, with its
// standard output sent to the descriptor given (which is closed here), in
// the folder given.
pid_t startProgram(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   int output);

// The wait status of a child once it has ended.
int waitForStatus(pid_t child);

// The process whose command line starts with the program's path, once it
// runs; -1 if none appears in time.
pid_t processOf(const std::string& program);

// Waits until the process is gone; false if it is still there in the end.
bool waitUntilGone(pid_t process, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Waits until the process has no controlling terminal any more: the
// terminal hung up, and the process has been sent SIGHUP.
bool waitUntilWithoutTerminal(pid_t process,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A named pipe the program's standard output is sent to. It holds one page
// and nothing is read from it until drained, so the program stops in the
// first write that does not fit.
class StalledOutput {
 public:
  explicit StalledOutput(std::filesystem::path path);
  ~StalledOutput();
  StalledOutput(const StalledOutput&) = delete;
  StalledOutput& operator=(const StalledOutput&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Opens the writing end, for a program started by the test itself.
  int openForWriting() const;
  // Waits until the pipe is full: the program is stopped in a write.
  bool waitUntilFull(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // Reads everything until the program closes its end.
  ByteString drain();

 private:
  std::filesystem::path path_;
  int reader_ = -1;
};

}  // namespace mgvl::testing
