#pragma once

// A terminal in memory, standing in for the host's console: the cells it
// was given, its cursor, the text written at its own cursor, the bells,
// and how it was handed back.

#include <optional>
#include <string>
#include <vector>

#include "platform/host/Host.hpp"

namespace mgvl::testing {

class FakeHostConsole final : public platform::host::HostConsole {
 public:
  // Without a size, a process with no terminal.
  explicit FakeHostConsole(std::optional<platform::host::TerminalSize> size);

  platform::host::StreamKind standardStream(int) override {
    return platform::host::StreamKind::Console;
  }
  bool writeStandard(int, ByteView) override { return true; }
  platform::host::Result<std::size_t> readStandard(MutableByteView) override {
    return platform::host::Result<std::size_t>::success(0);
  }
  std::optional<platform::host::TerminalSize> terminalSize() override { return size_; }
  void showCells(unsigned row, unsigned column,
                 std::span<const platform::host::Cell> cells) override;
  void placeCursor(unsigned row, unsigned column, std::uint16_t shape) override;
  void ringBell() override { ++bells; }
  void writeTerminal(ByteView bytes) override { append(terminalText, bytes); }
  void present() override { ++presents; }
  void waitForKey() override {}
  void handBackTerminal(unsigned lastRow) override { handedBackAt = lastRow; }

  // A row's glyphs as the terminal shows them, trailing blanks removed;
  // '?' where nothing was ever drawn.
  std::string rowText(unsigned row) const;
  platform::host::Cell cellAt(unsigned row, unsigned column) const;

  std::vector<std::vector<std::optional<platform::host::Cell>>> screen;
  unsigned cursorRow = 0;
  unsigned cursorColumn = 0;
  std::uint16_t cursorShape = 0;
  int bells = 0;
  int presents = 0;
  int cellWrites = 0;
  ByteString terminalText;
  std::optional<unsigned> handedBackAt;

 private:
  std::optional<platform::host::TerminalSize> size_;
};

}  // namespace mgvl::testing
