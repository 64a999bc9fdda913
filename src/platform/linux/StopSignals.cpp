#include "platform/linux/StopSignals.hpp"

#include <signal.h>

#include <cerrno>

#include "platform/linux/EndingSignals.hpp"

namespace mgvl::platform::linux_host::stop_signals {

namespace {

volatile sig_atomic_t stops = 0;

bool leftIgnored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Only calls that are safe in a signal handler. The stop itself is the
// signal's own default action, so the shell sees the job stopped as by
// Ctrl-Z; the handler comes back for the next one once the program goes on.
extern "C" void onStop(int signal) {
  const int savedErrno = errno;
  ending_signals::giveBackTerminal();
  stops = stops + 1;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stopped here until continued
  ending_signals::setAction(signal, onStop);
  errno = savedErrno;
}

// The call out of the foreground fails with EINTR.
extern "C" void onTerminalCallOutOfForeground(int) {}

sigset_t stopMask() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  return stop;
}

}  // namespace

void install() {
  if (!leftIgnored(SIGTSTP)) ending_signals::setAction(SIGTSTP, onStop);
  for (int signal : {SIGTTOU, SIGTTIN}) {
    if (!leftIgnored(signal)) ending_signals::setAction(signal, onTerminalCallOutOfForeground);
  }
}

unsigned long stopsSoFar() { return static_cast<unsigned long>(stops); }

StopHeld::StopHeld() {
  const sigset_t stop = stopMask();
  ::sigprocmask(SIG_BLOCK, &stop, &before_);
}

StopHeld::~StopHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace mgvl::platform::linux_host::stop_signals
