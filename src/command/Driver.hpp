#pragma once

// The program driver: the whole run of the encryption command, from the
// cleared screen to the end marks, with every point at which it ends.

namespace mgvl {

struct Runtime;

// Does not return: every path ends the program.
void runEncryptionCommand(Runtime& runtime);

void printBanner(Runtime& runtime);
void printUsage(Runtime& runtime);
// The notice's last line says so when the pens cancel each other.
void printNotice(Runtime& runtime, bool cancelling);

}  // namespace mgvl
