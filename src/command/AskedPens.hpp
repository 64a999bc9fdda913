#pragma once

// The pens asked for instead of typed on the command line, where the
// shell's history would keep them: typed twice at the console without
// echo, or one line from standard input where that is a file or a pipe.
// The line is added to the command tail after the file name, so that from
// there the run is the one the same pens on the command line give.

#include "platform/Platform.hpp"

namespace mgvl {

struct Runtime;

// Where the command tail asks for the pens and names something, asks for
// them and adds them to it. Ends the program (exit code 1, nothing
// opened) when the two typings differ, the interrupt key ends the typing,
// or the line of standard input is longer than any command line.
void addAskedPens(Runtime& runtime, platform::CommandTail& tail);

}  // namespace mgvl
