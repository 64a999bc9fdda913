/*
 * Keeps the display as two parallel arrays, one of glyphs and one of attributes, stored row by
 * row. Callers count rows and columns from 1, and index() turns such a pair into an array position
 * or throws, so single-cell access goes through it. Teletype output takes another path: the
 * platform's teletype code gets this object as its screen, together with the cursor to work on.
 * The size must be set before any cell is used, which the constructor does through resize().
 */
#include "support/FakeDisplay.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/DisplaySize.hpp"

namespace mgvl::testing {

FakeDisplay::FakeDisplay(unsigned columns, unsigned rows) { resize(columns, rows); }

// The size kept is the one displaySizeFor gives, which need not be the one asked for. Contents and
// cursor are lost; the cursor shape and the bell count stay.
void FakeDisplay::resize(unsigned columns, unsigned rows) {
  const platform::DisplaySize size = platform::displaySizeFor(columns, rows);
  columns_ = size.columns;
  rows_ = size.rows;
  glyphs_.assign(std::size_t{columns_} * rows_, ' ');
  attributes_.assign(std::size_t{columns_} * rows_, 7);
  cursor_ = {};
}

// On 80 columns, row 2, column 1 is position 80, and row 25, column 80 is position 1999.
std::size_t FakeDisplay::index(unsigned row, unsigned column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("cell outside the display");
  }
  return std::size_t{row - 1u} * columns_ + (column - 1u);
}

std::optional<platform::DisplayMode> FakeDisplay::readDisplayMode() {
  if (failToRead) return std::nullopt;
  return platform::DisplayMode{3,          static_cast<std::uint8_t>(columns_),
                               static_cast<std::uint8_t>(rows_), cursorRow(),
                               cursorColumn(), cursorShape_};
}

void FakeDisplay::putGlyph(std::uint8_t row, std::uint8_t column, Byte glyph,
                           Byte attribute) {
  glyphs_[index(row, column)] = glyph;
  attributes_[index(row, column)] = attribute;
}

void FakeDisplay::putGlyphs(std::uint8_t row, std::uint8_t column, ByteView glyphs,
                            Byte attribute) {
  if (glyphs.empty()) return;
  // Checked before the first cell is written, so a run that is too long changes nothing. On 80
  // columns, three glyphs from column 78 end at 78 + 3 - 1 = 80 and fit; four do not.
  if (column + glyphs.size() - 1 > columns_) throw std::out_of_range("run past the row");
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    putGlyph(row, static_cast<std::uint8_t>(column + i), glyphs[i], attribute);
  }
}

void FakeDisplay::scrollUp(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) {
  // Goes from the top down, so that each row is copied before it is overwritten.
  for (unsigned row = topRow; row < bottomRow; ++row) {
    for (unsigned column = 1; column <= columns_; ++column) {
      glyphs_[index(row, column)] = glyphs_[index(row + 1, column)];
      attributes_[index(row, column)] = attributes_[index(row + 1, column)];
    }
  }
  blankRows(bottomRow, bottomRow, attribute);
}

void FakeDisplay::blankRows(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) {
  for (unsigned row = topRow; row <= bottomRow; ++row) {
    for (unsigned column = 1; column <= columns_; ++column) {
      glyphs_[index(row, column)] = ' ';
      attributes_[index(row, column)] = attribute;
    }
  }
}

void FakeDisplay::setCursorPosition(std::uint8_t row, std::uint8_t column) {
  index(row, column);  // the cursor is always on the display
  cursor_ = {row, column};
}

void FakeDisplay::setCursorShape(std::uint16_t shape) { cursorShape_ = shape; }

void FakeDisplay::teletype(Byte byte) {
  platform::machine::teletypeByte(*this, columns_, rows_, cursor_, byte);
}

void FakeDisplay::writeGlyph(unsigned row, unsigned column, Byte glyph) {
  // The attribute of the cell stays as it was.
  glyphs_[index(row, column)] = glyph;
}

Byte FakeDisplay::glyphAt(std::uint8_t row, std::uint8_t column) const {
  return glyphs_[index(row, column)];
}

Byte FakeDisplay::attributeAt(std::uint8_t row, std::uint8_t column) const {
  return attributes_[index(row, column)];
}

std::string FakeDisplay::rowText(std::uint8_t row) const {
  std::string text;
  for (unsigned column = 1; column <= columns_; ++column) {
    text.push_back(static_cast<char>(glyphs_[index(row, column)]));
  }
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void FakeDisplay::placeCursor(std::uint8_t row, std::uint8_t column) {
  setCursorPosition(row, column);
}

void FakeDisplay::fill(Byte glyph) { std::fill(glyphs_.begin(), glyphs_.end(), glyph); }

}  // namespace mgvl::testing
