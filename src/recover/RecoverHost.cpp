#include "recover/RecoverHost.hpp"

#include <algorithm>
#include <bit>
#include <atomic>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "recover/RecoverOptions.hpp"

#if defined(__linux__)
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <iostream>
#include <streambuf>
#endif

namespace mgvl::recover {

namespace {

// The CPU quota of the process's cgroup (version 2): "max" or "QUOTA
// PERIOD" in cpu.max; the quota rounded up to whole processors.
unsigned cgroupQuotaThreads() {
#if defined(__linux__)
  std::ifstream cgroup("/proc/self/cgroup");
  std::string line;
  std::string path;
  while (std::getline(cgroup, line)) {
    if (line.starts_with("0::")) path = line.substr(3);
  }
  if (path.empty()) return 0;
  std::ifstream limits("/sys/fs/cgroup" + path + "/cpu.max");
  std::string quota;
  unsigned long long period = 0;
  if (!(limits >> quota >> period) || quota == "max" || period == 0) return 0;
  try {
    const unsigned long long microseconds = std::stoull(quota);
    return static_cast<unsigned>(std::max<unsigned long long>(1, (microseconds + period - 1) / period));
  } catch (const std::exception&) {
    return 0;
  }
#else
  return 0;
#endif
}

unsigned affinityThreads() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#elif defined(_WIN32)
  // The processors of the process's own group that it may run on.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
#endif
  return std::thread::hardware_concurrency();
}

#if defined(__linux__)
// What the handler writes: set before the handler is installed, and never
// changed while it is.
std::atomic<const char*> clearingText{nullptr};
std::atomic<std::size_t> clearingLength{0};

// The handlers that stood before, put back when the line is gone.
using Handler = void (*)(int);
Handler previousInterrupt = SIG_DFL;
Handler previousTermination = SIG_DFL;

extern "C" void clearAndEnd(int signal) {
  const char* text = clearingText.load();
  if (text != nullptr) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, clearingLength.load());
    (void)ignored;
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
#elif defined(_WIN32)
std::atomic<const char*> clearingText{nullptr};
std::atomic<std::size_t> clearingLength{0};

// Ctrl-C and Ctrl-Break: the line is cleared, then the process ends with
// the status Windows gives a process that Ctrl-C ends. Other events
// (the window closed, the user logging off) go on to Windows' own ending.
BOOL WINAPI clearAndEnd(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const char* text = clearingText.load();
  if (text != nullptr) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(clearingLength.load()),
              &written, nullptr);
  }
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

bool handlerInstalled = false;

// The length of the text without a character whose bytes have not all
// come yet, so that no write splits one.
std::size_t wholeCharacters(std::string_view utf8) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, utf8.size()); ++back) {
    const auto byte = static_cast<unsigned char>(utf8[utf8.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? utf8.size() - back : utf8.size();
  }
  return utf8.size();
}

// Standard output or error: the program's UTF-8 as UTF-16 on a console,
// which shows every character whatever its code page, and as code page
// 437 in a file or pipe (a character the code page lacks as ?), each LF as
// CR LF. Text waits for the end of its line or a flush.
class WindowsStandardStream final : public std::streambuf {
 public:
  explicit WindowsStandardStream(DWORD stream) : handle_(::GetStdHandle(stream)) {
    DWORD mode = 0;
    console_ = ::GetConsoleMode(handle_, &mode) != 0;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : traits_type::eof();
    pending_.push_back(traits_type::to_char_type(c));
    if (traits_type::to_char_type(c) == '\n' && sync() != 0) return traits_type::eof();
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (std::string_view(text, static_cast<std::size_t>(count)).find('\n') != std::string_view::npos &&
        sync() != 0) {
      return 0;
    }
    return count;
  }

  int sync() override {
    const std::size_t whole = wholeCharacters(pending_);
    const bool written = console_ ? writeToConsole(std::string_view(pending_).substr(0, whole))
                                  : writeToFile(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    return written ? 0 : -1;
  }

 private:
  bool writeToConsole(std::string_view utf8) {
    if (utf8.empty()) return true;
    std::wstring wide(utf8.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                             wide.data(), static_cast<int>(wide.size()));
    std::wstring lines;
    for (int i = 0; i < length; ++i) {
      if (wide[static_cast<std::size_t>(i)] == L'\n') lines.push_back(L'\r');
      lines.push_back(wide[static_cast<std::size_t>(i)]);
    }
    DWORD written = 0;
    return ::WriteConsoleW(handle_, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) != 0 &&
           written == lines.size();
  }

  bool writeToFile(std::string_view utf8) {
    constexpr Byte STAND_IN = '?';
    ByteString bytes;
    for (Byte byte : codePage437Shown(utf8, STAND_IN)) {
      if (byte == '\n') bytes.push_back('\r');
      bytes.push_back(byte);
    }
    for (std::size_t done = 0; done < bytes.size();) {
      DWORD written = 0;
      if (::WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) == 0 ||
          written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  HANDLE handle_;
  bool console_ = false;
  std::string pending_;
};
#endif

}  // namespace

#if defined(_WIN32)
std::vector<std::string> argumentsOf(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 1)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);  // the closing zero
    arguments.push_back(std::move(utf8));
  }
  return arguments;
}

// The streams live as long as the process: std::cout is flushed at its
// very end, after every object of the program is gone.
void takeStandardStreams() {
  std::cout.rdbuf(new WindowsStandardStream(STD_OUTPUT_HANDLE));
  std::cerr.rdbuf(new WindowsStandardStream(STD_ERROR_HANDLE));
}

std::filesystem::path pathOfName(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string nameOfPath(const std::filesystem::path& path) {
  const std::u8string name = path.generic_u8string();
  return std::string(name.begin(), name.end());
}

std::string nameAsMgvlReadsIt(std::string_view name) {
  constexpr Byte NO_SUCH_CHARACTER = 0;
  const ByteString bytes = codePage437Shown(name, NO_SUCH_CHARACTER);
  return std::string(bytes.begin(), bytes.end());
}

std::FILE* openToRead(const std::filesystem::path& path) { return ::_wfopen(path.c_str(), L"rb"); }

std::FILE* makeNewFile(const std::filesystem::path& path) {
  const int descriptor = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return nullptr;
  std::FILE* file = ::_fdopen(descriptor, "wb");
  if (file == nullptr) ::_close(descriptor);
  return file;
}
#else
std::vector<std::string> argumentsOf(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void takeStandardStreams() {}

std::filesystem::path pathOfName(std::string_view name) { return std::filesystem::path(name); }

std::string nameOfPath(const std::filesystem::path& path) { return path.generic_string(); }

std::string nameAsMgvlReadsIt(std::string_view name) { return std::string(name); }

std::FILE* openToRead(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

// "x": made new, or not at all.
std::FILE* makeNewFile(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wbx"); }
#endif

unsigned usableThreads() {
  unsigned threads = std::max(1U, affinityThreads());
  if (const unsigned quota = cgroupQuotaThreads(); quota > 0) threads = std::min(threads, quota);
  return threads;
}

std::size_t terminalColumns() {
#if defined(__linux__)
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
#elif defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0 && info.dwSize.X > 0) {
    return static_cast<std::size_t>(info.dwSize.X);
  }
#endif
  return 0;
}

void clearLineOnInterrupt(std::string_view clearing) {
#if defined(__linux__)
  clearingLength.store(clearing.size());
  clearingText.store(clearing.data());
  // A signal that the process was started to ignore stays ignored.
  previousInterrupt = std::signal(SIGINT, clearAndEnd);
  if (previousInterrupt == SIG_IGN) std::signal(SIGINT, SIG_IGN);
  previousTermination = std::signal(SIGTERM, clearAndEnd);
  if (previousTermination == SIG_IGN) std::signal(SIGTERM, SIG_IGN);
#elif defined(_WIN32)
  clearingLength.store(clearing.size());
  clearingText.store(clearing.data());
  if (!handlerInstalled) handlerInstalled = SetConsoleCtrlHandler(clearAndEnd, TRUE) != 0;
#else
  (void)clearing;
#endif
}

void leaveInterruptAlone() {
#if defined(__linux__)
  std::signal(SIGINT, previousInterrupt == SIG_ERR ? SIG_DFL : previousInterrupt);
  std::signal(SIGTERM, previousTermination == SIG_ERR ? SIG_DFL : previousTermination);
  clearingText.store(nullptr);
#elif defined(_WIN32)
  if (handlerInstalled) handlerInstalled = SetConsoleCtrlHandler(clearAndEnd, FALSE) == 0;
  clearingText.store(nullptr);
#endif
}

bool standardErrorIsTerminal() {
#if defined(__linux__)
  return ::isatty(STDERR_FILENO) == 1;
#elif defined(_WIN32)
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return false;
#endif
}

}  // namespace mgvl::recover
