#pragma once

// The signals that end a process, on Linux: a hang-up, a terminate or
// user signal, an expired timer or processor-time limit, a power failure.
// Whatever ends the program leaves the terminal as it found it and writes
// the standard output gathered so far first, so every byte the program
// printed arrives, in order.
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

#include "platform/ByteString.hpp"

namespace mgvl::platform::linux_host::ending_signals {

// Installs the handlers; the terminal, if there is one, is reset when a
// signal ends the program. SIGPIPE and SIGXFSZ are ignored from now on: a
// write to a closed pipe or beyond the file-size limit fails as a write
// and is handled as one.
void install(int terminal);

// Sets a signal's action; while a handler runs, no ending signal comes.
void setAction(int signal, void (*handler)(int), struct sigaction* saved = nullptr);

// The standard output gathered but not yet written: the first length
// bytes of data. Handlers write them before the end.
struct GatheredOutput {
  const Byte* data = nullptr;
  volatile std::size_t length = 0;
};
void gatherOutputIn(GatheredOutput* output);

// Safe in a signal handler: write the gathered output; reset the
// terminal's colours, cursor and modes.
void writeGatheredOutput();
void giveBackTerminal();

// From now on a processor divide error writes the report (after the
// gathered output) and ends the program with exit code 2; giving it back
// puts back the action the process had. A divide error that another
// process sends waits like the other signals.
void takeOverDivideError(ByteView report);
void giveBackDivideError();

void hold();
void release();
// A signal has asked the program to end.
bool endRequested();
// Ends the program as the noted signal asks, if one was noted; otherwise
// returns.
void endAsRequested();

// While one of these lives, a handler does not write or end anything: the
// gathered output or the terminal is being changed. A signal that came
// meanwhile ends the program when the last of them goes, unless signals are
// held.
class Busy {
 public:
  Busy();
  ~Busy();
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

}  // namespace mgvl::platform::linux_host::ending_signals
