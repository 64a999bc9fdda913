#pragma once

// The host on Windows: real drives with the current folder Windows keeps
// for each, files opened with Windows' sharing (a file being rewritten is
// held alone), the process's console screen buffer for the display, the
// console input for the key wait, and the console's control events for
// the break keys and for closing the window.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/Host.hpp"

namespace mgvl::platform::windows_host {

class WindowsHost final : public host::ProcessHost,
                          public host::HostFiles,
                          public host::HostConsole,
                          public host::HostProcess {
 public:
  WindowsHost();
  ~WindowsHost() override;
  host::Host host() override { return host::Host{*this, *this, *this}; }
  WindowsHost(const WindowsHost&) = delete;
  WindowsHost& operator=(const WindowsHost&) = delete;

  host::Drive currentDrive() override;
  bool reservesDeviceNames() override { return true; }
  host::Result<ByteString> currentFolder(host::Drive drive) override;
  host::Result<host::Entry> lookUp(const host::PathName& name, const host::EntryRule& rule) override;

  host::Result<host::FileId> open(const host::Entry& entry, host::Access access) override;
  host::Result<std::size_t> read(host::FileId file, std::uint64_t place,
                                 MutableByteView target) override;
  host::Result<std::size_t> write(host::FileId file, std::uint64_t place,
                                  ByteView source) override;
  host::Result<std::uint64_t> seek(host::FileId file, std::int64_t offset,
                                   host::SeekOrigin origin) override;
  host::Result<host::Done> flush(host::FileId file) override;
  host::FileIdentity identity(host::FileId file) override;
  host::Result<host::Done> close(host::FileId file) override;

  host::StreamKind standardStream(int stream) override;
  std::optional<host::FileIdentity> standardStreamIdentity(int stream) override;
  bool writeStandard(int stream, ByteView bytes) override;
  host::Result<std::size_t> readStandard(MutableByteView target) override;

  std::optional<host::TerminalSize> terminalSize() override;
  void showGlyphs(unsigned row, unsigned column, ByteView glyphs) override;
  void placeCursor(unsigned row, unsigned column, host::CursorLook look) override;
  void writeGlyphs(ByteView glyphs) override;
  void writeControl(host::TerminalControl control) override;
  void present() override {}
  void waitForKey() override;
  host::TypedKey readTypedKey() override;
  void handBackTerminal(unsigned lastRow) override;

  host::CommandTail takeCommandTail() override;
  std::vector<ByteString> environment() override;
  void setBreakKeys(bool on) override;
  void holdEndRequests() override;
  void releaseEndRequests() override;
  bool endRequested() override;
  [[noreturn]] void endProcess(std::uint8_t exitCode) override;
  void setLastWords(host::LastWords* words) override;
  void catchDivideError(host::LastWords* words, std::uint8_t exitCode) override;
  void pause(unsigned milliseconds) override { ::Sleep(milliseconds); }
  // Large pages on Windows need a privilege that users are not given.
  void preferLargePages(std::span<Byte>) override {}

 private:
  // The console screen buffer, also when standard output is redirected;
  // INVALID_HANDLE_VALUE without a console.
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  CONSOLE_CURSOR_INFO cursorAtStart_{};
  // The console input, whose keys are not echoed while the program runs.
  HANDLE keyboard_ = INVALID_HANDLE_VALUE;
  DWORD keyboardModeAtStart_ = 0;
  bool tailTaken_ = false;
  PVOID divideErrorHandler_ = nullptr;
  // This host installed the console's control handler, which the process
  // has one of, and takes it away again.
  bool ownsControlHandler_ = false;
  // The console's control handler and the key wait.
  void takeControlEvents();
  void giveBackControlEvents();
  // A break key came since the last look (the console's control handler
  // takes it even where the console's own processing is off).
  bool takeBreakKeyPress();
};

// Which file the information describes: its volume and file index, for
// every file the host finds or opens and for the standard streams.
host::FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information);

// The failure a Windows error code stands for. Windows' file error codes
// are the old system's own; the few of its later ones that file calls give
// are turned into the old codes they mean.
host::ErrorCode errorCodeFor(DWORD windowsError);

// The command line after the program's name, as Windows' own rules for
// the name find its end: quoted, up to the closing quote; otherwise up to
// the first blank or tab. The blanks after the name are not part of it.
std::wstring_view commandTailOf(std::wstring_view commandLine);

// A first word in double quotes, as every Windows program takes it: blanks
// inside the quotes belong to it, the quotes do not, and it ends at the
// first blank outside them. It has no blank at either end; a quoted word of
// blanks only is none, as an empty argument is. Backslashes are plain
// characters. The word is empty, and the rest the whole tail, where the
// first word does not start with a quote.
struct QuotedFirstWord {
  std::wstring word;
  std::wstring_view rest;
};
QuotedFirstWord quotedFirstWordOf(std::wstring_view tail);

// The tail after a first word that asks for the pens (ASK_FOR_PENS_WORD as
// it is, not quoted, ended by a blank, a tab or the end) and the blanks
// after it; nothing where the tail does not begin with it.
std::optional<std::wstring_view> tailAfterAskForPens(std::wstring_view tail);

}  // namespace mgvl::platform::windows_host
