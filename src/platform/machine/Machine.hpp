#pragma once

// The whole old machine over a host, put together once for every host:
// the display, the standard streams, the file functions and the process
// functions, each over the host's calls.

#include "platform/Platform.hpp"
#include "platform/host/Host.hpp"
#include "platform/machine/MachineDisplay.hpp"
#include "platform/machine/MachineFiles.hpp"
#include "platform/machine/MachineProcess.hpp"
#include "platform/machine/StandardStreams.hpp"

namespace mgvl::platform::machine {

class Machine {
 public:
  // Takes the command tail from the host at once (see MachineProcess).
  explicit Machine(host::Host host);
  // What is gathered for standard output is written.
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Platform& platform() { return platform_; }

  // The parts, for a test that looks at one.
  MachineDisplay& display() { return display_; }
  StandardStreams& streams() { return streams_; }
  MachineFiles& files() { return files_; }
  MachineProcess& process() { return process_; }

 private:
  MachineDisplay display_;
  EndRequests endRequests_;
  StandardStreams streams_;
  MachineFiles files_;
  MachineProcess process_;
  Platform platform_;
};

}  // namespace mgvl::platform::machine
