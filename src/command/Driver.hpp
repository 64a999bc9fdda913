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

void printBanner(Runtime& runtime);
// The usage lines and the notice with the given system's own lines; the
// notice's last line says so when the pens cancel each other.
void printUsage(Runtime& runtime, const SystemTexts& system);
std::vector<std::string_view> noticeLines(const SystemTexts& system);
void printNotice(Runtime& runtime, const SystemTexts& system, bool cancelling);

}  // namespace mgvl
