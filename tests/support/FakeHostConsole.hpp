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

  platform::host::StreamKind standardStream(int stream) override { return streams[stream]; }
  std::optional<platform::FileIdentity> standardStreamIdentity(int stream) override {
    return identities[stream];
  }
  bool writeStandard(int stream, ByteView bytes) override;
  platform::host::Result<std::size_t> readStandard(MutableByteView target) override;
  void deferEnding() override { ++deferred; }
  void allowEnding() override { --deferred; }
  std::optional<platform::host::TerminalSize> terminalSize() override { return size_; }
  void showCells(unsigned row, unsigned column,
                 std::span<const platform::host::Cell> cells) override;
  void placeCursor(unsigned row, unsigned column, std::uint16_t shape) override;
  void ringBell() override { ++bells; }
  void writeTerminal(ByteView bytes) override { append(terminalText, bytes); }
  void present() override { ++presents; }
  void waitForKey() override;
  void handBackTerminal(unsigned lastRow) override { handedBackAt = lastRow; }

  // A row's glyphs as the terminal shows them, trailing blanks removed;
  // '?' where nothing was ever drawn.
  std::string rowText(unsigned row) const;
  platform::host::Cell cellAt(unsigned row, unsigned column) const;

  // The standard streams: what each leads to, what was written to
  // standard output and error, and what standard input holds.
  platform::host::StreamKind streams[3] = {platform::host::StreamKind::Console,
                                           platform::host::StreamKind::Console,
                                           platform::host::StreamKind::Console};
  // Which file each stream leads to; nothing for a device.
  std::optional<platform::FileIdentity> identities[3];
  ByteString written[3];
  std::vector<std::size_t> writeSizes;  // of every write to standard output
  bool refuseWrites = false;
  ByteString input;
  // What standard output and the terminal had been given when a key was
  // awaited.
  std::vector<ByteString> outputAtKeyWaits;
  std::vector<int> cellWritesAtKeyWaits;
  int deferred = 0;      // deferEnding calls not yet allowed again
  int deferredWrites = 0;  // writes to standard output made while deferred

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
