#include "platform/linux/LinuxHostConsole.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string_view>

#include "platform/linux/CodePage437.hpp"
#include "platform/linux/EndingSignals.hpp"
#include "platform/linux/FileIdentities.hpp"
#include "platform/linux/HostErrors.hpp"
#include "platform/linux/StopSignals.hpp"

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

// A terminal out of the foreground stops the program that writes to it
// where it says so.
bool stopsBackgroundOutput(int terminal) {
  termios modes{};
  return ::tcgetattr(terminal, &modes) != 0 || (modes.c_lflag & TOSTOP) != 0;
}

}  // namespace

// A job in the background that changed the terminal's modes, or wrote to
// it where the terminal says so, would be stopped by the system until the
// user brings it to the front; one that waited for a key would wait for
// keys the shell in front is reading. A program not in the terminal's
// foreground process group when it starts (`mgvl F 7 >/dev/null &`,
// `timeout 5 mgvl F 7`, whatever its streams) therefore never takes the
// terminal: it has no display, and its streams there are text.
LinuxHostConsole::LinuxHostConsole() {
  terminal_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0 || !inForeground(terminal_)) return;
  hasDisplay_ = true;
  held_ = true;
  stopsWhenTaken_ = stop_signals::stopsSoFar();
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
  if (isControllingTerminal(stream)) {
    return hasDisplay_ ? host::StreamKind::Console : host::StreamKind::BackgroundTerminal;
  }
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

// Whether the program holds the terminal now. One that has lost it (sent
// to the background, or stopped, which gives the terminal back) takes it
// again as soon as it is in the foreground once more: the modes, and the
// picture drawn whole, with what the terminal showed meanwhile scrolled up
// as at the start. What was waiting to be drawn was drawn against a screen
// the terminal no longer shows, and goes.
bool LinuxHostConsole::followTheTerminal() {
  if (!hasDisplay_) return false;
  const bool inFront = inForeground(terminal_);
  if (held_ && (!inFront || stop_signals::stopsSoFar() != stopsWhenTaken_)) {
    held_ = false;
    pictureShown_ = false;
    output_.clear();
  }
  if (inFront && !held_) {
    modes_.takeOver(terminal_);
    held_ = true;
    stopsWhenTaken_ = stop_signals::stopsSoFar();
    coloursSet_ = false;
    if (!shown_.empty() || cursorAt_) keepWhatTheTerminalShows();
  }
  return held_;
}

// Writes the glyphs that differ from what the terminal shows; out of the
// foreground, only notes them in the picture.
void LinuxHostConsole::showGlyphs(unsigned row, unsigned column, ByteView glyphs) {
  if (!hasDisplay_ || row < 1 || column < 1) return;
  const bool drawing = followTheTerminal();
  if (drawing) keepWhatTheTerminalShows();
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
    shown = glyphs[i];
    if (drawing) drawGlyph(row, column + static_cast<unsigned>(i), glyphs[i], positioned);
  }
}

// A glyph in the terminal's own colours, after a move of the cursor to its
// cell unless the glyph before it on the row was just drawn.
void LinuxHostConsole::drawGlyph(unsigned row, unsigned column, Byte glyph, bool& positioned) {
  if (!positioned) {
    output_ += cursorTo(row, column);
    positioned = true;
  }
  if (!coloursSet_) {
    output_ += OWN_COLOURS;
    coloursSet_ = true;
  }
  output_ += utf8ForGlyph(glyph);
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
// blank and are all drawn afterwards, so the picture is the same. When the
// program has the terminal again after losing it, the same is done, and
// the picture as it stands is drawn on the blank rows.
void LinuxHostConsole::keepWhatTheTerminalShows() {
  if (pictureShown_) return;
  pictureShown_ = true;
  output_.insert(0, terminalRows() - 1, '\n');
  drawPicture();
}

void LinuxHostConsole::drawPicture() {
  for (std::size_t row = 0; row < shown_.size(); ++row) {
    bool positioned = false;
    for (std::size_t column = 0; column < shown_[row].size(); ++column) {
      const std::optional<Byte> glyph = shown_[row][column];
      if (glyph) {
        drawGlyph(static_cast<unsigned>(row + 1), static_cast<unsigned>(column + 1), *glyph,
                  positioned);
      } else {
        positioned = false;
      }
    }
  }
  drawCursor();
}

void LinuxHostConsole::drawCursor() {
  if (!cursorAt_) return;
  output_ += cursorLook_.visible ? "\x1b[?25h" : "\x1b[?25l";
  output_ += cursorTo(cursorAt_->first, cursorAt_->second);
}

unsigned LinuxHostConsole::terminalRows() const {
  return size_ && size_->rows != 0 ? size_->rows : 25;
}

void LinuxHostConsole::placeCursor(unsigned row, unsigned column, host::CursorLook look) {
  if (!hasDisplay_) return;
  cursorAt_ = std::pair(row, column);
  cursorLook_ = look;
  if (!followTheTerminal()) return;
  if (pictureShown_) {
    drawCursor();
  } else {
    keepWhatTheTerminalShows();
  }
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
// A program asked to end waits for no key, and a terminal that is gone, or
// that the program no longer holds, ends the wait at once. One stopped
// while it waits (`kill -TSTP`) has given the terminal back; continued in
// the foreground, it takes it again and waits on.
void LinuxHostConsole::waitForKey() {
  for (;;) {
    termios saved{};
    if (ending_signals::endRequested()) return;
    if (!followTheTerminal() || ::tcgetattr(terminal_, &saved) != 0) return;
    flushOutput();
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcflush(terminal_, TCIFLUSH);
    ::tcsetattr(terminal_, TCSANOW, &raw);
    const unsigned long stops = stop_signals::stopsSoFar();
    char key = 0;
    bool pressed = false;
    while (!pressed && stop_signals::stopsSoFar() == stops && !ending_signals::endRequested()) {
      const ssize_t count = ::read(terminal_, &key, 1);
      pressed = count > 0;
      if (count == 0 || (count < 0 && errno != EINTR)) return;
    }
    if (!pressed) continue;
    // A key that sends several bytes (an arrow, a function key) is one key.
    sleepFor(30);
    if (!inForeground(terminal_)) return;
    ::tcflush(terminal_, TCIFLUSH);
    ::tcsetattr(terminal_, TCSANOW, &saved);
    return;
  }
}

namespace {

constexpr Byte ESCAPE = 0x1b;
constexpr Byte DELETE = 0x7f;
constexpr Byte BACKSPACE = 0x08;
constexpr Byte TAB = 0x09;

// The terminal's own keys for a line: those its settings name, and the two
// erase keys every terminal sends.
host::TypedKey::Kind kindOfControl(const termios& modes, Byte byte) {
  using Kind = host::TypedKey::Kind;
  const auto is = [&](int key) { return modes.c_cc[key] != _POSIX_VDISABLE && modes.c_cc[key] == byte; };
  if (is(VINTR) || is(VQUIT)) return Kind::Interrupt;
  if (is(VERASE) || byte == DELETE || byte == BACKSPACE) return Kind::Erase;
  if (is(VKILL)) return Kind::EraseLine;
  if (is(VEOF) || byte == '\n' || byte == '\r') return Kind::Enter;
  return Kind::Other;
}

// How many bytes one key takes from the start of what was read: a
// character of UTF-8 whole, an escape sequence (an arrow, a function key)
// whole up to its final byte, else one byte.
std::size_t keyLength(std::span<const Byte> bytes) {
  std::size_t length = 1;
  if (bytes[0] == ESCAPE && bytes.size() > 1) {
    if (bytes[1] != '[' && bytes[1] != 'O') return 2;
    length = 2;
    while (length < bytes.size() && !(bytes[length] >= 0x40 && bytes[length] <= 0x7e)) ++length;
    return std::min(length + 1, bytes.size());
  }
  if (bytes[0] >= 0xC0) {
    while (length < bytes.size() && length < 4 && (bytes[length] & 0xC0) == 0x80) ++length;
  }
  return length;
}

host::TypedKey keyOf(const termios& modes, std::span<const Byte> bytes) {
  const Byte first = bytes[0];
  if (first == ESCAPE) return {host::TypedKey::Kind::Other, {}};
  if ((first < 0x20 && first != TAB) || first == DELETE) return {kindOfControl(modes, first), {}};
  return {host::TypedKey::Kind::Character, ByteString(bytes.begin(), bytes.end())};
}

}  // namespace

// The terminal's modes for the line: no echo, no signals from its keys (the
// interrupt key is read like any other), each key as it comes. As for the
// key wait, a program stopped meanwhile (`kill -TSTP`) reads on once it
// has the terminal again, and one out of the foreground reads nothing.
bool LinuxHostConsole::readTypedBytes() {
  for (;;) {
    termios saved{};
    if (!followTheTerminal() || ::tcgetattr(terminal_, &saved) != 0) return false;
    flushOutput();
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(terminal_, TCSANOW, &raw);
    wipe(typed_);
    typed_.resize(256);
    typedTaken_ = 0;
    const unsigned long stops = stop_signals::stopsSoFar();
    ssize_t count = -1;
    while ((count = ::read(terminal_, typed_.data(), typed_.size())) < 0 && errno == EINTR &&
           stop_signals::stopsSoFar() == stops && !ending_signals::endRequested()) {
    }
    if (inForeground(terminal_)) ::tcsetattr(terminal_, TCSANOW, &saved);
    if (count < 0 && errno == EINTR && stop_signals::stopsSoFar() != stops &&
        !ending_signals::endRequested()) {
      continue;
    }
    if (count <= 0) {
      wipe(typed_);
      return false;
    }
    typed_.resize(static_cast<std::size_t>(count));
    return true;
  }
}

host::TypedKey LinuxHostConsole::readTypedKey() {
  using Kind = host::TypedKey::Kind;
  if (ending_signals::endRequested()) return {Kind::Interrupt, {}};
  if (typedTaken_ >= typed_.size() && !readTypedBytes()) {
    return {ending_signals::endRequested() ? Kind::Interrupt : Kind::Enter, {}};
  }
  termios modes{};
  ::tcgetattr(terminal_, &modes);
  const std::span<const Byte> rest = std::span<const Byte>(typed_).subspan(typedTaken_);
  const std::size_t length = keyLength(rest);
  host::TypedKey key = keyOf(modes, rest.first(length));
  volatile Byte* taken = typed_.data() + typedTaken_;
  for (std::size_t i = 0; i < length; ++i) taken[i] = 0;
  typedTaken_ += length;
  return key;
}

void LinuxHostConsole::handBackTerminal(unsigned lastRow) {
  if (followTheTerminal()) {
    if (lastRow >= 1) {
      // The shell's prompt goes on the line after the last output, which on
      // the last row means the terminal scrolls once.
      const unsigned rows = terminalRows();
      output_ += lastRow < rows ? cursorTo(lastRow + 1, 1) : cursorTo(lastRow, 1) + "\r\n";
    }
    output_ += TERMINAL_RESET;
  }
  flushOutput();
  modes_.giveBack();
}

// The program holds the terminal, or it lets a program out of its
// foreground write.
bool LinuxHostConsole::mayWrite() {
  return inForeground(terminal_) || !stopsBackgroundOutput(terminal_);
}

// A terminal that is gone shows nothing more; the program goes on. Out of
// the foreground, where the terminal stops background output, nothing is
// written either; and a write that the terminal refuses because the
// program was sent there meanwhile ends with what it wrote.
void LinuxHostConsole::flushOutput() {
  if (terminal_ < 0 || output_.empty()) {
    output_.clear();
    return;
  }
  // A signal that ends the program resets the terminal after this write,
  // never inside one of its sequences; so does Ctrl-Z.
  ending_signals::EndRequestsHeld held;
  stop_signals::StopHeld stopHeld;
  followTheTerminal();
  std::string_view rest = output_;
  while (!rest.empty() && mayWrite()) {
    const ssize_t written = ::write(terminal_, rest.data(), rest.size());
    if (written < 0 && errno != EINTR) break;
    if (written > 0) rest.remove_prefix(static_cast<std::size_t>(written));
  }
  output_.clear();
}

}  // namespace mgvl::platform::linux_host
