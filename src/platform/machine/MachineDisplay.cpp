#include "platform/machine/MachineDisplay.hpp"

#include <algorithm>

#include "platform/DisplaySize.hpp"

namespace mgvl::platform::machine {

namespace {

constexpr DisplayCell BLANK_CELL{' ', 7};  // a blank in light grey on black
constexpr unsigned DEFAULT_COLUMNS = 80;
constexpr unsigned DEFAULT_ROWS = 25;
// While the program works, the terminal is brought up to date at most this
// often; drawing every glyph as it comes would cost more than the work.
constexpr auto PRESENT_INTERVAL = std::chrono::milliseconds(40);
constexpr unsigned SCAN_LINES_PER_CELL = 8;
constexpr unsigned SCAN_LINE_MASK = 0x1F;

// A space in another attribute counts as something written, although present() passes on glyphs
// alone.
bool looksBlank(DisplayCell cell) { return shownGlyph(cell.glyph) == ' ' && cell.attribute == 7; }

}  // namespace

// Glyphs 0 and 255 look blank on the PC, so the console is given a space for them.
Byte shownGlyph(Byte glyph) { return glyph == 0 || glyph == 255 ? Byte{' '} : glyph; }

host::CursorLook cursorLookOf(std::uint16_t shape) {
  const unsigned first = (shape >> 8) & SCAN_LINE_MASK;
  const unsigned last = shape & SCAN_LINE_MASK;
  const unsigned lines =
      last >= first ? std::min(last - first + 1, SCAN_LINES_PER_CELL) : SCAN_LINES_PER_CELL;
  return host::CursorLook{(shape & HIDDEN_CURSOR_SHAPE) == 0,
                          std::max(1u, lines * 100 / SCAN_LINES_PER_CELL)};
}

MachineDisplay::MachineDisplay(host::HostConsole& console) : console_(console) {
  // No size means no terminal, and hasTerminal_ then holds back the calls that would write to the
  // console.
  if (const auto size = console_.terminalSize()) {
    hasTerminal_ = true;
    // A terminal that does not know its size says 0.
    const DisplaySize extent = displaySizeFor(size->columns == 0 ? DEFAULT_COLUMNS : size->columns,
                                              size->rows == 0 ? DEFAULT_ROWS : size->rows);
    columns_ = extent.columns;
    rows_ = extent.rows;
  }
  cells_.assign(std::size_t{columns_} * rows_, BLANK_CELL);
  // One row's glyphs, used again for each row that present() sends.
  shownRow_.resize(columns_);
  // Both lists have an unused entry 0, so that a row number is its own index.
  dirty_.assign(rows_ + 1u, false);
  shown_.assign(rows_ + 1u, false);
}

std::size_t MachineDisplay::index(unsigned row, unsigned column) const {
  // On 80 columns, row 3 column 1 is cell 2 * 80 + 0 = 160. Row and column must be at least 1.
  return std::size_t{row - 1u} * columns_ + (column - 1u);
}

std::optional<DisplayMode> MachineDisplay::readDisplayMode() {
  // The terminal's cursor position is not asked for: the program blanks the
  // display before it draws anything, so it starts from the top.
  return DisplayMode{3, static_cast<std::uint8_t>(columns_), static_cast<std::uint8_t>(rows_), 1,
                     1, cursorShape_};
}

void MachineDisplay::putGlyph(std::uint8_t row, std::uint8_t column, Byte glyph,
                              Byte attribute) {
  // Comes before the range check, so a call that falls outside the display still counts as
  // drawing.
  startDrawing();
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  cells_[index(row, column)] = DisplayCell{glyph, attribute};
  markDirty(row, row);
  presentSoon();
}

void MachineDisplay::putGlyphs(std::uint8_t row, std::uint8_t column, ByteView glyphs,
                               Byte attribute) {
  startDrawing();
  if (row < 1 || row > rows_ || column < 1) return;
  std::size_t at = index(row, column);
  // A column past the edge begins at or beyond rowEnd, so nothing is written and the next row is
  // not touched.
  const std::size_t rowEnd = index(row, columns_) + 1;
  for (Byte glyph : glyphs) {
    if (at >= rowEnd) break;
    cells_[at++] = DisplayCell{glyph, attribute};
  }
  markDirty(row, row);
  presentSoon();
}

void MachineDisplay::scrollUp(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) {
  startDrawing();
  const unsigned bottom = std::min<unsigned>(bottomRow, rows_);
  if (topRow < 1 || topRow > bottom) return;
  // Rows move towards the start of the list, so the overlapping forward copy is sound. A region of
  // one row copies nothing and is only blanked.
  std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(index(topRow + 1, 1)),
            cells_.begin() + static_cast<std::ptrdiff_t>(index(bottom, columns_) + 1),
            cells_.begin() + static_cast<std::ptrdiff_t>(index(topRow, 1)));
  std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(bottom, 1)), columns_,
              DisplayCell{' ', attribute});
  markDirty(topRow, bottom);
  presentSoon();
}

void MachineDisplay::blankRows(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) {
  startDrawing();
  const unsigned bottom = std::min<unsigned>(bottomRow, rows_);
  if (topRow < 1 || topRow > bottom) return;
  std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(topRow, 1)),
            cells_.begin() + static_cast<std::ptrdiff_t>(index(bottom, columns_) + 1),
            DisplayCell{' ', attribute});
  markDirty(topRow, bottom);
  presentSoon();
}

void MachineDisplay::setCursorPosition(std::uint8_t row, std::uint8_t column) {
  startDrawing();
  // The clamp keeps the cursor on the display, with 0 taken as 1. Nothing is sent until the next
  // present().
  cursor_.row = std::clamp<unsigned>(row, 1, rows_);
  cursor_.column = std::clamp<unsigned>(column, 1, columns_);
  cursorMoved_ = true;
}

void MachineDisplay::setCursorShape(std::uint16_t shape) {
  startDrawing();
  cursorShape_ = shape;
  cursorMoved_ = true;
}

void MachineDisplay::writeGlyph(unsigned row, unsigned column, Byte glyph) {
  // The attribute stays as it was, unlike in putGlyph().
  cells_[index(row, column)].glyph = glyph;
  markDirty(row, row);
}

void MachineDisplay::scrollWholeDisplay() {
  std::copy(cells_.begin() + columns_, cells_.end(), cells_.begin());
  // The new last row is light grey on black, not in the attribute of the row above.
  std::fill(cells_.end() - columns_, cells_.end(), BLANK_CELL);
  markDirty(1, rows_);
}

void MachineDisplay::ringBell() {
  // Whatever was written before the bell is shown before it sounds.
  present();
  if (hasTerminal_) console_.writeControl(host::TerminalControl::Bell);
}

// Runs of glyphs, as shown, and the controls between them.
void showAsText(host::HostConsole& console, ByteView bytes) {
  ByteString glyphs;
  for (Byte byte : bytes) {
    const std::optional<host::TerminalControl> control = teletypeControlOf(byte);
    if (!control) {
      glyphs.push_back(shownGlyph(byte));
      continue;
    }
    if (!glyphs.empty()) console.writeGlyphs(glyphs);
    glyphs.clear();
    console.writeControl(*control);
  }
  if (!glyphs.empty()) console.writeGlyphs(glyphs);
  console.present();
}

void MachineDisplay::teletype(ByteView bytes) {
  if (!drawn_) {
    if (hasTerminal_) showAsText(console_, bytes);
    return;
  }
  for (Byte byte : bytes) teletypeByte(*this, columns_, rows_, cursor_, byte);
  cursorMoved_ = true;
  present();
}

void MachineDisplay::markDirty(unsigned topRow, unsigned bottomRow) {
  for (unsigned row = topRow; row <= bottomRow; ++row) dirty_[row] = true;
  anyDirty_ = true;
}

// Nothing calls back later: a change inside the interval waits for another drawing call or a
// present().
void MachineDisplay::presentSoon() {
  if (!hasTerminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPresent_ >= PRESENT_INTERVAL) present();
}

void MachineDisplay::present() {
  lastPresent_ = std::chrono::steady_clock::now();
  if (!hasTerminal_) return;
  if (anyDirty_) {
    for (unsigned row = 1; row <= rows_; ++row) {
      if (!dirty_[row]) continue;
      const DisplayCell* cells = &cells_[index(row, 1)];
      for (unsigned column = 0; column < columns_; ++column) {
        shownRow_[column] = shownGlyph(cells[column].glyph);
      }
      // The whole row goes out even if one cell changed, and without its attributes.
      console_.showGlyphs(row, 1, shownRow_);
      dirty_[row] = false;
      // Stays set from here on; lastWrittenRow() uses it to pass over rows the terminal was never
      // given.
      shown_[row] = true;
    }
    anyDirty_ = false;
    // The cursor is placed again after any row is shown, even if the program did not move it.
    cursorMoved_ = true;
  }
  if (cursorMoved_) {
    console_.placeCursor(cursor_.row, cursor_.column, cursorLookOf(cursorShape_));
    cursorMoved_ = false;
  }
  console_.present();
}

// The last row the terminal was given with something on it; 0 for none.
unsigned MachineDisplay::lastWrittenRow() const {
  for (unsigned row = rows_; row >= 1; --row) {
    // The cells stand for what the terminal shows only when no row is dirty, so present() has to
    // run first, as it does in handBack().
    if (!shown_[row]) continue;
    for (unsigned column = 1; column <= columns_; ++column) {
      if (!looksBlank(cells_[index(row, column)])) return row;
    }
  }
  return 0;
}

void MachineDisplay::handBack() {
  present();
  if (!hasTerminal_) return;
  // Output below the cursor moves the shell's prompt past it; otherwise
  // the prompt comes where the cursor stands.
  const unsigned lastRow = lastWrittenRow();
  // With the cursor on row 3 and output down to row 10 the console is given 10; with the cursor on
  // row 12 it is given 0.
  console_.handBackTerminal(lastRow >= cursor_.row ? lastRow : 0);
}

}  // namespace mgvl::platform::machine
