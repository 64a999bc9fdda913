#pragma once

// The signals that end a process, on Linux: a hang-up, a terminate or
// user signal, an expired timer or processor-time limit, a power failure.
// Whatever ends the program leaves the terminal as it found it and lets
// the old machine say its last words first (the standard output gathered
// so far), so every byte the program printed arrives, in order.
//
// While a file is being rewritten the signals are held: one that comes is
// noted, and the program is ended as it asks only when the program itself
// ends, after its last output. Outside that stretch a signal ends the
// program at once, unless the program is in the middle of changing what a
// handler would write; then it ends as soon as that change is complete.
//
// Nothing can hold SIGKILL or a power cut.

#include <signal.h>

#include <cstddef>

#include "platform/host/Host.hpp"

namespace mgvl::platform::linux_host::ending_signals {

// Installs the handlers; the terminal, if there is one, is reset when a
// signal ends the program. SIGPIPE and SIGXFSZ are ignored from now on: a
// write to a closed pipe or beyond the file-size limit fails as a write
// and is handled as one.
void install(int terminal);

// Sets a signal's action; while a handler runs, no ending signal comes.
void setAction(int signal, void (*handler)(int), struct sigaction* saved = nullptr);

// What the old machine writes before a signal ends the program (the
// standard output it has gathered), called from the handler.
void setLastWords(host::LastWords words);

// Safe in a signal handler: reset the terminal's colours, cursor and modes.
void giveBackTerminal();

// From now on a processor divide error calls its last words (the output
// and the report) and ends the program with the exit code; giving it back
// puts back the action the process had. A divide error that another
// process sends waits like the other signals.
void takeOverDivideError(host::LastWords words, int exitCode);
void giveBackDivideError();

void hold();
void release();
// A signal has asked the program to end.
bool endRequested();
// Ends the program as the noted signal asks, if one was noted; otherwise
// returns.
void endAsRequested();

// While one of these lives (or between beginBusy and endBusy), a handler
// does not write or end anything: what the last words write, or the
// terminal, is being changed. A signal that came
// meanwhile ends the program when the last of them goes, unless signals are
// held.
void beginBusy();
void endBusy();
class Busy {
 public:
  Busy() { beginBusy(); }
  ~Busy() { endBusy(); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

}  // namespace mgvl::platform::linux_host::ending_signals
