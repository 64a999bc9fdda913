// Any bytes through the teletype, on a display of any size a terminal can
// have (none, 0 x 0, 1 column, 65535 x 65535), with the cursor placed
// anywhere first. The display's memory and cursor must follow a plain model
// of the teletype's rules, written here on its own; the terminal is only
// ever given glyphs and cursor places inside the display, and at the end it
// shows exactly what the memory holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/Host.hpp"
#include "platform/machine/MachineDisplay.hpp"

namespace {

using namespace mgvl;
using platform::host::TerminalSize;
using platform::machine::DisplayCell;

void require(bool condition) {
  if (!condition) std::abort();
}

// A terminal that keeps the glyphs it was given and checks that they fit.
class CheckingConsole final : public platform::host::HostConsole {
 public:
  CheckingConsole(std::optional<TerminalSize> size, unsigned columns, unsigned rows)
      : size_(size), columns_(columns), rows_(rows), shown_(std::size_t{columns} * rows) {}

  platform::host::StreamKind standardStream(int) override {
    return platform::host::StreamKind::Console;
  }
  std::optional<platform::host::FileIdentity> standardStreamIdentity(int) override {
    return std::nullopt;
  }
  bool writeStandard(int, ByteView) override { return true; }
  platform::host::Result<std::size_t> readStandard(MutableByteView) override {
    return platform::host::Result<std::size_t>::success(0);
  }
  std::optional<TerminalSize> terminalSize() override { return size_; }
  void showGlyphs(unsigned row, unsigned column, ByteView glyphs) override {
    require(size_.has_value());
    require(row >= 1 && row <= rows_ && column >= 1 && column - 1 + glyphs.size() <= columns_);
    std::copy(glyphs.begin(), glyphs.end(), shown_.begin() + index(row, column));
  }
  void placeCursor(unsigned row, unsigned column, platform::host::CursorLook) override {
    require(size_.has_value());
    require(row >= 1 && row <= rows_ && column >= 1 && column <= columns_);
  }
  void writeGlyphs(ByteView) override { require(size_.has_value()); }
  void writeControl(platform::host::TerminalControl) override { require(size_.has_value()); }
  void present() override {}
  void waitForKey() override {}
  platform::host::TypedKey readTypedKey() override { return {}; }
  void handBackTerminal(unsigned lastRow) override { require(lastRow <= rows_); }

  std::optional<Byte> shownAt(unsigned row, unsigned column) const {
    return shown_[index(row, column)];
  }

 private:
  std::size_t index(unsigned row, unsigned column) const {
    return std::size_t{row - 1} * columns_ + (column - 1);
  }

  std::optional<TerminalSize> size_;
  unsigned columns_;
  unsigned rows_;
  std::vector<std::optional<Byte>> shown_;
};

// The teletype's rules, plainly: 13 to column 1, 10 down a row or the whole
// display up one from the last row, 7 a bell, 8 back a column but not past
// the first; any other byte its glyph, the cell's attribute kept, and at the
// end of a row the cursor goes to column 1 of the next.
struct ModelDisplay {
  unsigned columns;
  unsigned rows;
  std::vector<DisplayCell> cells;
  unsigned row = 1;
  unsigned column = 1;

  DisplayCell& at(unsigned r, unsigned c) { return cells[std::size_t{r - 1} * columns + (c - 1)]; }

  void lineFeed() {
    if (row < rows) {
      ++row;
      return;
    }
    cells.erase(cells.begin(), cells.begin() + columns);
    cells.insert(cells.end(), columns, DisplayCell{' ', 7});
  }

  void put(Byte byte) {
    if (byte == 13) {
      column = 1;
    } else if (byte == 10) {
      lineFeed();
    } else if (byte == 8) {
      if (column > 1) --column;
    } else if (byte != 7) {
      at(row, column).glyph = byte;
      if (++column > columns) {
        column = 1;
        lineFeed();
      }
    }
  }
};

// A terminal that does not know its size says 0, and the display is then
// 80 x 25; otherwise one column and two rows at least, 255 at most.
unsigned displayExtent(unsigned terminal, unsigned unknown, unsigned least) {
  if (terminal == 0) return unknown;
  return std::clamp(terminal, least, 255u);
}

unsigned twoBytes(const std::uint8_t* data) { return data[0] | (unsigned{data[1]} << 8); }

}  // namespace

// The input: flags (bit 0 a terminal, bit 1 the program draws first), the
// terminal's columns and rows (two bytes each), the cursor's row and
// column and the attribute the display is blanked with, the length of each
// piece of output; then the output.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t HEADER = 9;
  if (size < HEADER) return 0;
  const bool hasTerminal = (data[0] & 1) != 0;
  const bool drawsFirst = (data[0] & 2) != 0;
  const unsigned terminalColumns = twoBytes(data + 1);
  const unsigned terminalRows = twoBytes(data + 3);
  const std::uint8_t cursorRow = data[5];
  const std::uint8_t cursorColumn = data[6];
  const Byte attribute = data[7];
  const std::size_t piece = data[8] % 64 + 1;
  const ByteView output(data + HEADER, size - HEADER);

  const unsigned columns = hasTerminal ? displayExtent(terminalColumns, 80, 1) : 80;
  const unsigned rows = hasTerminal ? displayExtent(terminalRows, 25, 2) : 25;
  std::optional<TerminalSize> terminal;
  if (hasTerminal) terminal = TerminalSize{terminalColumns, terminalRows};
  CheckingConsole console(terminal, columns, rows);
  platform::machine::MachineDisplay display(console);
  require(display.columns() == columns && display.rows() == rows);

  ModelDisplay model{columns, rows,
                     std::vector<DisplayCell>(std::size_t{columns} * rows, DisplayCell{' ', 7})};
  if (drawsFirst) {
    display.blankRows(1, static_cast<std::uint8_t>(rows), attribute);
    display.setCursorPosition(cursorRow, cursorColumn);
    std::fill(model.cells.begin(), model.cells.end(), DisplayCell{' ', attribute});
    model.row = std::clamp<unsigned>(cursorRow, 1, rows);
    model.column = std::clamp<unsigned>(cursorColumn, 1, columns);
  }

  for (std::size_t start = 0; start < output.size(); start += piece) {
    const ByteView bytes = output.subspan(start, std::min(piece, output.size() - start));
    display.teletype(bytes);
    // Before the program draws, its output goes to the terminal as it is
    // and the display's memory is left alone.
    if (drawsFirst) {
      for (Byte byte : bytes) model.put(byte);
    }
    require(display.cursorRow() == model.row && display.cursorColumn() == model.column);
  }
  for (unsigned r = 1; r <= rows; ++r) {
    for (unsigned c = 1; c <= columns; ++c) {
      require(display.cellAt(r, c) == model.at(r, c));
      // Glyphs 0 and 255 show as blanks, as on the PC display.
      const Byte glyph = model.at(r, c).glyph;
      const Byte shown = glyph == 0 || glyph == 255 ? Byte{' '} : glyph;
      if (hasTerminal && drawsFirst) require(console.shownAt(r, c) == shown);
    }
  }
  display.handBack();
  return 0;
}
