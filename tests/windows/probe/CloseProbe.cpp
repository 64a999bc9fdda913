// A small Windows program that starts a program with its output into a
// pipe and closes its console window at a chosen moment, for a test on the
// Linux side under wine:
//
//   mgvl_windows_close_probe DELAY PROGRAM [ARGUMENT...]
//
// DELAY microseconds after the program's start the close is sent as
// Windows delivers it: a thread started in the program at the console's
// control routine with CTRL_CLOSE_EVENT. A negative DELAY sends nothing.
// Prints one line: the program's exit code, when its first alpha (the
// start of the passes) and its end came, in microseconds from its start
// (-1 for an alpha that never came), and whether the close was sent or
// came too late, after the program's end:
//
//   exit 0 alpha 2100 end 9800 close sent

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr unsigned char ALPHA = 0xE0;  // code page 437's alpha

long long now() {
  static const long long frequency = [] {
    LARGE_INTEGER value{};
    ::QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER value{};
  ::QueryPerformanceCounter(&value);
  return value.QuadPart * 1000000 / frequency;
}

// What Windows does when the window is closed: a new thread in the process
// at the control routine, which calls the process's handlers.
bool sendClose(HANDLE process) {
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  if (routine == nullptr) return false;
  const HANDLE thread = ::CreateRemoteThread(process, nullptr, 0, routine,
                                             reinterpret_cast<void*>(CTRL_CLOSE_EVENT), 0, nullptr);
  if (thread == nullptr) return false;
  ::CloseHandle(thread);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: mgvl_windows_close_probe DELAY PROGRAM [ARGUMENT...]\n", stderr);
    return 100;
  }
  const long long delay = std::atoll(argv[1]);
  std::string commandLine = argv[2];
  for (int i = 3; i < argc; ++i) commandLine += std::string(" ") + argv[i];

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (::CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) return 101;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION child{};
  if (::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &child) == 0) {
    std::fprintf(stderr, "cannot start %s: %lu\n", commandLine.c_str(), ::GetLastError());
    return 102;
  }
  ::CloseHandle(writeEnd);
  ::CloseHandle(nothing);

  const long long start = now();
  // Nothing to send, sent, or too late: the program had ended.
  enum class Close { None, Sent, Late };
  std::atomic<Close> close{Close::None};
  std::atomic<bool> failed{false};
  // The close is sent from a thread of its own, so that the output is read
  // on meanwhile and the program never waits on a full pipe.
  std::thread closer;
  if (delay >= 0) {
    closer = std::thread([&] {
      while (now() - start < delay) {
      }
      if (sendClose(child.hProcess)) {
        close = Close::Sent;
      } else if (::WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0) {
        close = Close::Late;
      } else {
        failed = true;
      }
    });
  }
  long long alpha = -1;
  char buffer[4096];
  DWORD count = 0;
  while (::ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) {
    const long long at = now() - start;
    for (DWORD i = 0; i < count && alpha < 0; ++i) {
      if (static_cast<unsigned char>(buffer[i]) == ALPHA) alpha = at;
    }
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  const long long end = now() - start;
  if (closer.joinable()) closer.join();
  DWORD exitCode = 0;
  ::GetExitCodeProcess(child.hProcess, &exitCode);
  ::CloseHandle(child.hProcess);
  ::CloseHandle(child.hThread);
  ::CloseHandle(readEnd);
  if (failed.load()) {
    std::fprintf(stderr, "the close could not be sent: %lu\n", ::GetLastError());
    return 103;
  }
  static constexpr const char* CLOSES[] = {"none", "sent", "late"};
  std::printf("exit %lu alpha %lld end %lld close %s\n", exitCode, alpha, end,
              CLOSES[static_cast<int>(close.load())]);
  return 0;
}
