// A small Windows program that drives the Windows host's console calls as
// the program would, for a test on the Linux side to watch in a real
// terminal under wine: the window's size, glyphs at the edges of a row, the
// cursor, the break keys ignored, and a key wait after a pause in which
// keys typed ahead must be discarded.

#include <string>

#include "platform/windows/WindowsHost.hpp"

int main() {
  mgvl::platform::windows_host::WindowsHost host;
  host.setBreakKeys(false);
  const auto size = host.terminalSize();
  if (!size) return 3;
  host.showGlyphs(1, 1, mgvl::bytesOf("size " + std::to_string(size->columns) + " x " +
                                      std::to_string(size->rows)));
  const mgvl::ByteString glyphs{0x01, 0x02, 0x03, 0xB0, 0xB1, 0xB2, 0xDB, 0x82, 0xE1, 0xFE};
  host.showGlyphs(2, 5, glyphs);
  // Five cells from three before the row's end: the last two are not shown.
  host.showGlyphs(3, size->columns - 2, mgvl::bytesOf("ABCDE"));
  host.showGlyphs(4, 1, mgvl::bytesOf("wait"));
  host.placeCursor(4, 10, mgvl::platform::host::CursorLook{true, 25});
  host.pause(1500);
  host.waitForKey();
  host.showGlyphs(5, 1, mgvl::bytesOf("key read"));
  host.handBackTerminal(5);
  return 0;
}
