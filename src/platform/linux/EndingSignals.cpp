#include "platform/linux/EndingSignals.hpp"

#include <signal.h>
#include <unistd.h>

#include "platform/linux/HostErrors.hpp"
#include "platform/linux/TerminalModes.hpp"

namespace mgvl::platform::linux_host::ending_signals {

namespace {

// What the handlers read, plain static data set up before they can run.
struct State {
  int terminal = -1;
  host::LastWords* volatile lastWords = nullptr;
  volatile sig_atomic_t holds = 0;
  volatile sig_atomic_t requested = 0;  // the signal that asked first
  host::LastWords* volatile divideErrorWords = nullptr;
  volatile sig_atomic_t divideErrorExitCode = 0;
  struct sigaction savedDivideError {};
};
State state;

constexpr char LINE_END[] = "\r\n";

// The signals whose default action ends the process and that a handler can
// catch, besides the break keys (ignored while the program runs), a closed
// pipe and the file-size limit (both ignored), and the processor's faults.
constexpr int FIXED_ENDING_SIGNALS[] = {SIGHUP,  SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                        SIGPROF, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGIO};

template <typename Action>
void forEachEndingSignal(Action action) {
  for (int signal : FIXED_ENDING_SIGNALS) action(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) action(signal);
}

}  // namespace

// A terminal that the program does not hold (it started out of the
// foreground, or has given the terminal back already) is left as it is.
void giveBackTerminal() {
  if (TerminalModes::held() && inForeground(state.terminal)) {
    writeAll(state.terminal, TERMINAL_RESET.data(), TERMINAL_RESET.size());
    writeAll(state.terminal, LINE_END, sizeof LINE_END - 1);
  }
  TerminalModes::giveBackFromSignal();
}

namespace {

// Only calls that are safe in a signal handler.
[[noreturn]] void endNow(int signal) {
  if (host::LastWords* words = state.divideErrorWords; signal == SIGFPE && words != nullptr) {
    words->say();
    giveBackTerminal();
    ::_exit(state.divideErrorExitCode);
  }
  if (host::LastWords* words = state.lastWords) words->say();
  giveBackTerminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // a signal whose default action does not end the process
}

bool mustWait() { return state.holds > 0; }

extern "C" void onEndingSignal(int signal) {
  if (mustWait()) {
    if (state.requested == 0) state.requested = signal;
    return;
  }
  endNow(signal);
}

// A divide error of the processor cannot wait: the instruction would only
// fault again. One that another process sent can.
extern "C" void onDivideError(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0 && mustWait()) {
    onEndingSignal(signal);
    return;
  }
  endNow(signal);
}

sigset_t endingSignalMask() {
  sigset_t all;
  sigemptyset(&all);
  forEachEndingSignal([&](int signal) { sigaddset(&all, signal); });
  sigaddset(&all, SIGFPE);
  return all;
}

}  // namespace

void setAction(int signal, void (*handler)(int), struct sigaction* saved) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = endingSignalMask();
  ::sigaction(signal, &action, saved);
}

void install(int terminal) {
  state.terminal = terminal;
  setAction(SIGPIPE, SIG_IGN);
  setAction(SIGXFSZ, SIG_IGN);
  // A signal the parent left ignored stays ignored.
  forEachEndingSignal([&](int signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    setAction(signal, onEndingSignal);
  });
}

void setLastWords(host::LastWords* words) { state.lastWords = words; }

void takeOverDivideError(host::LastWords* words, int exitCode) {
  if (state.divideErrorWords != nullptr) return;
  state.divideErrorExitCode = exitCode;
  struct sigaction action {};
  action.sa_sigaction = onDivideError;
  action.sa_flags = SA_SIGINFO;
  action.sa_mask = endingSignalMask();
  ::sigaction(SIGFPE, &action, &state.savedDivideError);
  state.divideErrorWords = words;
}

void giveBackDivideError() {
  if (state.divideErrorWords == nullptr) return;
  ::sigaction(SIGFPE, &state.savedDivideError, nullptr);
  state.divideErrorWords = nullptr;
}

void holdEndRequests() { state.holds = state.holds + 1; }

void releaseEndRequests() {
  state.holds = state.holds - 1;
  if (state.holds == 0 && state.requested != 0) endNow(state.requested);
}

bool endRequested() { return state.requested != 0; }

void endAsRequested() {
  if (state.requested != 0) endNow(state.requested);
}

}  // namespace mgvl::platform::linux_host::ending_signals
