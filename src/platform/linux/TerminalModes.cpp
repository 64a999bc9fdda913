#include "platform/linux/TerminalModes.hpp"

#include <unistd.h>

#include <csignal>

namespace mgvl::platform::linux_host {

namespace {

// One controlling terminal per process, and a signal handler may reach it
// only through plain static data.
struct SavedModes {
  int terminal = -1;
  termios modes{};
  volatile sig_atomic_t held = 0;
};
SavedModes saved;

}  // namespace

bool inForeground(int terminal) { return terminal >= 0 && ::tcgetpgrp(terminal) == ::getpgrp(); }

void TerminalModes::takeOver(int terminal) {
  if (!inForeground(terminal)) return;
  termios current{};
  if (::tcgetattr(terminal, &current) != 0) return;
  if (!saved.held) {
    saved.modes = current;
    saved.terminal = terminal;
    saved.held = 1;
  }
  termios quiet = current;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  ::tcsetattr(terminal, TCSANOW, &quiet);
}

bool TerminalModes::held() { return saved.held != 0; }

void TerminalModes::giveBack() { giveBackFromSignal(); }

void TerminalModes::giveBackFromSignal() {
  if (!saved.held || !inForeground(saved.terminal)) return;
  ::tcsetattr(saved.terminal, TCSANOW, &saved.modes);
  saved.held = 0;
}

}  // namespace mgvl::platform::linux_host
