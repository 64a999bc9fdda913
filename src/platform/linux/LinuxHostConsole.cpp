#include "platform/linux/LinuxHostConsole.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/linux/CodePage437.hpp"
#include "platform/linux/EndingSignals.hpp"
#include "platform/linux/FileIdentities.hpp"
#include "platform/linux/HostErrors.hpp"

namespace mgvl::platform::linux_host {

namespace {

// The colours a glyph is drawn in: the terminal's own.
constexpr std::string_view OWN_COLOURS = "\x1b[0m";

std::string cursorTo(unsigned row, unsigned column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A terminal is the controlling terminal exactly when the session it
// belongs to is this process's own.
bool isControllingTerminal(int fd) {
  if (::isatty(fd) != 1) return false;
  const pid_t session = ::tcgetsid(fd);
  return session != -1 && session == ::getsid(0);
}

void sleepFor(long milliseconds) {
  timespec delay{0, milliseconds * 1'000'000L};
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

// A job in the background that changes the terminal's modes, or writes to
// it where the terminal says so, is stopped by the system until the user
// brings it to the front; one that waits for a key waits for keys the
// shell in front is reading. A program not in the terminal's foreground
// process group when it starts (`mgvl F 7 >/dev/null &`, whatever its
// streams) therefore has no business with the terminal at all, and runs as
// if it had none.
bool runsInTheBackground(int terminal) { return ::tcgetpgrp(terminal) != ::getpgrp(); }

}  // namespace

LinuxHostConsole::LinuxHostConsole() {
  terminal_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0) return;
  if (runsInTheBackground(terminal_)) {
    ::close(terminal_);
    terminal_ = -1;
    return;
  }
  modes_.takeOver(terminal_);
  struct winsize size {};
  size_ = host::TerminalSize{0, 0};
  if (::ioctl(terminal_, TIOCGWINSZ, &size) == 0) size_ = host::TerminalSize{size.ws_col, size.ws_row};
}

LinuxHostConsole::~LinuxHostConsole() {
  modes_.giveBack();
  if (terminal_ >= 0) ::close(terminal_);
}

// ---------------------------------------------------------------------------
// The standard streams

host::StreamKind LinuxHostConsole::standardStream(int stream) {
  struct stat status {};
  if (stream < 0 || stream > 2 || ::fstat(stream, &status) != 0) return host::StreamKind::Closed;
  if (isControllingTerminal(stream)) return host::StreamKind::Console;
  if (!S_ISCHR(status.st_mode)) return host::StreamKind::File;  // a file, a pipe or a socket
  struct stat null {};
  if (::stat("/dev/null", &null) == 0 && null.st_rdev == status.st_rdev) {
    return host::StreamKind::NullDevice;
  }
  return host::StreamKind::OtherDevice;
}

std::optional<host::FileIdentity> LinuxHostConsole::standardStreamIdentity(int stream) {
  struct stat status {};
  if (stream < 0 || stream > 2 || ::fstat(stream, &status) != 0) return std::nullopt;
  return identityOf(status);
}

bool LinuxHostConsole::writeStandard(int stream, ByteView bytes) {
  if (stream != STDOUT_FILENO && stream != STDERR_FILENO) return false;
  return writeAll(stream, bytes.data(), bytes.size());
}

host::Result<std::size_t> LinuxHostConsole::readStandard(MutableByteView target) {
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, target.data(), target.size());
    if (count >= 0) return host::Result<std::size_t>::success(static_cast<std::size_t>(count));
    if (errno != EINTR) return host::Result<std::size_t>::failure(host::ACCESS_DENIED);
  }
}

// ---------------------------------------------------------------------------
// The terminal

std::optional<host::TerminalSize> LinuxHostConsole::terminalSize() { return size_; }

// Writes the glyphs that differ from what the terminal shows.
void LinuxHostConsole::showGlyphs(unsigned row, unsigned column, ByteView glyphs) {
  if (terminal_ < 0 || row < 1 || column < 1) return;
  keepWhatTheTerminalShows();
  if (shown_.size() < row) shown_.resize(row);
  std::vector<std::optional<Byte>>& shownRow = shown_[row - 1];
  if (shownRow.size() < column - 1 + glyphs.size()) shownRow.resize(column - 1 + glyphs.size());
  bool positioned = false;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    std::optional<Byte>& shown = shownRow[column - 1 + i];
    if (shown == glyphs[i]) {
      positioned = false;
      continue;
    }
    if (!positioned) {
      output_ += cursorTo(row, column + static_cast<unsigned>(i));
      positioned = true;
    }
    if (!coloursSet_) {
      output_ += OWN_COLOURS;
      coloursSet_ = true;
    }
    output_ += utf8ForGlyph(glyphs[i]);
    shown = glyphs[i];
  }
}

// Before the first glyph is drawn, what the terminal shows (the shell's
// lines, the command that started us) is scrolled up into its scrollback,
// as clear does in a terminal that keeps its history. The terminal's cursor
// stands at the start of the line after the last one shown, where a shell
// leaves it for the next command: a line feed for every row but one scrolls
// every line above the cursor away, and no blank line with them. Line feeds
// rather than an erase, because whether a terminal keeps the lines an erase
// takes away is its own setting; a line feed on the bottom row moves the
// top row into the history in every terminal. The rows scrolled in are
// blank and are all drawn afterwards, so the picture is the same.
void LinuxHostConsole::keepWhatTheTerminalShows() {
  if (drawing_) return;
  drawing_ = true;
  output_.insert(0, terminalRows() - 1, '\n');
}

unsigned LinuxHostConsole::terminalRows() const {
  return size_ && size_->rows != 0 ? size_->rows : 25;
}

void LinuxHostConsole::placeCursor(unsigned row, unsigned column, host::CursorLook look) {
  if (terminal_ < 0) return;
  keepWhatTheTerminalShows();
  output_ += look.visible ? "\x1b[?25h" : "\x1b[?25l";
  output_ += cursorTo(row, column);
}

void LinuxHostConsole::writeGlyphs(ByteView glyphs) {
  if (terminal_ < 0) return;
  for (Byte glyph : glyphs) output_ += utf8ForGlyph(glyph);
}

// The terminal's own control characters do what the old system's did.
void LinuxHostConsole::writeControl(host::TerminalControl control) {
  if (terminal_ < 0) return;
  switch (control) {
    case host::TerminalControl::Bell: output_ += '\a'; break;
    case host::TerminalControl::Backspace: output_ += '\b'; break;
    case host::TerminalControl::LineFeed: output_ += '\n'; break;
    case host::TerminalControl::CarriageReturn: output_ += '\r'; break;
  }
}

// Discards what was typed ahead, then reads one key from the terminal
// without echo. The interrupt key counts as a key here, so it ends the wait
// rather than being ignored; the terminal's modes are put back afterwards.
//
// A program asked to end waits for no key, and a terminal that is gone
// ends the wait at once.
void LinuxHostConsole::waitForKey() {
  termios saved{};
  if (ending_signals::endRequested()) return;
  if (terminal_ < 0 || ::tcgetattr(terminal_, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcflush(terminal_, TCIFLUSH);
  ::tcsetattr(terminal_, TCSANOW, &raw);
  char key = 0;
  while (::read(terminal_, &key, 1) < 0 && errno == EINTR && !ending_signals::endRequested()) {
  }
  // A key that sends several bytes (an arrow, a function key) is one key.
  sleepFor(30);
  ::tcflush(terminal_, TCIFLUSH);
  ::tcsetattr(terminal_, TCSANOW, &saved);
}

void LinuxHostConsole::handBackTerminal(unsigned lastRow) {
  if (terminal_ < 0) return;
  if (lastRow >= 1) {
    // The shell's prompt goes on the line after the last output, which on
    // the last row means the terminal scrolls once.
    const unsigned rows = terminalRows();
    output_ += lastRow < rows ? cursorTo(lastRow + 1, 1) : cursorTo(lastRow, 1) + "\r\n";
  }
  output_ += TERMINAL_RESET;
  flushOutput();
  modes_.giveBack();
}

// A terminal that is gone shows nothing more; the program goes on.
void LinuxHostConsole::flushOutput() {
  if (terminal_ < 0) {
    output_.clear();
    return;
  }
  // A signal that ends the program resets the terminal after this write,
  // never inside one of its sequences.
  ending_signals::EndRequestsHeld held;
  writeAll(terminal_, output_.data(), output_.size());
  output_.clear();
}

}  // namespace mgvl::platform::linux_host
