#include "platform/linux/LinuxProcess.hpp"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/EndingSignals.hpp"
#include "platform/linux/HostErrors.hpp"

extern char** environ;

namespace mgvl::platform::linux_host {

namespace {

ByteString tailFromArguments(int argc, char** argv) {
  ByteString tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(' ');
    const std::size_t length = std::strlen(argv[i]);
    tail.insert(tail.end(), argv[i], argv[i] + length);
  }
  tail.push_back(13);
  return tail;
}

void sleepFor(long milliseconds) {
  timespec delay{0, milliseconds * 1'000'000L};
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

}  // namespace

LinuxProcess::LinuxProcess(int argc, char** argv, StandardStreams& streams,
                           LinuxHostConsole& console, machine::MachineDisplay& display)
    : streams_(streams),
      console_(console),
      display_(display),
      tail_(tailFromArguments(argc, argv)) {
  for (int i = 1; i < argc; ++i) std::memset(argv[i], 0, std::strlen(argv[i]));
  // Output to a pipe that its reader has closed is lost like any failed
  // console write, and a write beyond the file-size limit fails as a full
  // disk does, instead of either ending the program in the middle of a pass.
  ending_signals::install(console_.terminalDescriptor());
}

LinuxProcess::~LinuxProcess() {
  setExtendedBreakChecking(true);
  giveBackDivideError();
}

// The version of the old system whose services this layer offers: late
// enough for every check, and for extended error information.
DosVersion LinuxProcess::getVersion() { return DosVersion{3, 30}; }

std::vector<ByteString> LinuxProcess::environment() {
  std::vector<ByteString> strings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    strings.emplace_back(*entry, *entry + std::strlen(*entry));
  }
  return strings;
}

void LinuxProcess::directConsoleOutput(Byte byte) {
  streams_.write(STANDARD_OUTPUT, ByteView(&byte, 1));
}

// What was typed ahead is discarded and one key awaited, once the
// terminal shows everything the program wrote.
void LinuxProcess::flushAndReadKey() {
  streams_.flush();
  display_.present();
  console_.waitForKey();
}

// With break checking off, the interrupt and quit keys cannot stop the
// program half way through a file; turning it back on restores what the
// process had before.
void LinuxProcess::setExtendedBreakChecking(bool on) {
  if (on == breakChecking_) return;
  if (on) {
    ::sigaction(SIGINT, &savedInterrupt_, nullptr);
    ::sigaction(SIGQUIT, &savedQuit_, nullptr);
  } else {
    ending_signals::setAction(SIGINT, SIG_IGN, &savedInterrupt_);
    ending_signals::setAction(SIGQUIT, SIG_IGN, &savedQuit_);
  }
  breakChecking_ = on;
}

void LinuxProcess::takeOverDivideError(ByteView report) {
  ending_signals::takeOverDivideError(report);
}

void LinuxProcess::giveBackDivideError() { ending_signals::giveBackDivideError(); }

void LinuxProcess::pauseBriefly() { sleepFor(50); }

void LinuxProcess::holdEndRequests() { ending_signals::hold(); }

void LinuxProcess::releaseEndRequests() { ending_signals::release(); }

// A signal that came while the file was being rewritten ends the program
// now, as it asked, after the last output.
void LinuxProcess::terminate(std::uint8_t) {
  streams_.flush();
  display_.handBack();
  setExtendedBreakChecking(true);
  ending_signals::endAsRequested();
}

}  // namespace mgvl::platform::linux_host
