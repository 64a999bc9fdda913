#pragma once

// The controlling terminal's modes while the program runs. Keys typed
// during the run are not echoed: the display is the program's, and on the
// old machine a key was shown only when a program read it. The modes the
// terminal had are put back at the end, also when a signal ends the
// program.

#include <termios.h>

#include <string_view>

namespace mgvl::platform::linux_host {

// The terminal's own colours and a visible cursor again (ECMA-48), as the
// program hands the terminal back, whether it ends or a signal ends it.
inline constexpr std::string_view TERMINAL_RESET = "\x1b[0m\x1b[?25h";

class TerminalModes {
 public:
  // Turns echo off on the terminal, noting the modes it had.
  void takeOver(int terminal);
  // Puts the noted modes back; harmless when nothing was taken over.
  void giveBack();
  // The same, safe to call from a signal handler.
  static void giveBackFromSignal();
};

}  // namespace mgvl::platform::linux_host
