/*
 * Turns each byte into a cell write, a bell or a cursor move; the cursor is the caller's and
 * carries the position from one call to the next.
 */
#include "platform/machine/Teletype.hpp"

namespace mgvl::platform::machine {

namespace {

using host::TerminalControl;

// The column is left alone: a 10 at column 5 goes on in column 5.
void lineFeed(TeletypeScreen& screen, unsigned rows, TeletypeCursor& cursor) {
  if (cursor.row < rows) {
    ++cursor.row;
  } else {
    screen.scrollWholeDisplay();
  }
}

void writeGlyph(TeletypeScreen& screen, unsigned columns, unsigned rows, TeletypeCursor& cursor,
                Byte glyph) {
  screen.writeGlyph(cursor.row, cursor.column, glyph);
  // The wrap comes at once, not with the next glyph: on 80 by 25, a glyph at row 25, column 80
  // scrolls and leaves the cursor at row 25, column 1, so a following 13 and 10 scroll again.
  if (cursor.column < columns) {
    ++cursor.column;
  } else {
    cursor.column = 1;
    lineFeed(screen, rows, cursor);
  }
}

}  // namespace

std::optional<TerminalControl> teletypeControlOf(Byte byte) {
  switch (byte) {
    case 7:
      return TerminalControl::Bell;
    case 8:
      return TerminalControl::Backspace;
    case 10:
      return TerminalControl::LineFeed;
    case 13:
      return TerminalControl::CarriageReturn;
    default:
      return std::nullopt;
  }
}

void teletypeByte(TeletypeScreen& screen, unsigned columns, unsigned rows,
                  TeletypeCursor& cursor, Byte byte) {
  const std::optional<TerminalControl> control = teletypeControlOf(byte);
  if (!control) {
    writeGlyph(screen, columns, rows, cursor, byte);
    return;
  }
  switch (*control) {
    case TerminalControl::Bell:
      screen.ringBell();
      return;
    case TerminalControl::Backspace:
      // Stops at column 1, never going back to the row above, and erases nothing.
      if (cursor.column > 1) --cursor.column;
      return;
    case TerminalControl::LineFeed:
      lineFeed(screen, rows, cursor);
      return;
    case TerminalControl::CarriageReturn:
      cursor.column = 1;
      return;
  }
}

}  // namespace mgvl::platform::machine
