#pragma once

// The controlling terminal's modes while the program runs. Keys typed
// during the run are not echoed: the display is the program's, and on the
// old machine a key was shown only when a program read it. The modes the
// terminal had are put back at the end, also when a signal ends the
// program, and whenever the program stops (Ctrl-Z); when it has the
// terminal again, its modes are noted and taken over anew.
//
// Only a program in the terminal's foreground process group changes the
// modes: one out of it would be stopped for it, and the modes are then the
// foreground program's own.

#include <termios.h>

#include <string_view>

namespace mgvl::platform::linux_host {

// The terminal's own colours and a visible cursor again (ECMA-48), as the
// program hands the terminal back, whether it ends or a signal ends it.
inline constexpr std::string_view TERMINAL_RESET = "\x1b[0m\x1b[?25h";

// The process is in the terminal's foreground process group. Safe in a
// signal handler.
bool inForeground(int terminal);

class TerminalModes {
 public:
  // Turns echo off on the terminal, noting the modes it had unless they
  // are noted already.
  void takeOver(int terminal);
  // Modes are noted that are still to be put back.
  static bool held();
  // Puts the noted modes back; harmless when nothing was taken over.
  void giveBack();
  // The same, safe to call from a signal handler.
  static void giveBackFromSignal();
};

}  // namespace mgvl::platform::linux_host
