#pragma once

// The machine's one guard of its end against requests from outside (a
// terminating signal, the console's close): while it is held, the host
// keeps them waiting. Holds nest, and the host's own hold is taken once,
// by the first. The one rule for a request that comes while held: it is
// carried out where the last hold is given back, after the last output,
// unless a hold for the rewrite of a file was among them. The program then
// finishes what it was doing (the file closed, its last lines printed), and
// the request is carried out at its end.

#include <cstdint>

#include "platform/host/Host.hpp"

namespace mgvl::platform::machine {

enum class HoldFor : std::uint8_t { Output, Rewrite };

class EndRequests {
 public:
  explicit EndRequests(host::HostProcess& process) : process_(process) {}
  EndRequests(const EndRequests&) = delete;
  EndRequests& operator=(const EndRequests&) = delete;

  void hold(HoldFor what);
  // Gives back a hold of the kind; a release without one is nothing.
  void release(HoldFor what);
  // The program's end: the holds for rewrites still taken are given back;
  // a request that waits is then carried out by the host's end of the
  // process.
  void releaseRewrites();

 private:
  int& holdsFor(HoldFor what) { return what == HoldFor::Rewrite ? rewrites_ : outputs_; }

  host::HostProcess& process_;
  int outputs_ = 0;
  int rewrites_ = 0;
  // A request came while a rewrite was held: the host's hold is kept to
  // the end.
  bool toTheEnd_ = false;
};

// Holds for output while it lives.
class OutputHeld {
 public:
  explicit OutputHeld(EndRequests& requests) : requests_(requests) {
    requests_.hold(HoldFor::Output);
  }
  ~OutputHeld() { requests_.release(HoldFor::Output); }
  OutputHeld(const OutputHeld&) = delete;
  OutputHeld& operator=(const OutputHeld&) = delete;

 private:
  EndRequests& requests_;
};

}  // namespace mgvl::platform::machine
