#pragma once

// The console on Linux: the standard descriptors 0 to 2, and the process's
// controlling terminal (/dev/tty), on which cells are drawn with standard
// ECMA-48 sequences, each glyph as its Unicode character in UTF-8, in the
// terminal's own colours. Only cells that differ from what the terminal
// shows are sent again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/Host.hpp"
#include "platform/linux/TerminalModes.hpp"

namespace mgvl::platform::linux_host {

class LinuxHostConsole final : public host::HostConsole {
 public:
  // Opens the controlling terminal, if the process has one, and takes its
  // echo away for the run.
  LinuxHostConsole();
  ~LinuxHostConsole() override;
  LinuxHostConsole(const LinuxHostConsole&) = delete;
  LinuxHostConsole& operator=(const LinuxHostConsole&) = delete;

  // The controlling terminal, or -1.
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
  void handBackTerminal(unsigned lastRow) override;

 private:
  void flushOutput();
  void keepWhatTheTerminalShows();
  unsigned terminalRows() const;

  int terminal_ = -1;
  TerminalModes modes_;
  std::optional<host::TerminalSize> size_;
  // What the terminal shows, row by row; nothing where we never drew.
  std::vector<std::vector<std::optional<Byte>>> shown_;
  // The terminal's own colours have been set for the glyphs drawn.
  bool coloursSet_ = false;
  // Glyphs or the cursor have been drawn: the terminal no longer shows only
  // what it showed before the program.
  bool drawing_ = false;
  std::string output_;
};

}  // namespace mgvl::platform::linux_host
