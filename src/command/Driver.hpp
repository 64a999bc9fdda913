#pragma once

// The program driver: the whole run of the encryption command, from the
// cleared screen to the end marks, with every point at which it ends.

#include <string_view>
#include <vector>

#include "command/Texts.hpp"

namespace mgvl {

struct Runtime;

// Does not return: every path ends the program.
void runEncryptionCommand(Runtime& runtime);

// Our help and version words, alone on the command line as typed: --help
// and -h, --version and -V, and the system's own help word.
enum class OwnWord { None, Help, Version };
OwnWord ownWord(ByteView typedText, const SystemTexts& system);
// Our help and version, to standard output, not the display.
void printHelp(Runtime& runtime, const SystemTexts& system);
void printVersion(Runtime& runtime, const SystemTexts& system);

void printBanner(Runtime& runtime);
// The usage lines and the notice with the given system's own lines; the
// notice's last line says so when the pens cancel each other.
void printUsage(Runtime& runtime, const SystemTexts& system);
std::vector<std::string_view> noticeLines(const SystemTexts& system);
void printNotice(Runtime& runtime, const SystemTexts& system, bool cancelling);

}  // namespace mgvl
