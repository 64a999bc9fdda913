#pragma once

// The process on Linux: the command tail made from the arguments, the
// environment, the break keys (the interrupt and quit signals), the
// signals that end the program, the divide error (SIGFPE), and Ctrl-Z
// and the other signals that stop a program at a terminal.

#include <csignal>

#include "platform/host/Host.hpp"

namespace mgvl::platform::linux_host {

class LinuxHostProcess final : public host::HostProcess {
 public:
  // The terminal, if there is one, is reset when a signal ends the
  // program.
  LinuxHostProcess(int argc, char** argv, int terminal);
  ~LinuxHostProcess() override;
  LinuxHostProcess(const LinuxHostProcess&) = delete;
  LinuxHostProcess& operator=(const LinuxHostProcess&) = delete;

  host::CommandTail takeCommandTail() override;
  std::vector<ByteString> environment() override;
  void setBreakKeys(bool on) override;
  void holdEndRequests() override;
  void releaseEndRequests() override;
  bool endRequested() override;
  [[noreturn]] void endProcess(std::uint8_t exitCode) override;
  void setLastWords(host::LastWords* words) override;
  void catchDivideError(host::LastWords* words, std::uint8_t exitCode) override;
  void pause(unsigned milliseconds) override;
  void preferLargePages(std::span<Byte> memory) override;

 private:
  int argc_ = 0;
  char** argv_ = nullptr;
  bool tailTaken_ = false;
  bool breakKeysOn_ = true;
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
};

}  // namespace mgvl::platform::linux_host
