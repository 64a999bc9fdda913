#pragma once

// Whether standard error is a terminal, for a progress bar that only a
// person watching should see.

namespace mgvl::platform::linux_host {

bool standardErrorIsTerminal();

}  // namespace mgvl::platform::linux_host
