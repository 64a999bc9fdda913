// The standard streams, the console screen buffer and the console input
// on Windows.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/windows/WindowsHost.hpp"
#include "platform/windows/WindowsText.hpp"

namespace mgvl::platform::windows_host {

namespace {

constexpr DWORD STANDARD_HANDLES[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
// Glyphs are drawn in light grey on black: blue, green and red together,
// on no background.
constexpr WORD LIGHT_GREY_ON_BLACK = FOREGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_RED;

HANDLE standardHandle(int stream) {
  if (stream < 0 || stream > 2) return INVALID_HANDLE_VALUE;
  const HANDLE handle = ::GetStdHandle(STANDARD_HANDLES[stream]);
  return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

HANDLE openConsole(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

bool writeAll(HANDLE handle, ByteView bytes) {
  while (!bytes.empty()) {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (::WriteFile(handle, bytes.data(), wanted, &count, nullptr) == 0 || count == 0) return false;
    bytes = bytes.subspan(count);
  }
  return true;
}

}  // namespace

WindowsHost::WindowsHost() {
  screen_ = openConsole(L"CONOUT$");
  if (screen_ != INVALID_HANDLE_VALUE && !isConsole(screen_)) {
    ::CloseHandle(screen_);
    screen_ = INVALID_HANDLE_VALUE;
  }
  if (screen_ != INVALID_HANDLE_VALUE) ::GetConsoleCursorInfo(screen_, &cursorAtStart_);
  // Keys typed during the run are not shown: the display is the program's,
  // and a key is taken only by the key wait. The break keys still reach the
  // control handler.
  keyboard_ = openConsole(L"CONIN$");
  if (keyboard_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(keyboard_, &keyboardModeAtStart_) == 0) {
    ::CloseHandle(keyboard_);
    keyboard_ = INVALID_HANDLE_VALUE;
  }
  if (keyboard_ != INVALID_HANDLE_VALUE) ::SetConsoleMode(keyboard_, ENABLE_PROCESSED_INPUT);
  takeControlEvents();
}

WindowsHost::~WindowsHost() {
  giveBackControlEvents();
  catchDivideError(nullptr, 0);
  if (keyboard_ != INVALID_HANDLE_VALUE) {
    ::SetConsoleMode(keyboard_, keyboardModeAtStart_);
    ::CloseHandle(keyboard_);
  }
  if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
}

// ---------------------------------------------------------------------------
// The standard streams

host::StreamKind WindowsHost::standardStream(int stream) {
  const HANDLE handle = standardHandle(stream);
  if (handle == INVALID_HANDLE_VALUE) return host::StreamKind::Closed;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      // A character device that is not the console is, for a program run
      // from a command line, the null device (">NUL").
      return isConsole(handle) ? host::StreamKind::Console : host::StreamKind::NullDevice;
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
      return host::StreamKind::File;
    default:
      return ::GetLastError() == NO_ERROR ? host::StreamKind::OtherDevice : host::StreamKind::Closed;
  }
}

// Only a file on a disk has an identity that a file opened by name can share.
std::optional<host::FileIdentity> WindowsHost::standardStreamIdentity(int stream) {
  const HANDLE handle = standardHandle(stream);
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK ||
      ::GetFileInformationByHandle(handle, &information) == 0) {
    return std::nullopt;
  }
  return identityOf(information);
}

// WriteFile takes the bytes as they are: no line ends are added and no
// characters converted.
bool WindowsHost::writeStandard(int stream, ByteView bytes) {
  if (stream != 1 && stream != 2) return false;
  const HANDLE handle = standardHandle(stream);
  return handle != INVALID_HANDLE_VALUE && writeAll(handle, bytes);
}

host::Result<std::size_t> WindowsHost::readStandard(MutableByteView target) {
  const HANDLE handle = standardHandle(0);
  DWORD count = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(target.size(), 1u << 30));
  if (handle == INVALID_HANDLE_VALUE || ::ReadFile(handle, target.data(), wanted, &count, nullptr) == 0) {
    const DWORD error = ::GetLastError();
    // The writer of a pipe has gone: the end of the input.
    if (error == ERROR_BROKEN_PIPE) return host::Result<std::size_t>::success(0);
    return host::Result<std::size_t>::failure(host::ACCESS_DENIED);
  }
  return host::Result<std::size_t>::success(count);
}

// ---------------------------------------------------------------------------
// The console screen buffer

std::optional<host::TerminalSize> WindowsHost::terminalSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ == INVALID_HANDLE_VALUE || ::GetConsoleScreenBufferInfo(screen_, &info) == 0) {
    return std::nullopt;
  }
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns < 1 || rows < 1) return std::nullopt;
  return host::TerminalSize{static_cast<unsigned>(columns), static_cast<unsigned>(rows)};
}

// Rows and columns count within the visible window.
void WindowsHost::showGlyphs(unsigned row, unsigned column, ByteView glyphs) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ == INVALID_HANDLE_VALUE || glyphs.empty() || row < 1 || column < 1 ||
      ::GetConsoleScreenBufferInfo(screen_, &info) == 0) {
    return;
  }
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int room = columns - static_cast<int>(column) + 1;
  if (room <= 0) return;
  std::vector<CHAR_INFO> characters(std::min<std::size_t>(glyphs.size(), static_cast<std::size_t>(room)));
  for (std::size_t i = 0; i < characters.size(); ++i) {
    characters[i].Char.UnicodeChar = wideGlyph(glyphs[i]);
    characters[i].Attributes = LIGHT_GREY_ON_BLACK;
  }
  const auto left = static_cast<SHORT>(info.srWindow.Left + static_cast<int>(column) - 1);
  const auto top = static_cast<SHORT>(info.srWindow.Top + static_cast<int>(row) - 1);
  SMALL_RECT region{left, top, static_cast<SHORT>(left + static_cast<SHORT>(characters.size()) - 1), top};
  ::WriteConsoleOutputW(screen_, characters.data(),
                        COORD{static_cast<SHORT>(characters.size()), 1}, COORD{0, 0}, &region);
}

void WindowsHost::placeCursor(unsigned row, unsigned column, host::CursorLook look) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ == INVALID_HANDLE_VALUE || ::GetConsoleScreenBufferInfo(screen_, &info) == 0) return;
  CONSOLE_CURSOR_INFO cursor{};
  cursor.dwSize = look.size;
  cursor.bVisible = look.visible;
  ::SetConsoleCursorInfo(screen_, &cursor);
  ::SetConsoleCursorPosition(
      screen_, COORD{static_cast<SHORT>(info.srWindow.Left + static_cast<int>(column) - 1),
                     static_cast<SHORT>(info.srWindow.Top + static_cast<int>(row) - 1)});
}

void WindowsHost::writeGlyphs(ByteView glyphs) {
  if (screen_ == INVALID_HANDLE_VALUE || glyphs.empty()) return;
  std::wstring text;
  text.reserve(glyphs.size());
  for (Byte glyph : glyphs) text.push_back(wideGlyph(glyph));
  DWORD written = 0;
  ::WriteConsoleW(screen_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The console's own processing moves the cursor for the line ends and the
// backspace, and rings the bell.
void WindowsHost::writeControl(host::TerminalControl control) {
  if (screen_ == INVALID_HANDLE_VALUE) return;
  const wchar_t* character = L"\a";
  switch (control) {
    case host::TerminalControl::Bell: character = L"\a"; break;
    case host::TerminalControl::Backspace: character = L"\b"; break;
    case host::TerminalControl::LineFeed: character = L"\n"; break;
    case host::TerminalControl::CarriageReturn: character = L"\r"; break;
  }
  DWORD written = 0;
  ::WriteConsoleW(screen_, character, 1, &written, nullptr);
}

// The key wait reads the console input with none of its own handling: the
// break keys are keys here, and nothing is echoed. What was typed before
// is discarded, also what the console has not yet taken in: a console
// that stands on a terminal (wine's) takes keys in only while it is
// waited on, so the input is drained until it stays empty for a moment.
void WindowsHost::waitForKey() {
  if (keyboard_ == INVALID_HANDLE_VALUE) return;
  DWORD runMode = 0;
  ::GetConsoleMode(keyboard_, &runMode);
  ::SetConsoleMode(keyboard_, 0);
  ::FlushConsoleInputBuffer(keyboard_);
  INPUT_RECORD record{};
  DWORD count = 0;
  constexpr DWORD QUIET_MILLISECONDS = 100;
  while (::WaitForSingleObject(keyboard_, QUIET_MILLISECONDS) == WAIT_OBJECT_0 &&
         ::ReadConsoleInputW(keyboard_, &record, 1, &count) != 0) {
  }
  for (;;) {
    if (::ReadConsoleInputW(keyboard_, &record, 1, &count) == 0) break;
    if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  ::FlushConsoleInputBuffer(keyboard_);
  ::SetConsoleMode(keyboard_, runMode);
}

namespace {

// The keys of a line typed at the console, as every console program's
// line input takes them; Escape erases the line there.
constexpr wchar_t ENTER = L'\r';
constexpr wchar_t BACKSPACE = L'\b';
constexpr wchar_t ESCAPE = 0x1b;
constexpr wchar_t CONTROL_C = 0x03;
constexpr wchar_t TAB = L'\t';

host::TypedKey keyOf(wchar_t character) {
  using Kind = host::TypedKey::Kind;
  switch (character) {
    case ENTER: return {Kind::Enter, {}};
    case BACKSPACE: return {Kind::Erase, {}};
    case ESCAPE: return {Kind::EraseLine, {}};
    case CONTROL_C: return {Kind::Interrupt, {}};
    default: break;
  }
  if (character == 0 || (character < L' ' && character != TAB)) return {Kind::Other, {}};
  return {Kind::Character, codePage437Of(std::wstring_view(&character, 1))};
}

}  // namespace

// The console's own processing is off while the key is read, so that
// Ctrl-C comes as a key, and nothing is echoed. Where the console still
// hands the break keys to the control handler alone, the handler's note of
// them is the interrupt key, also of one pressed since the program started.
host::TypedKey WindowsHost::readTypedKey() {
  using Kind = host::TypedKey::Kind;
  if (keyboard_ == INVALID_HANDLE_VALUE) return {Kind::Enter, {}};
  DWORD runMode = 0;
  ::GetConsoleMode(keyboard_, &runMode);
  ::SetConsoleMode(keyboard_, 0);
  constexpr DWORD LOOK_MILLISECONDS = 50;
  host::TypedKey key{Kind::Enter, {}};
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (endRequested() || takeBreakKeyPress()) {
      key = {Kind::Interrupt, {}};
      break;
    }
    const DWORD waited = ::WaitForSingleObject(keyboard_, LOOK_MILLISECONDS);
    if (waited == WAIT_TIMEOUT) continue;
    if (waited != WAIT_OBJECT_0 || ::ReadConsoleInputW(keyboard_, &record, 1, &count) == 0) break;
    if (count != 1 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    key = keyOf(record.Event.KeyEvent.uChar.UnicodeChar);
    ::SecureZeroMemory(&record, sizeof record);
    break;
  }
  ::SetConsoleMode(keyboard_, runMode);
  return key;
}

// The command prompt goes on the line after the last output; on the last
// row of the window the console scrolls once.
void WindowsHost::handBackTerminal(unsigned lastRow) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ == INVALID_HANDLE_VALUE || ::GetConsoleScreenBufferInfo(screen_, &info) == 0) return;
  ::SetConsoleCursorInfo(screen_, &cursorAtStart_);
  if (keyboard_ != INVALID_HANDLE_VALUE) ::SetConsoleMode(keyboard_, keyboardModeAtStart_);
  if (lastRow == 0) return;  // the cursor stands where the prompt belongs
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int row = std::clamp(static_cast<int>(lastRow), 1, rows);
  ::SetConsoleCursorPosition(screen_, COORD{info.srWindow.Left,
                                            static_cast<SHORT>(info.srWindow.Top + row - 1)});
  DWORD written = 0;
  ::WriteConsoleW(screen_, L"\r\n", 2, &written, nullptr);
}

}  // namespace mgvl::platform::windows_host
