#include "platform/linux/TerminalModes.hpp"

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

void TerminalModes::takeOver(int terminal) {
  if (terminal < 0 || saved.held) return;
  if (::tcgetattr(terminal, &saved.modes) != 0) return;
  saved.terminal = terminal;
  saved.held = 1;
  termios quiet = saved.modes;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  ::tcsetattr(terminal, TCSANOW, &quiet);
}

void TerminalModes::giveBack() { giveBackFromSignal(); }

void TerminalModes::giveBackFromSignal() {
  if (!saved.held) return;
  ::tcsetattr(saved.terminal, TCSANOW, &saved.modes);
  saved.held = 0;
}

}  // namespace mgvl::platform::linux_host
