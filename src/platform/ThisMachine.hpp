#pragma once

// The machine this build of the program runs on. Each host puts the old
// machine together over its own calls; the build links the one host the
// target system has, so the program's entry names none.

#include "platform/Platform.hpp"

namespace mgvl::platform {

using MachineProgram = int (*)(Platform& machine);

// Puts the machine together from the process's arguments, runs the program
// on it and takes the machine apart again; the program's exit code.
int runOnThisMachine(int argc, char** argv, MachineProgram program);

}  // namespace mgvl::platform
