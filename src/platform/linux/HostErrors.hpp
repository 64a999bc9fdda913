#pragma once

// How a failing Linux call looks to the old machine: one of the old
// system's error codes, and the host calls' own habit of being interrupted.

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host/Host.hpp"

namespace mgvl::platform::linux_host {

// The code an errno stands for.
host::ErrorCode errorCodeFor(int errorNumber);

// Runs a host call again for as long as a signal interrupts it.
template <typename Call>
auto retryOnInterrupt(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Writes every byte, again after an interruption; false when the host
// refuses. Only write(2) is called, so a signal handler may use it too.
inline bool writeAll(int descriptor, const void* data, std::size_t length) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = retryOnInterrupt([&] { return ::write(descriptor, next, length); });
    if (written < 0) return false;
    next += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace mgvl::platform::linux_host
