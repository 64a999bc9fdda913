#pragma once

// What the old machine's interface and the host's interface both speak of:
// the old system's error codes, a result that is a value or such a code,
// which file a name or a handle reaches, where a move of the file pointer
// counts from, the drives, what separates the parts of a name, and the
// command tail. Both
// interfaces stand on this; neither includes the other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/ByteString.hpp"

namespace mgvl::platform {

// ---------------------------------------------------------------------------
// Results

using DosErrorCode = std::uint16_t;

// The error codes the run-time services tell apart; any other code may occur.
inline constexpr DosErrorCode DOS_FILE_NOT_FOUND = 2;
inline constexpr DosErrorCode DOS_PATH_NOT_FOUND = 3;
inline constexpr DosErrorCode DOS_TOO_MANY_OPEN_FILES = 4;
inline constexpr DosErrorCode DOS_ACCESS_DENIED = 5;
inline constexpr DosErrorCode DOS_INVALID_HANDLE = 6;
inline constexpr DosErrorCode DOS_INVALID_DRIVE = 15;

// Extended error codes (function 59h) that file access tells apart.
inline constexpr DosErrorCode DOS_SHARING_VIOLATION = 32;
inline constexpr DosErrorCode DOS_LOCK_VIOLATION = 33;
inline constexpr DosErrorCode DOS_DISK_FULL = 39;
inline constexpr DosErrorCode DOS_CANNOT_MAKE_DIRECTORY_ENTRY = 82;

// The codes of the critical errors (interrupt 24h), as the handler is
// given them; a host reports them as the extended error codes from 19 on.
inline constexpr std::uint8_t CRITICAL_WRITE_PROTECTED = 0;
inline constexpr std::uint8_t CRITICAL_UNKNOWN_UNIT = 1;
inline constexpr std::uint8_t CRITICAL_NOT_READY = 2;
inline constexpr std::uint8_t CRITICAL_BAD_REQUEST = 3;
inline constexpr std::uint8_t CRITICAL_DATA_ERROR = 4;
inline constexpr std::uint8_t CRITICAL_UNKNOWN_MEDIA = 7;
inline constexpr std::uint8_t CRITICAL_OUT_OF_PAPER = 9;
inline constexpr std::uint8_t CRITICAL_WRITE_FAULT = 10;
inline constexpr std::uint8_t CRITICAL_READ_FAULT = 11;
inline constexpr std::uint8_t CRITICAL_GENERAL_FAILURE = 12;

struct Done {};

// A value, or the error code that the function reported instead. A
// transfer that failed part way holds the count it moved before the
// failure as its value.
template <typename T>
struct DosResult {
  T value{};
  DosErrorCode error = 0;

  static DosResult success(T v) { return DosResult{std::move(v), 0}; }
  static DosResult failure(DosErrorCode code) { return DosResult{T{}, code}; }
  bool ok() const { return error == 0; }
};

// ---------------------------------------------------------------------------
// Files and names

// Where a move of the file pointer (function 42h) counts from.
enum class SeekOrigin : std::uint8_t { Start = 0, Current = 1, End = 2 };

// Which file an open handle reaches, whatever name it was opened under: two
// handles with equal identities reach the same file.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Drives count from 0 for A.
using Drive = std::uint8_t;
// The drive a host's files stand on when the host has no drive letters,
// and the one a file without a drive of its own reports.
inline constexpr Drive DRIVE_C = 2;

// The byte that ends the command tail: a carriage return.
inline constexpr Byte COMMAND_TAIL_END = 13;

// The command line after the program's name, ended by COMMAND_TAIL_END.
struct CommandTail {
  // Ended by COMMAND_TAIL_END.
  ByteString bytes;
  // Where the host hands the program its arguments one by one (Linux), the
  // tail begins with the first that is not empty or blanks only, whole, its
  // blanks at either end included: the file name, whole even when it holds
  // a blank. The later arguments follow it, joined by single blanks; this
  // is its length. Where the host has only the one command line (Windows),
  // the tail begins with a first word in double quotes, held whole without
  // its quotes, and this is its length; nothing where the first word is not
  // quoted.
  std::optional<std::size_t> firstArgumentLength;
  // The command line began with ASK_FOR_PENS_WORD, an argument of its own,
  // which the tail no longer holds: the pens are to be asked for, and the
  // tail is the rest, as if the word had never been typed.
  bool asksForPens = false;
};

// Our own word before the file name: the pens are typed when asked for,
// not on the command line, where the shell's history keeps them.
inline constexpr std::string_view ASK_FOR_PENS_WORD = "--ask";

// A separator between the parts of a name: the backslash, and the slash
// the old system took for one too.
constexpr bool isSeparator(Byte byte) { return byte == '\\' || byte == '/'; }

}  // namespace mgvl::platform
