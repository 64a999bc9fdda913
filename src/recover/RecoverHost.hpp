#pragma once

// What mgvl-recover asks of the system it runs on, in one place: how many
// threads it may use, whether standard error is a terminal and how wide
// it is, and what Ctrl-C must leave on the screen. Everything else in mgvl-recover is standard C++;
// the calls of each system are in RecoverHost.cpp, and a system it does
// not know gets answers that are always safe.

#include <cstddef>
#include <string_view>

namespace mgvl::recover {

// The threads that can run at once for this process: the processors it
// may run on (its affinity mask), no more than its CPU quota (on Linux the
// cgroup's cpu.max) allows, and at least one.
unsigned usableThreads();

// Whether standard error is a terminal (a console on Windows), for a
// progress bar that only a person watching should see.
bool standardErrorIsTerminal();

// The width in columns of the terminal on standard error, or 0 if unknown.
std::size_t terminalColumns();

// While a progress line stands on the terminal, an interrupt first clears
// it (the text given is written to standard error), then ends the program
// as the interrupt would have (on Windows: Ctrl-C and Ctrl-Break, with
// Ctrl-C's exit status).
void clearLineOnInterrupt(std::string_view clearing);
void leaveInterruptAlone();

}  // namespace mgvl::recover
