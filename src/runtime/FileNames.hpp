#pragma once

// File name preparation: the name the user typed is checked and becomes
// the name the operating system is given when a file is opened. The
// four-letter device names with a colon are recognised and left alone
// (they cannot be opened); every other name gets its drive, and its
// canonical full name is built (its path from the root, its `.` and `..`
// folded away), by which bad names are refused with a run-time error.
//
// A part of a name is never cut to the old system's 8.3 form, and may hold
// any dots: on a modern disk a longer name is another file, not a spelling
// of a shorter one, so it goes to the file functions whole.

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/ByteString.hpp"

namespace mgvl {

struct Runtime;

enum class NameKind { ReservedDevice, OrdinaryName };

// The devices that a name of four letters and a colon stands for.
inline constexpr std::array<std::string_view, 9> DEVICE_NAMES{
    "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};

// Bytes that may not stand in a name, besides every byte below 32. The blank
// is an ordinary name byte.
inline constexpr std::array<Byte, 11> INVALID_NAME_BYTES{'"', '+', ',', ':', ';', '<',
                                                         '=', '>', '[', ']', '|'};

// The longest full name the operating system's open can take.
inline constexpr std::size_t MAX_CANONICAL_NAME = 129;

// The longest current directory the old system ever kept. A host working
// directory can be far deeper; the length test counts it as no longer than
// this, so that relative names still work in a deep folder.
inline constexpr std::size_t MAX_CURRENT_DIRECTORY = 64;

// Bytes that make a name part a pattern rather than one file.
inline constexpr std::array<Byte, 2> WILD_BYTES{'*', '?'};

struct PreparedName {
  ByteString canonicalName;  // drive, colon, path from the root, capitals; no NUL byte
  // The drive letter, its colon and the rest of the name as typed, `.` and
  // `..` included: what the file functions are given. The system finds a
  // relative name in the current folder as it keeps it and takes `..` from
  // the folder reached, and a host whose names tell case apart finds the
  // file the user named.
  ByteString typedName;
  bool wildMark = false;  // the last part holds `*` or `?`
};

// The name as typed, at least one byte long.
NameKind classifyFileName(ByteView name);

// The name as typed, an ordinary name. Raises "Bad file name" or "Device
// unavailable" at the caller's call site.
PreparedName prepareFileName(Runtime& runtime, ByteView name);

}  // namespace mgvl
