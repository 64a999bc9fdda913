#pragma once

// How a failing Linux call looks to the program: an error code of the old
// system with its extended error, a critical error of the kind the old
// system reported to its critical-error handler, or a disk without room.

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/Platform.hpp"

namespace mgvl::platform::linux_host {

enum class HostFailureKind : std::uint8_t {
  Error,     // an error code and its extended error
  Critical,  // a critical error of the disk
  NoRoom,    // the disk (or the user's quota) is full
};

struct HostFailure {
  HostFailureKind kind = HostFailureKind::Error;
  DosErrorCode code = 0;
  DosErrorCode extended = 0;
  std::uint8_t criticalCode = 0;

  friend bool operator==(const HostFailure&, const HostFailure&) = default;
};

inline constexpr HostFailure dosError(DosErrorCode code, DosErrorCode extended) {
  return HostFailure{HostFailureKind::Error, code, extended, 0};
}

inline constexpr HostFailure criticalError(std::uint8_t criticalCode) {
  return HostFailure{HostFailureKind::Critical, 0, 0, criticalCode};
}

inline constexpr HostFailure NO_ROOM{HostFailureKind::NoRoom, 0, 0, 0};

// The old system's own codes that have no name elsewhere.
inline constexpr DosErrorCode DOS_INVALID_FUNCTION = 1;
inline constexpr DosErrorCode DOS_INVALID_ACCESS_CODE = 12;
inline constexpr DosErrorCode DOS_NOT_ENOUGH_MEMORY = 8;
inline constexpr DosErrorCode DOS_GENERAL_FAILURE = 31;
// A critical error that no handler took is reported as this plus its code.
inline constexpr DosErrorCode DOS_CRITICAL_ERROR_BASE = 19;

// The failure an errno stands for.
HostFailure hostFailureFor(int errorNumber);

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
