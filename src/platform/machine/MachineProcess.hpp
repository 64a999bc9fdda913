#pragma once

// The process side of the old machine: the reported version, the command
// tail and the environment the host gives, output to standard output, the
// key wait and the lines typed without echo, the break checking, the divide error, and the requests from
// outside to end the process.

#include <array>

#include "platform/Platform.hpp"
#include "platform/host/Host.hpp"
#include "platform/machine/EndRequests.hpp"
#include "platform/machine/MachineDisplay.hpp"
#include "platform/machine/StandardStreams.hpp"

namespace mgvl::platform::machine {

class MachineProcess final : public DosProcess {
 public:
  // Takes the command tail from the host at once: the host overwrites the
  // command line in the process's memory on the way, since the pens are
  // secrets that other users' process listings should not show.
  MachineProcess(host::HostConsole& console, host::HostProcess& process, EndRequests& endRequests,
                 StandardStreams& streams, MachineDisplay& display);
  ~MachineProcess() override;
  MachineProcess(const MachineProcess&) = delete;
  MachineProcess& operator=(const MachineProcess&) = delete;

  DosVersion getVersion() override;
  CommandTail takeCommandTail() override;
  std::vector<ByteString> environment() override { return process_.environment(); }
  void directConsoleOutput(Byte byte) override;
  void flushAndReadKey() override;
  std::optional<ByteString> askWithoutEcho(ByteView prompt) override;
  void tellAtConsole(ByteView line) override;
  bool getExtendedBreakChecking() override { return breakChecking_; }
  void setExtendedBreakChecking(bool on) override;
  void takeOverDivideError(ByteView report, std::uint8_t exitCode) override;
  void giveBackDivideError() override;
  void pauseBriefly() override;
  void preferLargePages(std::span<Byte> memory) override { process_.preferLargePages(memory); }
  void holdEndRequests() override;
  void releaseEndRequests() override;
  void terminate(std::uint8_t exitCode) override;

 private:
  // The divide error's last words: whatever the program printed, then the
  // report, made before the fault can come, since they are said where
  // nothing may be allocated.
  class DivideErrorWords final : public host::LastWords {
   public:
    explicit DivideErrorWords(StandardStreams& streams) : streams_(streams) {}
    void keep(ByteView report);
    void say() override;

   private:
    StandardStreams& streams_;
    std::array<Byte, 256> report_{};
    std::size_t length_ = 0;
  };

  host::HostConsole& console_;
  host::HostProcess& process_;
  EndRequests& endRequests_;
  StandardStreams& streams_;
  MachineDisplay& display_;
  // Until the program takes it.
  CommandTail tail_;
  DivideErrorWords divideErrorWords_;
  bool breakChecking_ = true;
  bool divideErrorTaken_ = false;
};

}  // namespace mgvl::platform::machine
