#include "platform/machine/EndRequests.hpp"

namespace mgvl::platform::machine {

void EndRequests::hold(HoldFor what) {
  if (outputs_ + rewrites_ == 0 && !toTheEnd_) process_.holdEndRequests();
  ++holdsFor(what);
}

void EndRequests::release(HoldFor what) {
  int& holds = holdsFor(what);
  if (holds == 0) return;
  --holds;
  if (what == HoldFor::Rewrite && rewrites_ == 0 && process_.endRequested()) toTheEnd_ = true;
  // The host's last release carries out a request that came meanwhile.
  if (outputs_ + rewrites_ == 0 && !toTheEnd_) process_.releaseEndRequests();
}

void EndRequests::releaseRewrites() {
  while (rewrites_ > 0) release(HoldFor::Rewrite);
}

}  // namespace mgvl::platform::machine
