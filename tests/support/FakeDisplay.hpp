#pragma once

// An in-memory PC text display: cells of glyph and attribute, a cursor, and
// the teletype writer through which the operating system shows standard
// output when it is the console.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.hpp"

namespace mgvl::testing {

class FakeDisplay final : public platform::Display {
 public:
  // A window of any size, shown as a display of the size a host gives it.
  explicit FakeDisplay(unsigned columns = 80, unsigned rows = 25);
  void resize(unsigned columns, unsigned rows);

  std::optional<platform::DisplayMode> readDisplayMode() override;
  void putGlyph(std::uint8_t row, std::uint8_t column, Byte glyph, Byte attribute) override;
  void putGlyphs(std::uint8_t row, std::uint8_t column, ByteView glyphs,
                 Byte attribute) override;
  void scrollUp(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) override;
  void blankRows(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) override;
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override;
  void setCursorShape(std::uint16_t shape) override;

  // The operating system's own output to the display at the cursor: 13
  // returns, 10 moves down (scrolling the whole display at the last row),
  // 7 rings, 8 steps back, every other byte is a glyph.
  void teletype(Byte byte);

  // Inspection.
  Byte glyphAt(std::uint8_t row, std::uint8_t column) const;
  Byte attributeAt(std::uint8_t row, std::uint8_t column) const;
  // A row's glyphs as text, trailing blanks removed.
  std::string rowText(std::uint8_t row) const;
  unsigned columns() const { return columns_; }
  unsigned rows() const { return rows_; }
  std::uint8_t cursorRow() const { return cursorRow_; }
  std::uint8_t cursorColumn() const { return cursorColumn_; }
  std::uint16_t cursorShape() const { return cursorShape_; }
  int bells() const { return bells_; }

  // Set-up for a test.
  bool failToRead = false;
  void placeCursor(std::uint8_t row, std::uint8_t column);
  void fill(Byte glyph);

 private:
  std::size_t index(unsigned row, unsigned column) const;

  unsigned columns_ = 0;
  unsigned rows_ = 0;
  std::vector<Byte> glyphs_;
  std::vector<Byte> attributes_;
  std::uint8_t cursorRow_ = 1;
  std::uint8_t cursorColumn_ = 1;
  std::uint16_t cursorShape_ = 0x0607;
  int bells_ = 0;
};

}  // namespace mgvl::testing
