#include "platform/linux/LinuxProcess.hpp"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/HostErrors.hpp"
#include "platform/linux/TerminalModes.hpp"

extern char** environ;

namespace mgvl::platform::linux_host {

namespace {

// What the signal handlers need, ready before they can run: a handler may
// only write and end.
struct SignalState {
  std::array<char, 256> divideErrorReport{};
  std::size_t divideErrorReportLength = 0;
  int terminal = -1;
};
SignalState signalState;

constexpr char TERMINAL_RESET[] = "\x1b[0m\x1b[?25h\r\n";

// A program that a signal ends still leaves the terminal as it found it:
// its colours, its cursor and its modes.
void giveBackTerminalFromSignal() {
  if (signalState.terminal >= 0) {
    writeAll(signalState.terminal, TERMINAL_RESET, sizeof TERMINAL_RESET - 1);
  }
  TerminalModes::giveBackFromSignal();
}

extern "C" void onDivideError(int) {
  writeAll(STDOUT_FILENO, signalState.divideErrorReport.data(),
           signalState.divideErrorReportLength);
  giveBackTerminalFromSignal();
  ::_exit(2);
}

extern "C" void onEndingSignal(int signal) {
  giveBackTerminalFromSignal();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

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

void handleSignal(int signal, void (*handler)(int), struct sigaction* saved = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, saved);
}

}  // namespace

LinuxProcess::LinuxProcess(int argc, char** argv, StandardStreams& streams,
                           TerminalDisplay& display)
    : streams_(streams), display_(display), tail_(tailFromArguments(argc, argv)) {
  for (int i = 1; i < argc; ++i) std::memset(argv[i], 0, std::strlen(argv[i]));
  // Output to a pipe that its reader has closed is lost like any failed
  // console write, instead of ending the program in the middle of a pass.
  handleSignal(SIGPIPE, SIG_IGN);
  signalState.terminal = display_.terminalDescriptor();
  handleSignal(SIGTERM, onEndingSignal);
  handleSignal(SIGHUP, onEndingSignal);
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

// Discards what was typed ahead, then reads one key from the terminal
// without echo. The interrupt key counts as a key here, so it ends the wait
// rather than being ignored; the terminal's modes are put back afterwards.
void LinuxProcess::flushAndReadKey() {
  streams_.flush();
  display_.present();
  const int terminal = display_.terminalDescriptor();
  termios saved{};
  if (terminal < 0 || ::tcgetattr(terminal, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcflush(terminal, TCIFLUSH);
  ::tcsetattr(terminal, TCSANOW, &raw);
  char key = 0;
  while (::read(terminal, &key, 1) < 0 && errno == EINTR) {
  }
  // A key that sends several bytes (an arrow, a function key) is one key.
  sleepFor(30);
  ::tcflush(terminal, TCIFLUSH);
  ::tcsetattr(terminal, TCSANOW, &saved);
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
    handleSignal(SIGINT, SIG_IGN, &savedInterrupt_);
    handleSignal(SIGQUIT, SIG_IGN, &savedQuit_);
  }
  breakChecking_ = on;
}

void LinuxProcess::takeOverDivideError(ByteView report) {
  signalState.divideErrorReportLength =
      std::min(report.size(), signalState.divideErrorReport.size());
  std::copy_n(report.begin(), signalState.divideErrorReportLength,
              signalState.divideErrorReport.begin());
  handleSignal(SIGFPE, onDivideError, &savedDivideError_);
  divideErrorTaken_ = true;
}

void LinuxProcess::giveBackDivideError() {
  if (!divideErrorTaken_) return;
  ::sigaction(SIGFPE, &savedDivideError_, nullptr);
  divideErrorTaken_ = false;
}

void LinuxProcess::pauseBriefly() { sleepFor(50); }

void LinuxProcess::terminate(std::uint8_t) {
  streams_.flush();
  display_.handBack();
  setExtendedBreakChecking(true);
}

}  // namespace mgvl::platform::linux_host
