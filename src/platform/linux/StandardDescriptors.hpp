#pragma once

// The first thing the program does on Linux: descriptors 0, 1 and 2 are
// the standard streams, and one that the caller left closed is opened on
// /dev/null. Otherwise the next open would get its number, and the
// console's bytes, written to "standard output", would land in the user's
// file.

namespace mgvl::platform::linux_host {

class StandardDescriptorGuard {
 public:
  // Where even /dev/null cannot be opened the process ends at once with
  // code 255, before it has touched anything.
  StandardDescriptorGuard();
};

}  // namespace mgvl::platform::linux_host
