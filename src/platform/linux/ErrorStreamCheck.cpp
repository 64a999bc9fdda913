/*
 * Asks the system whether descriptor 2 is a terminal.
 */
#include "platform/linux/ErrorStreamCheck.hpp"

#include <unistd.h>

namespace mgvl::platform::linux_host {

// A closed descriptor yields 0, hence false.
bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace mgvl::platform::linux_host
