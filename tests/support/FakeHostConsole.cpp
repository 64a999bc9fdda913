#include "support/FakeHostConsole.hpp"

#include <algorithm>

namespace mgvl::testing {

FakeHostConsole::FakeHostConsole(std::optional<platform::host::TerminalSize> size)
    : size_(size) {
  // Cells start with no value, which keeps a cell never drawn apart from a drawn blank. Without a
  // size the grid stays empty and showGlyphs only counts its calls.
  if (size_) screen.assign(size_->rows, std::vector<std::optional<Byte>>(size_->columns));
}

bool FakeHostConsole::writeStandard(int stream, ByteView bytes) {
  if (refuseWrites || stream < 1 || stream > 2) return false;
  append(written[stream], bytes);
  if (stream == 1) {
    writeSizes.push_back(bytes.size());
    if (endRequestHolds != nullptr && *endRequestHolds > 0) ++heldWrites;
  }
  return true;
}

platform::host::Result<std::size_t> FakeHostConsole::readStandard(MutableByteView target) {
  // Input is used up as it is read; once it is empty, a read succeeds with a count of 0.
  const std::size_t count = std::min(target.size(), input.size());
  std::copy_n(input.begin(), count, target.begin());
  input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(count));
  return platform::host::Result<std::size_t>::success(count);
}

platform::host::TypedKey FakeHostConsole::readTypedKey() {
  if (keysTaken == keys.size()) return {platform::host::TypedKey::Kind::Enter, {}};
  return keys[keysTaken++];
}

void FakeHostConsole::waitForKey() {
  outputAtKeyWaits.push_back(written[1]);
  cellWritesAtKeyWaits.push_back(cellWrites);
}

void FakeHostConsole::showGlyphs(unsigned row, unsigned column, ByteView glyphs) {
  ++cellWrites;
  if (row < 1 || row > screen.size()) return;
  auto& line = screen[row - 1];
  // Glyphs past the right edge are dropped, not wrapped: four glyphs at column 79 of an 80-column
  // row fill columns 79 and 80 only.
  for (std::size_t i = 0; i < glyphs.size() && column - 1 + i < line.size(); ++i) {
    line[column - 1 + i] = glyphs[i];
  }
}

void FakeHostConsole::placeCursor(unsigned row, unsigned column,
                                  platform::host::CursorLook look) {
  cursorRow = row;
  cursorColumn = column;
  cursorLook = look;
}

void FakeHostConsole::writeControl(platform::host::TerminalControl control) {
  using platform::host::TerminalControl;
  switch (control) {
    case TerminalControl::Bell:
      ++bells;
      terminalText.push_back(7);
      return;
    case TerminalControl::Backspace:
      terminalText.push_back(8);
      return;
    case TerminalControl::LineFeed:
      terminalText.push_back(10);
      return;
    case TerminalControl::CarriageReturn:
      terminalText.push_back(13);
      return;
  }
}

std::string FakeHostConsole::rowText(unsigned row) const {
  std::string text;
  for (const auto& glyph : screen.at(row - 1)) text.push_back(glyph ? static_cast<char>(*glyph) : '?');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

Byte FakeHostConsole::glyphAt(unsigned row, unsigned column) const {
  return screen.at(row - 1).at(column - 1).value_or('?');
}

}  // namespace mgvl::testing
