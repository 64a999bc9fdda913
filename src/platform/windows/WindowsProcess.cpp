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
// run on threads of Windows' own, so there is one of each per process, and
// the host that installed the control handler owns it.
struct ProcessEvents {
  ProcessEvents() { ::InitializeCriticalSection(&lock); }
  ProcessEvents(const ProcessEvents&) = delete;
  ProcessEvents& operator=(const ProcessEvents&) = delete;

  // Held by the holds as they begin and end, and by the control handler
  // from its look at the holds to the end of the process: the last words
  // are never said while the old machine changes what they write, and a
  // hold never begins while they are said.
  CRITICAL_SECTION lock{};
  int holds = 0;                          // under the lock
  host::LastWords* lastWords = nullptr;   // under the lock
  WindowsHost* host = nullptr;            // under the lock
  std::atomic<bool> requested{false};
  std::atomic<bool> breakKeysOff{false};
  // A break key came while it was off: a line being typed ends there.
  std::atomic<bool> breakKeyPressed{false};
  std::atomic<host::LastWords*> divideErrorWords{nullptr};
  std::atomic<UINT> divideErrorExitCode{0};
};
ProcessEvents events;

class Locked {
 public:
  Locked() { ::EnterCriticalSection(&events.lock); }
  ~Locked() { ::LeaveCriticalSection(&events.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

bool isBreakKey(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// With the lock held: the last words, the terminal given back, and the end
// a console event gives.
void endNowAsAsked() {
  if (events.lastWords != nullptr) events.lastWords->say();
  if (events.host != nullptr) events.host->handBackTerminal(0);
  ::TerminateProcess(::GetCurrentProcess(), ENDED_BY_CONSOLE_EVENT);
}

// Close, log-off and shut-down while requests are held wait: the handler
// never returns, and the program ends by itself when the last hold is
// released, or at its end for a request that came while the file was
// rewritten, as long as Windows waits for it (some seconds for a closed
// window, after which Windows ends the process itself). Outside a hold
// they end the program at once, after its last words.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (isBreakKey(event)) {
    events.breakKeyPressed = true;
    return events.breakKeysOff.load() ? TRUE : FALSE;
  }
  events.requested = true;
  ::EnterCriticalSection(&events.lock);
  if (events.host == nullptr) {
    // The host is gone: Windows' own handling.
    ::LeaveCriticalSection(&events.lock);
    return FALSE;
  }
  if (events.holds > 0) {
    ::LeaveCriticalSection(&events.lock);
    for (;;) ::Sleep(INFINITE);
  }
  endNowAsAsked();
  return TRUE;
}

LONG WINAPI onException(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  if (code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_INT_OVERFLOW) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  host::LastWords* const words = events.divideErrorWords.load();
  if (words == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  words->say();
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

QuotedFirstWord quotedFirstWordOf(std::wstring_view tail) {
  constexpr wchar_t QUOTE = L'"';
  constexpr wchar_t BLANK = L' ';
  std::size_t at = tail.find_first_not_of(BLANK);
  if (at == tail.npos || tail[at] != QUOTE) return QuotedFirstWord{{}, tail};
  std::wstring word;
  bool quoted = false;
  for (; at < tail.size() && (quoted || tail[at] != BLANK); ++at) {
    if (tail[at] == QUOTE) {
      quoted = !quoted;
    } else {
      word.push_back(tail[at]);
    }
  }
  const std::size_t first = word.find_first_not_of(BLANK);
  if (first == word.npos) return quotedFirstWordOf(tail.substr(at));
  word = word.substr(first, word.find_last_not_of(BLANK) + 1 - first);
  return QuotedFirstWord{word, tail.substr(at)};
}

std::optional<std::wstring_view> tailAfterAskForPens(std::wstring_view tail) {
  const std::wstring word(ASK_FOR_PENS_WORD.begin(), ASK_FOR_PENS_WORD.end());
  const auto isSeparator = [](wchar_t character) { return character == L' ' || character == L'\t'; };
  const std::size_t start = tail.find_first_not_of(L" \t");
  if (start == tail.npos || tail.substr(start, word.size()) != word) return std::nullopt;
  std::size_t at = start + word.size();
  if (at < tail.size() && !isSeparator(tail[at])) return std::nullopt;
  while (at < tail.size() && isSeparator(tail[at])) ++at;
  return tail.substr(at);
}

// One command line, as the old system had it: the words are the old
// program's to tell apart, but for a first word in quotes, which comes
// whole, without its quotes, as the file name. A first word that asks for
// the pens is no part of the tail, and the word after it is the first.
host::CommandTail WindowsHost::takeCommandTail() {
  if (tailTaken_) return host::CommandTail{ByteString{platform::COMMAND_TAIL_END}, std::nullopt};
  tailTaken_ = true;
  std::wstring_view whole = commandTailOf(::GetCommandLineW());
  const std::optional<std::wstring_view> asked = tailAfterAskForPens(whole);
  if (asked) whole = *asked;
  const QuotedFirstWord first = quotedFirstWordOf(whole);
  host::CommandTail tail{codePage437Of(first.word), std::nullopt, asked.has_value()};
  if (!first.word.empty()) tail.firstArgumentLength = tail.bytes.size();
  const ByteString rest = codePage437Of(first.rest);
  tail.bytes.insert(tail.bytes.end(), rest.begin(), rest.end());
  tail.bytes.push_back(platform::COMMAND_TAIL_END);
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

void WindowsHost::takeControlEvents() {
  Locked locked;
  if (events.host != nullptr) return;
  events.host = this;
  ownsControlHandler_ = true;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

// A handler that is running meanwhile finds the host gone.
void WindowsHost::giveBackControlEvents() {
  if (!ownsControlHandler_) return;
  ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  Locked locked;
  events.host = nullptr;
  events.lastWords = nullptr;
  events.holds = 0;
  events.requested = false;
  events.breakKeysOff = false;
  ownsControlHandler_ = false;
}

void WindowsHost::setBreakKeys(bool on) { events.breakKeysOff = !on; }

bool WindowsHost::takeBreakKeyPress() { return events.breakKeyPressed.exchange(false); }

void WindowsHost::holdEndRequests() {
  Locked locked;
  ++events.holds;
}

void WindowsHost::releaseEndRequests() {
  Locked locked;
  if (--events.holds == 0 && events.requested.load()) endNowAsAsked();
}

bool WindowsHost::endRequested() { return events.requested.load(); }

// Under the lock, so that a console event that comes now finds the end
// already under way and adds no last words of its own.
void WindowsHost::endProcess(std::uint8_t exitCode) {
  ::EnterCriticalSection(&events.lock);
  if (events.requested.load()) {
    handBackTerminal(0);
    ::ExitProcess(ENDED_BY_CONSOLE_EVENT);
  }
  std::exit(exitCode);
}

void WindowsHost::setLastWords(host::LastWords* words) {
  Locked locked;
  events.lastWords = words;
}

void WindowsHost::catchDivideError(host::LastWords* words, std::uint8_t exitCode) {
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
