#pragma once

// The PC text display on Linux: the process's controlling terminal. The
// display keeps its cells (glyph and attribute) in memory, as the text-mode
// display memory does, and mirrors them onto the terminal with standard
// ECMA-48 sequences, each glyph as its Unicode character in UTF-8. The
// mirror may lag the memory while the program works; present() brings the
// terminal to the display's exact state, and is run whenever the operating
// system's own output is shown, a key is awaited, or the program ends.
//
// A process without a controlling terminal gets an 80 x 25 display that
// shows nothing but keeps its state.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.hpp"
#include "platform/linux/TerminalModes.hpp"

namespace mgvl::platform::linux_host {

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay();
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // The controlling terminal, if the process has one.
  int terminalDescriptor() const { return terminal_; }

  std::optional<DisplayMode> readDisplayMode() override;
  void putGlyph(std::uint8_t row, std::uint8_t column, Byte glyph, Byte attribute) override;
  void putGlyphs(std::uint8_t row, std::uint8_t column, ByteView glyphs,
                 Byte attribute) override;
  void scrollUp(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) override;
  void blankRows(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) override;
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override;
  void setCursorShape(std::uint16_t shape) override;

  // The operating system's own output to the console, shown as the PC
  // showed it: at the cursor, 13 back to column 1, 10 down a row
  // (scrolling the whole display from the last row), 7 the bell, 8 back one
  // column, every other byte a glyph that wraps at the end of the row.
  void teletype(ByteView bytes);

  void present();
  // The end of the program: the terminal shows the display's final state,
  // its cursor is visible on the line after the last output and its colours
  // are the terminal's own again.
  void handBack();

 private:
  using Cell = std::uint16_t;  // glyph in the low byte, attribute in the high

  std::size_t index(unsigned row, unsigned column) const;
  void markDirty(unsigned topRow, unsigned bottomRow);
  void presentSoon();
  void drawRow(unsigned row);
  void drawCursor();
  void teletypeLineFeed();
  unsigned lastWrittenRow() const;
  void flushOutput();

  int terminal_ = -1;
  TerminalModes modes_;
  // Rows and columns are counted in a full unsigned: a display of 255 has
  // 255 as its last row or column, and a loop over them must end there.
  unsigned columns_ = 80;
  unsigned rows_ = 25;
  std::vector<Cell> cells_;
  std::vector<Cell> shown_;  // what the terminal shows; UNKNOWN where we never drew
  std::vector<bool> dirty_;
  bool anyDirty_ = false;
  unsigned cursorRow_ = 1;
  unsigned cursorColumn_ = 1;
  std::uint16_t cursorShape_ = 0x0607;
  bool cursorMoved_ = false;
  int shownAttribute_ = -1;
  std::string output_;
  std::chrono::steady_clock::time_point lastPresent_{};
};

}  // namespace mgvl::platform::linux_host
