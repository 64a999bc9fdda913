#pragma once

// The process side of the old machine on Linux: the command tail made from
// the arguments, the environment, output to standard output, the key wait
// on the controlling terminal, the break keys, the divide error and the
// signals that end the program.

#include <csignal>

#include "platform/Platform.hpp"
#include "platform/linux/LinuxHostConsole.hpp"
#include "platform/linux/StandardStreams.hpp"
#include "platform/machine/MachineDisplay.hpp"

namespace mgvl::platform::linux_host {

class LinuxProcess final : public DosProcess {
 public:
  // Takes the command tail from the arguments, then blanks them in the
  // process's memory: the pens are secrets, and other users' process
  // listings should not show them.
  LinuxProcess(int argc, char** argv, StandardStreams& streams, LinuxHostConsole& console,
               machine::MachineDisplay& display);
  ~LinuxProcess() override;
  LinuxProcess(const LinuxProcess&) = delete;
  LinuxProcess& operator=(const LinuxProcess&) = delete;

  DosVersion getVersion() override;
  ByteString commandTail() override { return tail_; }
  std::vector<ByteString> environment() override;
  void directConsoleOutput(Byte byte) override;
  void flushAndReadKey() override;
  bool getExtendedBreakChecking() override { return breakChecking_; }
  void setExtendedBreakChecking(bool on) override;
  void takeOverDivideError(ByteView report) override;
  void giveBackDivideError() override;
  void pauseBriefly() override;
  void holdEndRequests() override;
  void releaseEndRequests() override;
  void terminate(std::uint8_t exitCode) override;

 private:
  StandardStreams& streams_;
  LinuxHostConsole& console_;
  machine::MachineDisplay& display_;
  ByteString tail_;
  bool breakChecking_ = true;
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
};

}  // namespace mgvl::platform::linux_host
