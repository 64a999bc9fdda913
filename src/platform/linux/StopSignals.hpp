#pragma once

// The signals that stop a process at a terminal, on Linux. Ctrl-Z (SIGTSTP)
// hands the terminal back as the end of the program does (its colours,
// cursor and modes) and then stops the program; whether `fg` or `bg`
// continues it, the console takes the terminal again only once the program
// is in its foreground. A terminal call made out of the foreground
// (SIGTTOU, SIGTTIN) fails instead of stopping the program, so a run sent
// to the background goes on to its end.

#include <signal.h>

namespace mgvl::platform::linux_host::stop_signals {

// Installs the handlers, but for a signal the parent left ignored.
void install();

// How often the program has stopped and handed the terminal back so far.
unsigned long stopsSoFar();

// While one is held, Ctrl-Z waits, so that the terminal is handed back
// between two of the program's sequences, never inside one.
class StopHeld {
 public:
  StopHeld();
  ~StopHeld();
  StopHeld(const StopHeld&) = delete;
  StopHeld& operator=(const StopHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace mgvl::platform::linux_host::stop_signals
