#pragma once

// The console on Linux: the standard descriptors 0 to 2, and the process's
// controlling terminal (/dev/tty), on which cells are drawn with standard
// ECMA-48 sequences, each glyph as its Unicode character in UTF-8, in the
// terminal's own colours. Only cells that differ from what the terminal
// shows are sent again.
//
// The program draws, awaits keys and changes the terminal's modes only
// while it is in the terminal's foreground process group. A program
// started out of it has no display, and its text goes to the terminal at
// the terminal's cursor. One that loses the terminal (Ctrl-Z, then `bg`)
// keeps its picture and draws nothing until the terminal is its own again
// (`fg`), when the picture is drawn whole from where it stands. Out of the
// foreground, text is written only where the terminal lets a background
// program write (no `stty tostop`), and never so that the program stops.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/Host.hpp"
#include "platform/linux/TerminalModes.hpp"

namespace mgvl::platform::linux_host {

class LinuxHostConsole final : public host::HostConsole {
 public:
  // Opens the controlling terminal, if the process has one, and takes its
  // echo away for the run where the process is in its foreground.
  LinuxHostConsole();
  ~LinuxHostConsole() override;
  LinuxHostConsole(const LinuxHostConsole&) = delete;
  LinuxHostConsole& operator=(const LinuxHostConsole&) = delete;

  // The controlling terminal, or -1; also when the program does not hold
  // it.
  int terminalDescriptor() const { return terminal_; }

  host::StreamKind standardStream(int stream) override;
  std::optional<host::FileIdentity> standardStreamIdentity(int stream) override;
  bool writeStandard(int stream, ByteView bytes) override;
  host::Result<std::size_t> readStandard(MutableByteView target) override;

  std::optional<host::TerminalSize> terminalSize() override;
  void showGlyphs(unsigned row, unsigned column, ByteView glyphs) override;
  void placeCursor(unsigned row, unsigned column, host::CursorLook look) override;
  void writeGlyphs(ByteView glyphs) override;
  void writeControl(host::TerminalControl control) override;
  void present() override { flushOutput(); }
  void waitForKey() override;
  host::TypedKey readTypedKey() override;
  void handBackTerminal(unsigned lastRow) override;

 private:
  bool followTheTerminal();
  bool mayWrite();
  void flushOutput();
  void keepWhatTheTerminalShows();
  void drawPicture();
  void drawGlyph(unsigned row, unsigned column, Byte glyph, bool& positioned);
  void drawCursor();
  unsigned terminalRows() const;
  bool readTypedBytes();

  int terminal_ = -1;
  // The program started in the terminal's foreground: the terminal is its
  // display.
  bool hasDisplay_ = false;
  // The program holds the terminal now: its modes are taken over, and
  // whatever is drawn goes out.
  bool held_ = false;
  // The stops of the program when it took the terminal: a stop since has
  // handed it back.
  unsigned long stopsWhenTaken_ = 0;
  TerminalModes modes_;
  std::optional<host::TerminalSize> size_;
  // The picture, row by row; nothing where we never drew. While the
  // program holds the terminal, what the terminal shows.
  std::vector<std::vector<std::optional<Byte>>> shown_;
  std::optional<std::pair<unsigned, unsigned>> cursorAt_;
  host::CursorLook cursorLook_;
  // The terminal's own colours have been set for the glyphs drawn.
  bool coloursSet_ = false;
  // The terminal shows the picture: what it showed before the program (or
  // while the program was away) has been scrolled up.
  bool pictureShown_ = false;
  std::string output_;
  // Bytes read from the terminal in one go (a pasted line, a key that sends
  // several) and not yet taken as keys; wiped as they are taken.
  std::vector<Byte> typed_;
  std::size_t typedTaken_ = 0;
};

}  // namespace mgvl::platform::linux_host
