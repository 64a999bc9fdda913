#include "recover/RecoverHost.hpp"

#include <algorithm>
#include <bit>
#include <atomic>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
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
#endif

}  // namespace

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
