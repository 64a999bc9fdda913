#include "support/FakeHostConsole.hpp"

namespace mgvl::testing {

using platform::host::Cell;

FakeHostConsole::FakeHostConsole(std::optional<platform::host::TerminalSize> size)
    : size_(size) {
  if (size_) screen.assign(size_->rows, std::vector<std::optional<Cell>>(size_->columns));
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
