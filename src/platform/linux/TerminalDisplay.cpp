/*
 * Keeps a text screen in memory as 16-bit cells and sends the controlling terminal only what
 * differs from what it already shows. Drawing calls change cells_ and mark their rows in dirty_;
 * present() compares those rows with shown_, builds the sequences in output_ and writes them in
 * one piece through flushOutput(). Cursor changes are only noted, and reach the terminal with the
 * next present(). Rows and columns count from 1 throughout. handBack() belongs at the end of the
 * run, before the destructor, which restores the modes but writes nothing.
 */
#include "platform/linux/TerminalDisplay.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/DisplaySize.hpp"
#include "platform/linux/CodePage437.hpp"
#include "platform/linux/EndingSignals.hpp"
#include "platform/linux/HostErrors.hpp"

namespace mgvl::platform::linux_host {

namespace {

constexpr std::uint16_t BLANK_CELL = 0x0720;  // a blank in light grey on black
// Fills shown_ at the start, so that even a blank cell differs from it and is sent the first time
// its row is drawn.
constexpr std::uint16_t UNKNOWN_CELL = 0xFFFF;
constexpr unsigned DEFAULT_COLUMNS = 80;
constexpr unsigned DEFAULT_ROWS = 25;
constexpr auto PRESENT_INTERVAL = std::chrono::milliseconds(40);

constexpr std::uint16_t cell(Byte glyph, Byte attribute) {
  // The glyph 'A' (0x41) with attribute 7 gives 0x0741.
  return static_cast<std::uint16_t>(glyph | attribute << 8);
}
constexpr Byte glyphOf(std::uint16_t c) { return static_cast<Byte>(c & 0xFF); }
constexpr Byte attributeOf(std::uint16_t c) { return static_cast<Byte>(c >> 8); }

// Glyphs 0 and 255 look like a space. A space in any other attribute counts as written, since its
// background may be seen.
bool looksBlank(std::uint16_t c) {
  const Byte glyph = glyphOf(c);
  return (glyph == ' ' || glyph == 0 || glyph == 255) && attributeOf(c) == 7;
}


// Light grey on black is the terminal's own colours; any other attribute
// is shown with the eight colours of ECMA-48, bright for the upper eight.
std::string attributeSequence(Byte attribute) {
  if (attribute == 7) return "\x1b[0m";
  // The PC has blue in bit 0 and red in bit 2, ECMA-48 the other way round, so blue (1) becomes 4
  // and red (4) becomes 1.
  static constexpr int ECMA_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = attribute & 0x0F;
  // The top bit of the attribute is left out, so only eight backgrounds exist.
  const int background = (attribute >> 4) & 0x07;
  // Attribute 0x1E has foreground 14, which gives 90 + 3 = 93, and background 1, which gives 40 +
  // 4 = 44. The leading 0 in the sequence clears whatever was set before.
  const int foregroundCode = (foreground >= 8 ? 90 : 30) + ECMA_COLOUR[foreground & 7];
  return "\x1b[0;" + std::to_string(foregroundCode) + ";" +
         std::to_string(40 + ECMA_COLOUR[background]) + "m";
}

std::string cursorTo(unsigned row, unsigned column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

TerminalDisplay::TerminalDisplay() {
  // Opening fails when the process has no controlling terminal; terminal_ is then negative, and
  // each step that would write tests for that.
  terminal_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ >= 0) {
    modes_.takeOver(terminal_);
    struct winsize size {};
    if (::ioctl(terminal_, TIOCGWINSZ, &size) == 0) {
      // A terminal that does not know its size says 0.
      const DisplaySize extent =
          displaySizeFor(size.ws_col == 0 ? DEFAULT_COLUMNS : size.ws_col,
                         size.ws_row == 0 ? DEFAULT_ROWS : size.ws_row);
      columns_ = extent.columns;
      rows_ = extent.rows;
    }
  }
  const std::size_t cellCount = std::size_t{columns_} * rows_;
  cells_.assign(cellCount, BLANK_CELL);
  shown_.assign(cellCount, UNKNOWN_CELL);
  // One entry more than there are rows, so that a row number is its own index; entry 0 stays
  // unused.
  dirty_.assign(rows_ + 1u, false);
}

TerminalDisplay::~TerminalDisplay() {
  // The modes go back while the descriptor is still open. After handBack() this does nothing, as
  // the modes are no longer held.
  modes_.giveBack();
  if (terminal_ >= 0) ::close(terminal_);
}

std::size_t TerminalDisplay::index(unsigned row, unsigned column) const {
  // On 80 columns, row 2 column 3 is cell 1 * 80 + 2 = 82. Row or column 0 would wrap round, so
  // callers check or clamp first.
  return std::size_t{row - 1u} * columns_ + (column - 1u);
}

std::optional<DisplayMode> TerminalDisplay::readDisplayMode() {
  // The terminal's cursor position is not asked for: the program blanks the
  // display before it shows anything, so it starts from the top.
  return DisplayMode{3, static_cast<std::uint8_t>(columns_), static_cast<std::uint8_t>(rows_), 1,
                     1, cursorShape_};
}

void TerminalDisplay::putGlyph(std::uint8_t row, std::uint8_t column, Byte glyph,
                               Byte attribute) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  cells_[index(row, column)] = cell(glyph, attribute);
  markDirty(row, row);
  presentSoon();
}

void TerminalDisplay::putGlyphs(std::uint8_t row, std::uint8_t column, ByteView glyphs,
                                Byte attribute) {
  // A column past the right edge needs no test: at column 90 of 80 in row 1, at is 89 and rowEnd
  // 80, so the loop stops at once.
  if (row < 1 || row > rows_ || column < 1) return;
  std::size_t at = index(row, column);
  const std::size_t rowEnd = index(row, columns_) + 1;
  for (Byte glyph : glyphs) {
    if (at >= rowEnd) break;
    cells_[at++] = cell(glyph, attribute);
  }
  markDirty(row, row);
  presentSoon();
}

void TerminalDisplay::scrollUp(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) {
  const unsigned bottom = std::min<unsigned>(bottomRow, rows_);
  if (topRow < 1 || topRow > bottom) return;
  // The target lies before the source, so copying forwards over the overlap is sound. With topRow
  // equal to bottom the source is empty and only the fill below has an effect.
  std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(index(topRow + 1, 1)),
            cells_.begin() + static_cast<std::ptrdiff_t>(index(bottom, columns_) + 1),
            cells_.begin() + static_cast<std::ptrdiff_t>(index(topRow, 1)));
  std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(bottom, 1)), columns_,
              cell(' ', attribute));
  markDirty(topRow, bottom);
  presentSoon();
}

void TerminalDisplay::blankRows(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) {
  const unsigned bottom = std::min<unsigned>(bottomRow, rows_);
  if (topRow < 1 || topRow > bottom) return;
  std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(topRow, 1)),
            cells_.begin() + static_cast<std::ptrdiff_t>(index(bottom, columns_) + 1),
            cell(' ', attribute));
  markDirty(topRow, bottom);
  presentSoon();
}

void TerminalDisplay::setCursorPosition(std::uint8_t row, std::uint8_t column) {
  // Row or column 0 becomes 1 and one too large becomes the last, so the cursor can always be used
  // as an index.
  cursorRow_ = std::clamp<unsigned>(row, 1, rows_);
  cursorColumn_ = std::clamp<unsigned>(column, 1, columns_);
  cursorMoved_ = true;
}

void TerminalDisplay::setCursorShape(std::uint16_t shape) {
  cursorShape_ = shape;
  cursorMoved_ = true;
}

// On the last row the cursor stays and the cells move up instead. The new row is light grey on
// black, whatever the attributes above it.
void TerminalDisplay::teletypeLineFeed() {
  if (cursorRow_ < rows_) {
    ++cursorRow_;
    return;
  }
  std::copy(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), BLANK_CELL);
  markDirty(1, rows_);
}

void TerminalDisplay::teletype(ByteView bytes) {
  for (Byte byte : bytes) {
    switch (byte) {
      case 7:
        // The text before the bell is shown before it sounds; the bell itself leaves with the
        // present() at the end.
        present();
        output_ += '\a';
        break;
      case 8:
        if (cursorColumn_ > 1) --cursorColumn_;
        break;
      case 10:
        teletypeLineFeed();
        break;
      case 13:
        cursorColumn_ = 1;
        break;
      default: {
        Cell& target = cells_[index(cursorRow_, cursorColumn_)];
        // Only the glyph changes; the cell keeps the attribute it had.
        target = cell(byte, attributeOf(target));
        markDirty(cursorRow_, cursorRow_);
        if (cursorColumn_ < columns_) {
          ++cursorColumn_;
        } else {
          // The wrap happens at once, so a glyph in the last column of the last row already
          // scrolls the display.
          cursorColumn_ = 1;
          teletypeLineFeed();
        }
      }
    }
  }
  cursorMoved_ = true;
  present();
}

void TerminalDisplay::markDirty(unsigned topRow, unsigned bottomRow) {
  for (unsigned row = topRow; row <= bottomRow; ++row) dirty_[row] = true;
  anyDirty_ = true;
}

// No timer stands behind this: a change that comes within the interval stays in memory until a
// later drawing call or a present().
void TerminalDisplay::presentSoon() {
  if (terminal_ < 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPresent_ >= PRESENT_INTERVAL) present();
}

// Writes the cells of a row that differ from what the terminal shows.
void TerminalDisplay::drawRow(unsigned row) {
  // True while the terminal's own cursor stands at the next cell to write. If columns 5, 6 and 9
  // differ, one move goes to 5 and another to 9, since skipping 7 and 8 leaves the cursor behind.
  bool positioned = false;
  for (unsigned column = 1; column <= columns_; ++column) {
    const std::size_t at = index(row, column);
    if (cells_[at] == shown_[at]) {
      positioned = false;
      continue;
    }
    if (!positioned) {
      output_ += cursorTo(row, column);
      positioned = true;
    }
    const Byte attribute = attributeOf(cells_[at]);
    // The colour carries over from row to row, so it is sent only on a change. The starting value
    // -1 equals no attribute, which makes the first cell send one.
    if (attribute != shownAttribute_) {
      output_ += attributeSequence(attribute);
      shownAttribute_ = attribute;
    }
    output_ += utf8ForGlyph(glyphOf(cells_[at]));
    shown_[at] = cells_[at];
  }
}

void TerminalDisplay::drawCursor() {
  const bool visible = (cursorShape_ & HIDDEN_CURSOR_SHAPE) == 0;
  output_ += visible ? "\x1b[?25h" : "\x1b[?25l";
  output_ += cursorTo(cursorRow_, cursorColumn_);
  cursorMoved_ = false;
}

void TerminalDisplay::present() {
  lastPresent_ = std::chrono::steady_clock::now();
  if (terminal_ < 0) {
    // The bell is added even without a terminal, so the text must be dropped here or it would pile
    // up.
    output_.clear();
    return;
  }
  if (anyDirty_) {
    for (unsigned row = 1; row <= rows_; ++row) {
      if (!dirty_[row]) continue;
      drawRow(row);
      dirty_[row] = false;
    }
    anyDirty_ = false;
    // Drawing has moved the terminal's cursor, so it must be placed again.
    cursorMoved_ = true;
  }
  if (cursorMoved_) drawCursor();
  flushOutput();
}

unsigned TerminalDisplay::lastWrittenRow() const {
  for (unsigned row = rows_; row >= 1; --row) {
    for (unsigned column = 1; column <= columns_; ++column) {
      const std::size_t at = index(row, column);
      // Looks at what was sent, not at cells_, so rows never drawn do not count.
      if (shown_[at] != UNKNOWN_CELL && !looksBlank(shown_[at])) return row;
    }
  }
  return 0;
}

void TerminalDisplay::handBack() {
  present();
  if (terminal_ < 0) return;
  const unsigned lastRow = lastWrittenRow();
  // With output down to row 10 and the cursor on row 3, the prompt goes to row 11. A cursor
  // already below the output stays where it is.
  if (lastRow >= cursorRow_) {
    // The shell's prompt goes on the line after the last output, which on
    // the last row means the terminal scrolls once.
    output_ += lastRow < rows_ ? cursorTo(lastRow + 1, 1) : cursorTo(rows_, 1) + "\r\n";
  }
  output_ += "\x1b[0m\x1b[?25h";
  flushOutput();
  modes_.giveBack();
}

// A terminal that is gone shows nothing more; the program goes on.
void TerminalDisplay::flushOutput() {
  // A signal that ends the program resets the terminal after this write,
  // never inside one of its sequences.
  ending_signals::Busy busy;
  writeAll(terminal_, output_.data(), output_.size());
  output_.clear();
}

}  // namespace mgvl::platform::linux_host
