#pragma once

// The teletype: how the old system shows its own output on the PC display,
// at the cursor. 13 goes back to column 1, 10 down a row (scrolling the
// whole display from the last row), 7 rings the bell, 8 goes back one
// column; every other byte is a glyph, written into its cell with the
// cell's attribute kept, and wraps at the end of the row.

#include <optional>

#include "platform/ByteString.hpp"
#include "platform/host/Host.hpp"

namespace mgvl::platform::machine {

// What a byte of the operating system's output does when it is not a
// glyph; nothing for a glyph. The one place the control bytes are read.
std::optional<host::TerminalControl> teletypeControlOf(Byte byte);

// The display the teletype writes on.
class TeletypeScreen {
 public:
  virtual ~TeletypeScreen() = default;
  virtual void writeGlyph(unsigned row, unsigned column, Byte glyph) = 0;
  // Every row up one, the last row blank in light grey on black.
  virtual void scrollWholeDisplay() = 0;
  virtual void ringBell() = 0;
};

// Rows and columns from 1.
struct TeletypeCursor {
  unsigned row = 1;
  unsigned column = 1;
};

void teletypeByte(TeletypeScreen& screen, unsigned columns, unsigned rows,
                  TeletypeCursor& cursor, Byte byte);

}  // namespace mgvl::platform::machine
