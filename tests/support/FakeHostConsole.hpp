#pragma once

// A terminal in memory, standing in for the host's console: the glyphs it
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
  std::optional<platform::host::TerminalSize> terminalSize() override { return size_; }
  void showGlyphs(unsigned row, unsigned column, ByteView glyphs) override;
  void placeCursor(unsigned row, unsigned column, platform::host::CursorLook look) override;
  void writeGlyphs(ByteView glyphs) override { append(terminalText, glyphs); }
  void writeControl(platform::host::TerminalControl control) override;
  void present() override { ++presents; }
  void waitForKey() override;
  // The next of the keys typed; Enter once they are all taken.
  platform::host::TypedKey readTypedKey() override;
  void handBackTerminal(unsigned lastRow) override { handedBackAt = lastRow; }

  // A row's glyphs as the terminal shows them, trailing blanks removed;
  // '?' where nothing was ever drawn.
  std::string rowText(unsigned row) const;
  Byte glyphAt(unsigned row, unsigned column) const;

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
  // The keys typed at the terminal, first first.
  std::vector<platform::host::TypedKey> keys;
  std::size_t keysTaken = 0;
  // What standard output and the terminal had been given when a key was
  // awaited.
  std::vector<ByteString> outputAtKeyWaits;
  std::vector<int> cellWritesAtKeyWaits;
  // Where set, the holds on requests to end of the process the console
  // belongs to, and the writes to standard output made while one was held.
  const int* endRequestHolds = nullptr;
  int heldWrites = 0;

  std::vector<std::vector<std::optional<Byte>>> screen;
  unsigned cursorRow = 0;
  unsigned cursorColumn = 0;
  platform::host::CursorLook cursorLook;
  int bells = 0;
  int presents = 0;
  int cellWrites = 0;
  // Output at the terminal's own cursor, the controls as the bytes 7, 8,
  // 10 and 13.
  ByteString terminalText;
  std::optional<unsigned> handedBackAt;

 private:
  std::optional<platform::host::TerminalSize> size_;
};

}  // namespace mgvl::testing
