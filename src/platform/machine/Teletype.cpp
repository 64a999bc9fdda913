#include "platform/machine/Teletype.hpp"

namespace mgvl::platform::machine {

namespace {

void lineFeed(TeletypeScreen& screen, unsigned rows, TeletypeCursor& cursor) {
  if (cursor.row < rows) {
    ++cursor.row;
  } else {
    screen.scrollWholeDisplay();
  }
}

}  // namespace

void teletypeByte(TeletypeScreen& screen, unsigned columns, unsigned rows,
                  TeletypeCursor& cursor, Byte byte) {
  switch (byte) {
    case 7:
      screen.ringBell();
      return;
    case 8:
      if (cursor.column > 1) --cursor.column;
      return;
    case 10:
      lineFeed(screen, rows, cursor);
      return;
    case 13:
      cursor.column = 1;
      return;
    default:
      screen.writeGlyph(cursor.row, cursor.column, byte);
      if (cursor.column < columns) {
        ++cursor.column;
      } else {
        cursor.column = 1;
        lineFeed(screen, rows, cursor);
      }
  }
}

}  // namespace mgvl::platform::machine
