#pragma once

// Run-time errors: how a failing service says so. A service raises the
// error by its code where it finds the fault; the error travels, as the one
// exception type below, to the single place in the start-up that reports it
// and ends the program. Nothing catches it on the way.

#include <cstdint>

namespace mgvl {

// The low byte is the message number, the high byte the message group.
using RunTimeErrorCode = std::uint16_t;

inline constexpr RunTimeErrorCode GROUP_ERROR = 0x1000;
inline constexpr RunTimeErrorCode GROUP_PHRASE = 0x8000;
inline constexpr RunTimeErrorCode GROUP_INTERNAL = 0x9000;
inline constexpr RunTimeErrorCode GROUP_NO_LINE = 0x9400;
inline constexpr RunTimeErrorCode GROUP_STARTUP = 0x9800;
inline constexpr RunTimeErrorCode GROUP_FATAL = 0x9A00;

// The errors of the services, group 0x10 (written without the group byte,
// which is taken as 0x10 when it is 0).
inline constexpr RunTimeErrorCode ILLEGAL_FUNCTION_CALL = 5;
inline constexpr RunTimeErrorCode OVERFLOW_ERROR = 6;
inline constexpr RunTimeErrorCode OUT_OF_MEMORY = 7;
inline constexpr RunTimeErrorCode DIVISION_BY_ZERO = 11;
inline constexpr RunTimeErrorCode TYPE_MISMATCH = 13;
inline constexpr RunTimeErrorCode DEVICE_TIMEOUT = 24;
inline constexpr RunTimeErrorCode DEVICE_FAULT = 25;
inline constexpr RunTimeErrorCode OUT_OF_PAPER = 27;
inline constexpr RunTimeErrorCode INTERNAL_ERROR = 51;
inline constexpr RunTimeErrorCode BAD_FILE_NAME_OR_NUMBER = 52;
inline constexpr RunTimeErrorCode FILE_NOT_FOUND = 53;
inline constexpr RunTimeErrorCode BAD_FILE_MODE = 54;
inline constexpr RunTimeErrorCode FILE_ALREADY_OPEN = 55;
inline constexpr RunTimeErrorCode DEVICE_IO_ERROR = 57;
inline constexpr RunTimeErrorCode DISK_FULL = 61;
inline constexpr RunTimeErrorCode BAD_RECORD_NUMBER = 63;
inline constexpr RunTimeErrorCode BAD_FILE_NAME = 64;
inline constexpr RunTimeErrorCode TOO_MANY_FILES = 67;
inline constexpr RunTimeErrorCode DEVICE_UNAVAILABLE = 68;
inline constexpr RunTimeErrorCode PERMISSION_DENIED = 70;
inline constexpr RunTimeErrorCode DISK_NOT_READY = 71;
inline constexpr RunTimeErrorCode DISK_MEDIA_ERROR = 72;
inline constexpr RunTimeErrorCode PATH_FILE_ACCESS_ERROR = 75;
inline constexpr RunTimeErrorCode PATH_NOT_FOUND = 76;
inline constexpr RunTimeErrorCode UNPRINTABLE_ERROR = 255;

// Failures of the start-up, group 0x98, and of the services themselves, 0x90.
inline constexpr RunTimeErrorCode REQUIRES_DOS_2_10 = GROUP_STARTUP | 0;
inline constexpr RunTimeErrorCode RUN_TIME_INITIALIZATION_ERROR = GROUP_STARTUP | 1;
inline constexpr RunTimeErrorCode STARTUP_OUT_OF_MEMORY = GROUP_STARTUP | 2;
inline constexpr RunTimeErrorCode OUT_OF_STACK_SPACE = GROUP_INTERNAL | 7;

// A place in the program's source: a service takes the place it was called
// from as a defaulted argument, CallSite::current(), which the compiler fills
// in at the call.
struct CallSite {
  const char* file = "";
  unsigned line = 0;

  static constexpr CallSite current(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
    return CallSite{file, line};
  }
};

// Where in the program's own code the failing operation was called from,
// shown in a report as four hexadecimal digits, a colon and four more. It
// is worked out from the call site alone, so the same failing call shows
// the same address on every run.
struct CodeAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  friend bool operator==(const CodeAddress&, const CodeAddress&) = default;
};

CodeAddress addressOf(const CallSite& site);

// The exception that carries a raised error to the report.
struct RaisedRunTimeError {
  RunTimeErrorCode code = 0;
  CodeAddress address;
};

[[noreturn]] void raiseRunTimeError(RunTimeErrorCode code, CodeAddress where);

}  // namespace mgvl
