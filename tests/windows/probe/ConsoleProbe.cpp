// A small Windows program that drives the Windows host's console calls as
// the program would, for a test on the Linux side to watch in a real
// terminal under wine: the window's size, cells at the edges of a row, the
// cursor, the break keys ignored, and a key wait after a pause in which
// keys typed ahead must be discarded.

#include <string>
#include <vector>

#include "platform/windows/WindowsHost.hpp"

namespace {

using mgvl::platform::host::Cell;

std::vector<Cell> cellsOf(const std::string& text, mgvl::Byte attribute = 7) {
  std::vector<Cell> cells;
  for (char c : text) cells.push_back(Cell{static_cast<mgvl::Byte>(c), attribute});
  return cells;
}

}  // namespace

int main() {
  mgvl::platform::windows_host::WindowsHost host;
  host.setBreakKeys(false);
  const auto size = host.terminalSize();
  if (!size) return 3;
  host.showCells(1, 1, cellsOf("size " + std::to_string(size->columns) + " x " +
                               std::to_string(size->rows)));
  const std::vector<Cell> glyphs{{0x01, 7}, {0x02, 7}, {0x03, 7}, {0xB0, 7}, {0xB1, 7},
                                 {0xB2, 7}, {0xDB, 7}, {0x82, 7}, {0xE1, 7}, {0xFE, 0x1E}};
  host.showCells(2, 5, glyphs);
  // Five cells from three before the row's end: the last two are not shown.
  host.showCells(3, size->columns - 2, cellsOf("ABCDE"));
  host.showCells(4, 1, cellsOf("wait"));
  host.placeCursor(4, 10, 0x0607);
  host.pause(1500);
  host.waitForKey();
  host.showCells(5, 1, cellsOf("key read"));
  host.handBackTerminal(5);
  return 0;
}
