#pragma once

// The machine this build of the program runs on: the old machine over the
// host of the target system. The build links the one host the target
// system has, so the program's entry names none.

#include "platform/Platform.hpp"

namespace mgvl::platform {

using MachineProgram = int (*)(Platform& machine);

// Puts the machine together from the process's arguments and runs the
// program on it. The program's end (the machine's terminate) ends the
// process with its exit code; a program that returns without it gets its
// code back once the machine is taken apart.
int runOnThisMachine(int argc, char** argv, MachineProgram program);

}  // namespace mgvl::platform
