#pragma once

// The PC text display of the old machine: display memory of cells (glyph
// and attribute), the cursor, and the teletype through which the operating
// system shows its own output. The host's terminal mirrors the memory; the
// mirror may lag while the program works, and present() brings it to the
// display's exact state, as is done whenever the operating system's own
// output is shown, a key is awaited, or the program ends.
//
// A host without a terminal gets an 80 x 25 display that shows nothing but
// keeps its state.
//
// What the PC display shows for its memory is decided here, once: the
// glyph each cell shows and the cursor's look; the host only paints them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Platform.hpp"
#include "platform/host/Host.hpp"
#include "platform/machine/Teletype.hpp"

namespace mgvl::platform::machine {

// One character cell of display memory: a glyph of code page 437 and its
// attribute.
struct DisplayCell {
  Byte glyph = ' ';
  Byte attribute = 7;

  friend bool operator==(const DisplayCell&, const DisplayCell&) = default;
};

// The glyph the PC display shows for a glyph in its memory: glyphs 0 and
// 255 show as blanks, every other glyph as itself.
Byte shownGlyph(Byte glyph);

// The cursor that a cursor shape shows: hidden by bit 5 of its start line,
// otherwise filling the share of the cell's eight scan lines from its
// start line to its end line (all of them when the end is above the start).
host::CursorLook cursorLookOf(std::uint16_t shape);

// The old system's output shown as text at the terminal's own cursor, as a
// shell's output is: the teletype's control bytes as the terminal's own
// controls, every other byte the glyph the display shows for it.
void showAsText(host::HostConsole& console, ByteView bytes);

class MachineDisplay final : public Display, private TeletypeScreen {
 public:
  explicit MachineDisplay(host::HostConsole& console);
  MachineDisplay(const MachineDisplay&) = delete;
  MachineDisplay& operator=(const MachineDisplay&) = delete;

  std::optional<DisplayMode> readDisplayMode() override;
  void putGlyph(std::uint8_t row, std::uint8_t column, Byte glyph, Byte attribute) override;
  void putGlyphs(std::uint8_t row, std::uint8_t column, ByteView glyphs,
                 Byte attribute) override;
  void scrollUp(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) override;
  void blankRows(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) override;
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override;
  void setCursorShape(std::uint16_t shape) override;

  // The operating system's own output to the console, shown by the
  // teletype's rules at the cursor.
  //
  // Until the program has drawn on the display, the display's memory does
  // not know what the terminal shows or where its cursor is; the output
  // then goes to the terminal as it is, at the terminal's own cursor, as a
  // shell's output does.
  void teletype(ByteView bytes);

  void present();
  // The end of the program: the terminal shows the display's final state,
  // and gets its own modes back with the next output on the line after the
  // last one the program wrote.
  void handBack();

  // What the display's memory holds, rows and columns from 1.
  DisplayCell cellAt(unsigned row, unsigned column) const { return cells_[index(row, column)]; }
  unsigned columns() const { return columns_; }
  unsigned rows() const { return rows_; }
  unsigned cursorRow() const { return cursor_.row; }
  unsigned cursorColumn() const { return cursor_.column; }
  std::uint16_t cursorShape() const { return cursorShape_; }

 private:
  std::size_t index(unsigned row, unsigned column) const;
  void startDrawing() { drawn_ = true; }
  void markDirty(unsigned topRow, unsigned bottomRow);
  void presentSoon();
  void writeGlyph(unsigned row, unsigned column, Byte glyph) override;
  void scrollWholeDisplay() override;
  void ringBell() override;
  unsigned lastWrittenRow() const;

  host::HostConsole& console_;
  bool hasTerminal_ = false;
  // Rows and columns are counted in a full unsigned: a display of 255 has
  // 255 as its last row or column, and a loop over them must end there.
  unsigned columns_ = 80;
  unsigned rows_ = 25;
  std::vector<DisplayCell> cells_;
  // A row's glyphs as shown, handed to the terminal.
  ByteString shownRow_;
  std::vector<bool> dirty_;
  // Rows the terminal has been given at least once; the others show
  // whatever was there before the program started.
  std::vector<bool> shown_;
  bool anyDirty_ = false;
  bool drawn_ = false;
  TeletypeCursor cursor_;
  std::uint16_t cursorShape_ = 0x0607;
  bool cursorMoved_ = false;
  std::chrono::steady_clock::time_point lastPresent_{};
};

}  // namespace mgvl::platform::machine
