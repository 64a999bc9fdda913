#pragma once

// The signals that end a process, on Linux: a hang-up, a terminate or
// user signal, an expired timer or processor-time limit, a power failure.
// Whatever ends the program leaves the terminal as it found it and lets
// the old machine say its last words first (the standard output gathered
// so far), so every byte the program printed arrives, in order.
//
// While requests to end are held, a signal that comes is noted, and the
// program is ended as it asks when the last hold is released, or when the
// program ends (the old machine keeps a request that came while the file
// was rewritten held to its end). Outside a hold a signal ends the
// program at once.
//
// Nothing can hold SIGKILL or a power cut.
//
// The handlers' state is the process's one slot: this host owns the
// signals.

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
// standard output it has gathered), said in the handler; nothing for none.
void setLastWords(host::LastWords* words);

// Safe in a signal handler: reset the terminal's colours, cursor and modes,
// where the program holds them.
void giveBackTerminal();

// From now on a processor divide error says its last words (the output
// and the report) and ends the program with the exit code; giving it back
// puts back the action the process had. A divide error that another
// process sends waits like the other signals.
void takeOverDivideError(host::LastWords* words, int exitCode);
void giveBackDivideError();

// The holds nest; the last release carries out a request that came
// meanwhile. The old machine holds them while it changes what its last
// words write, and the terminal while a sequence is being written to it.
void holdEndRequests();
void releaseEndRequests();
class EndRequestsHeld {
 public:
  EndRequestsHeld() { holdEndRequests(); }
  ~EndRequestsHeld() { releaseEndRequests(); }
  EndRequestsHeld(const EndRequestsHeld&) = delete;
  EndRequestsHeld& operator=(const EndRequestsHeld&) = delete;
};

// A signal has asked the program to end.
bool endRequested();
// Ends the program as the noted signal asks, if one was noted; otherwise
// returns.
void endAsRequested();

}  // namespace mgvl::platform::linux_host::ending_signals
