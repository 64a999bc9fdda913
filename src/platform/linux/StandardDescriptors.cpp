#include "platform/linux/StandardDescriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mgvl::platform::linux_host {

namespace {

constexpr int STANDARD_DESCRIPTORS = 3;
constexpr int CANNOT_START = 255;

bool isClosed(int descriptor) { return ::fcntl(descriptor, F_GETFD) < 0 && errno == EBADF; }

}  // namespace

// An open takes the lowest free number, so the closed ones are filled from
// the lowest up; a number that is open already is left alone.
StandardDescriptorGuard::StandardDescriptorGuard() {
  for (int descriptor = 0; descriptor < STANDARD_DESCRIPTORS; ++descriptor) {
    if (!isClosed(descriptor)) continue;
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened != descriptor) ::_exit(CANNOT_START);
  }
}

}  // namespace mgvl::platform::linux_host
