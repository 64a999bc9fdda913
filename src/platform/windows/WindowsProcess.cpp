// The command line, the environment, the break keys, the console's
// closing events and the divide error on Windows.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/windows/WindowsHost.hpp"
#include "platform/windows/WindowsText.hpp"

namespace mgvl::platform::windows_host {

namespace {

// STATUS_CONTROL_C_EXIT: how Windows ends a console program that a
// control event ends.
constexpr UINT ENDED_BY_CONSOLE_EVENT = 0xC000013A;

// What the console's control handler and the exception handler need. They
// run on threads of Windows' own, so there is one of each per process.
struct ProcessEvents {
  std::atomic<bool> breakKeysOff{false};
  std::atomic<bool> holding{false};
  std::atomic<bool> held{false};
  std::atomic<host::LastWords> lastWords{nullptr};
  // While above 0, the old machine is changing what its last words write.
  std::atomic<int> endingDeferred{0};
  std::atomic<host::LastWords> divideErrorWords{nullptr};
  std::atomic<UINT> divideErrorExitCode{0};
  WindowsHost* host = nullptr;
};
ProcessEvents events;

bool isBreakKey(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// Close, log-off and shut-down while the file is rewritten are held: the
// handler never returns, and the program ends by itself once the file is
// closed (endAsHeldAsked), as long as Windows waits for it (some seconds
// for a closed window, after which Windows ends the process itself).
// Outside that window they end the program at once, after its last words.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (isBreakKey(event)) return events.breakKeysOff.load() ? TRUE : FALSE;
  if (events.holding.load()) {
    events.held = true;
    for (;;) ::Sleep(INFINITE);
  }
  while (events.endingDeferred.load() > 0) ::Sleep(1);
  if (const host::LastWords words = events.lastWords.load()) words();
  if (events.host != nullptr) events.host->handBackTerminal(0);
  ::TerminateProcess(::GetCurrentProcess(), ENDED_BY_CONSOLE_EVENT);
  return TRUE;
}

LONG WINAPI onException(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  if (code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_INT_OVERFLOW) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const host::LastWords words = events.divideErrorWords.load();
  if (words == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  words();
  ::TerminateProcess(::GetCurrentProcess(), events.divideErrorExitCode.load());
  return EXCEPTION_CONTINUE_SEARCH;
}

// The end of the program's name in a command line, by Windows' rules.
template <typename Character>
std::size_t tailStart(std::basic_string_view<Character> commandLine) {
  constexpr Character QUOTE = '"';
  constexpr Character BLANK = ' ';
  constexpr Character TAB = '\t';
  std::size_t at = 0;
  if (!commandLine.empty() && commandLine.front() == QUOTE) {
    const std::size_t close = commandLine.find(QUOTE, 1);
    at = close == commandLine.npos ? commandLine.size() : close + 1;
  }
  while (at < commandLine.size() && commandLine[at] != BLANK && commandLine[at] != TAB) ++at;
  while (at < commandLine.size() && (commandLine[at] == BLANK || commandLine[at] == TAB)) ++at;
  return at;
}

template <typename Character>
void overwriteTail(Character* commandLine) {
  if (commandLine == nullptr) return;
  const std::basic_string_view<Character> whole(commandLine);
  const std::size_t start = tailStart(whole);
  ::SecureZeroMemory(commandLine + start, (whole.size() - start) * sizeof(Character));
}

template <typename Character>
void overwrite(Character* text) {
  if (text != nullptr) {
    ::SecureZeroMemory(text, std::basic_string_view<Character>(text).size() * sizeof(Character));
  }
}

// The tail in every copy of the command line the process holds: the one
// GetCommandLineW gives (the process parameters' own, which other programs
// can read), its narrow twin, and the C run-time's arguments after the
// program's name.
void overwriteCommandLines() {
  overwriteTail(::GetCommandLineW());
  overwriteTail(::GetCommandLineA());
  for (int i = 1; i < __argc; ++i) {
    if (__argv != nullptr) overwrite(__argv[i]);
    if (__wargv != nullptr) overwrite(__wargv[i]);
  }
}

}  // namespace

std::wstring_view commandTailOf(std::wstring_view commandLine) {
  return commandLine.substr(tailStart(commandLine));
}

ByteString WindowsHost::takeCommandTail() {
  if (tailTaken_) return ByteString{13};
  tailTaken_ = true;
  ByteString tail = codePage437Of(commandTailOf(::GetCommandLineW()));
  tail.push_back(13);
  overwriteCommandLines();
  return tail;
}

std::vector<ByteString> WindowsHost::environment() {
  std::vector<ByteString> strings;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return strings;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    // Windows keeps each drive's current folder as "=C:=..." among them.
    if (*entry == L'=') continue;
    strings.push_back(codePage437Of(entry));
  }
  ::FreeEnvironmentStringsW(block);
  return strings;
}

void WindowsHost::setBreakKeys(bool on) {
  events.breakKeysOff = !on;
  if (events.host == nullptr) {
    events.host = this;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  }
}

void WindowsHost::beginHeldWindow() {
  setBreakKeys(!events.breakKeysOff.load());
  events.holding = true;
}

bool WindowsHost::endHeldWindow() {
  events.holding = false;
  return events.held.load();
}

void WindowsHost::endAsHeldAsked() {
  handBackTerminal(0);
  ::ExitProcess(ENDED_BY_CONSOLE_EVENT);
}

void WindowsHost::deferEnding() { ++events.endingDeferred; }

void WindowsHost::allowEnding() { --events.endingDeferred; }

void WindowsHost::setLastWords(host::LastWords words) {
  events.lastWords = words;
  setBreakKeys(!events.breakKeysOff.load());
}

void WindowsHost::catchDivideError(host::LastWords words, std::uint8_t exitCode) {
  events.divideErrorWords = words;
  events.divideErrorExitCode = exitCode;
  if (words != nullptr && divideErrorHandler_ == nullptr) {
    divideErrorHandler_ = ::AddVectoredExceptionHandler(1, onException);
  } else if (words == nullptr && divideErrorHandler_ != nullptr) {
    ::RemoveVectoredExceptionHandler(divideErrorHandler_);
    divideErrorHandler_ = nullptr;
  }
}

}  // namespace mgvl::platform::windows_host
