#include "support/FakeHostConsole.hpp"

#include <algorithm>

namespace mgvl::testing {

using platform::host::Cell;

FakeHostConsole::FakeHostConsole(std::optional<platform::host::TerminalSize> size)
    : size_(size) {
  if (size_) screen.assign(size_->rows, std::vector<std::optional<Cell>>(size_->columns));
}

bool FakeHostConsole::writeStandard(int stream, ByteView bytes) {
  if (refuseWrites || stream < 1 || stream > 2) return false;
  append(written[stream], bytes);
  if (stream == 1) {
    writeSizes.push_back(bytes.size());
    if (deferred > 0) ++deferredWrites;
  }
  return true;
}

platform::host::Result<std::size_t> FakeHostConsole::readStandard(MutableByteView target) {
  const std::size_t count = std::min(target.size(), input.size());
  std::copy_n(input.begin(), count, target.begin());
  input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(count));
  return platform::host::Result<std::size_t>::success(count);
}

void FakeHostConsole::waitForKey() {
  outputAtKeyWaits.push_back(written[1]);
  cellWritesAtKeyWaits.push_back(cellWrites);
}

void FakeHostConsole::showCells(unsigned row, unsigned column, std::span<const Cell> cells) {
  ++cellWrites;
  if (row < 1 || row > screen.size()) return;
  auto& line = screen[row - 1];
  for (std::size_t i = 0; i < cells.size() && column - 1 + i < line.size(); ++i) {
    line[column - 1 + i] = cells[i];
  }
}

void FakeHostConsole::placeCursor(unsigned row, unsigned column, std::uint16_t shape) {
  cursorRow = row;
  cursorColumn = column;
  cursorShape = shape;
}

std::string FakeHostConsole::rowText(unsigned row) const {
  std::string text;
  for (const auto& cell : screen.at(row - 1)) text.push_back(cell ? static_cast<char>(cell->glyph) : '?');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

Cell FakeHostConsole::cellAt(unsigned row, unsigned column) const {
  return screen.at(row - 1).at(column - 1).value_or(Cell{'?', 0});
}

}  // namespace mgvl::testing
