#include "platform/linux/LinuxHostProcess.hpp"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/linux/EndingSignals.hpp"
#include "platform/linux/StopSignals.hpp"

extern char** environ;

namespace mgvl::platform::linux_host {

LinuxHostProcess::LinuxHostProcess(int argc, char** argv, int terminal)
    : argc_(argc), argv_(argv) {
  // Output to a pipe that its reader has closed is lost like any failed
  // console write, and a write beyond the file-size limit fails as a full
  // disk does, instead of either ending the program in the middle of a pass.
  ending_signals::install(terminal);
  stop_signals::install();
}

LinuxHostProcess::~LinuxHostProcess() {
  setBreakKeys(true);
  ending_signals::giveBackDivideError();
}

namespace {

constexpr char BLANK = ' ';

bool isBlanksOnly(std::string_view argument) {
  return argument.find_first_not_of(BLANK) == std::string_view::npos;
}

}  // namespace

// The arguments joined by blanks, as the old system's command line held
// them; then blanked in the process's memory, where other users' process
// listings read them. The shell has already told the words apart: the
// first argument that is more than blanks is the file name whole, blanks
// inside it and at its ends included, which a split at the first blank
// would cut or the old system's command line would have dropped. Empty
// arguments or blanks in front of it are left out: the old system skipped
// the blanks before the first word. A first argument that asks for the
// pens is no part of the tail.
host::CommandTail LinuxHostProcess::takeCommandTail() {
  host::CommandTail tail;
  if (!tailTaken_) {
    tailTaken_ = true;
    int first = 1;
    if (argc_ > 1 && std::string_view(argv_[1]) == ASK_FOR_PENS_WORD) {
      tail.asksForPens = true;
      first = 2;
    }
    for (int i = first; i < argc_; ++i) {
      const std::string_view argument(argv_[i]);
      if (!tail.firstArgumentLength) {
        if (!isBlanksOnly(argument)) {
          tail.firstArgumentLength = argument.size();
          tail.bytes.insert(tail.bytes.end(), argument.begin(), argument.end());
        }
      } else {
        tail.bytes.push_back(BLANK);
        tail.bytes.insert(tail.bytes.end(), argument.begin(), argument.end());
      }
      std::memset(argv_[i], 0, argument.size());
    }
  }
  tail.bytes.push_back(platform::COMMAND_TAIL_END);
  return tail;
}

std::vector<ByteString> LinuxHostProcess::environment() {
  std::vector<ByteString> strings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    strings.emplace_back(*entry, *entry + std::strlen(*entry));
  }
  return strings;
}

// Off, the interrupt and quit keys are ignored; on again, each does what
// it did before.
void LinuxHostProcess::setBreakKeys(bool on) {
  if (on == breakKeysOn_) return;
  if (on) {
    ::sigaction(SIGINT, &savedInterrupt_, nullptr);
    ::sigaction(SIGQUIT, &savedQuit_, nullptr);
  } else {
    ending_signals::setAction(SIGINT, SIG_IGN, &savedInterrupt_);
    ending_signals::setAction(SIGQUIT, SIG_IGN, &savedQuit_);
  }
  breakKeysOn_ = on;
}

void LinuxHostProcess::holdEndRequests() { ending_signals::holdEndRequests(); }

void LinuxHostProcess::releaseEndRequests() { ending_signals::releaseEndRequests(); }

bool LinuxHostProcess::endRequested() { return ending_signals::endRequested(); }

void LinuxHostProcess::endProcess(std::uint8_t exitCode) {
  ending_signals::endAsRequested();
  std::exit(exitCode);
}

void LinuxHostProcess::setLastWords(host::LastWords* words) { ending_signals::setLastWords(words); }

void LinuxHostProcess::catchDivideError(host::LastWords* words, std::uint8_t exitCode) {
  if (words == nullptr) {
    ending_signals::giveBackDivideError();
  } else {
    ending_signals::takeOverDivideError(words, exitCode);
  }
}

// Transparent huge pages of 2 MiB, for the whole pages inside the memory,
// where the system gives them on request (its setting "madvise" or
// "always"); elsewhere the advice is refused, and nothing changes.
void LinuxHostProcess::preferLargePages(std::span<Byte> memory) {
  constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(memory.data());
  const std::uintptr_t first = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const std::uintptr_t end = (start + memory.size()) & ~(LARGE_PAGE - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void LinuxHostProcess::pause(unsigned milliseconds) {
  timespec delay{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1'000'000L};
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

}  // namespace mgvl::platform::linux_host
