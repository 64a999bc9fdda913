#pragma once

// An in-memory PC text display: cells of glyph and attribute, a cursor, and
// the teletype writer through which the operating system shows standard
// output when it is the console.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.hpp"
#include "platform/machine/Teletype.hpp"

namespace mgvl::testing {

class FakeDisplay final : public platform::Display, private platform::machine::TeletypeScreen {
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

  // The operating system's own output to the display at the cursor, by
  // the old machine's teletype rules.
  void teletype(Byte byte);

  // Inspection.
  Byte glyphAt(std::uint8_t row, std::uint8_t column) const;
  Byte attributeAt(std::uint8_t row, std::uint8_t column) const;
  // A row's glyphs as text, trailing blanks removed.
  std::string rowText(std::uint8_t row) const;
  unsigned columns() const { return columns_; }
  unsigned rows() const { return rows_; }
  std::uint8_t cursorRow() const { return static_cast<std::uint8_t>(cursor_.row); }
  std::uint8_t cursorColumn() const { return static_cast<std::uint8_t>(cursor_.column); }
  std::uint16_t cursorShape() const { return cursorShape_; }
  int bells() const { return bells_; }

  // Set-up for a test.
  bool failToRead = false;
  void placeCursor(std::uint8_t row, std::uint8_t column);
  void fill(Byte glyph);

 private:
  std::size_t index(unsigned row, unsigned column) const;
  void writeGlyph(unsigned row, unsigned column, Byte glyph) override;
  void scrollWholeDisplay() override { scrollUp(1, static_cast<std::uint8_t>(rows_), 7); }
  void ringBell() override { ++bells_; }

  unsigned columns_ = 0;
  unsigned rows_ = 0;
  std::vector<Byte> glyphs_;
  std::vector<Byte> attributes_;
  platform::machine::TeletypeCursor cursor_;
  std::uint16_t cursorShape_ = 0x0607;
  int bells_ = 0;
};

}  // namespace mgvl::testing
