#pragma once

// File name preparation: the name the user typed is read by the old
// system's rules, once, into the value the file functions are given (its
// drive, where it begins, its parts as typed and by their significant
// bytes), and its canonical full name is built (its path from the root,
// its `.` and `..` folded away), by which bad names are refused with a
// run-time error. The four-letter device names with a colon are recognised
// and left alone (they cannot be opened).
//
// A part of a name is never cut to the old system's 8.3 form, and may hold
// any dots: on a modern disk a longer name is another file, not a spelling
// of a shorter one, so it goes to the file functions whole.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/ByteString.hpp"
#include "platform/DosName.hpp"

namespace mgvl {

struct Runtime;

enum class NameKind { ReservedDevice, OrdinaryName };

// The devices that a name of four letters and a colon stands for: the
// run-time's own, refused before the operating system is asked. They are
// not the operating system's devices (CON, NUL, AUX and the rest), which
// the system finds by their names in every folder and opens.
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

// A name read by the rules, apart from any disk.
struct NameReading {
  platform::DosName name;
  bool refused = false;   // a byte or a part that no name may hold
  bool wildMark = false;  // the last part holds `*` or `?`
};

struct PreparedName {
  ByteString canonicalName;  // drive, colon, path from the root, capitals; no NUL byte
  // What the file functions are given: the system finds a relative name in
  // the current folder as it keeps it and takes `..` from the folder
  // reached, and a host whose names tell case apart finds the file the
  // user named.
  platform::DosName name;
  bool wildMark = false;  // the last part holds `*` or `?`
};

// The name as typed, at least one byte long.
NameKind classifyFileName(ByteView name);

// The bytes of a name part that pick the file. Blanks and dots at its end
// are dropped, as the old system dropped them. A part in the old system's
// form (a name of at most 8 bytes, and at most one dot, not first, before an
// extension of at most 3) is read as the old system read its blank-filled
// fields: the blanks at the end of the name go too ("A  .TX" is A.TX). Any
// other part is a host name as typed. `.` and `..` stay what they are.
ByteString significantName(ByteView part);

// The program's file name as it holds it: the first argument of the
// command line whole, and the blank that ended it there (a name without
// that blank is read as it stands). The drive is the current drive unless
// the name gives one. Blanks in front of the name were no part of it on
// the old system's command line, which skipped them; on a host where a
// name may begin with a blank they stay on the first part as typed, when
// the name begins in the current folder with a name part.
NameReading readFileName(ByteView name, platform::Drive currentDrive);

// The full name that a name reaches from the current folder given (in the
// old system's form, as getCurrentDirectory gives it; unused for a name
// from the root): drive, colon, the path from the root with `.` and `..`
// folded, the blank that ended the name, in capitals. Nothing when a `..`
// would climb above the root.
std::optional<ByteString> canonicalNameOf(const platform::DosName& name,
                                          ByteView currentFolder);

// The longest the full name gets while the old system builds it from the
// left, byte by byte, with a current folder deeper than the old system
// ever kept counted as no longer than it could have been: every byte
// counts as it is appended, also one that a `.` or `..` then takes away.
std::size_t builtNameLength(const platform::DosName& name, ByteView currentFolder);

// The open takes the name: its full name never passes MAX_CANONICAL_NAME
// bytes as it is built.
bool fitsNameLength(const platform::DosName& name, ByteView currentFolder);

// The name as typed, an ordinary name. Raises "Bad file name" or "Device
// unavailable" at the caller's call site.
PreparedName prepareFileName(Runtime& runtime, ByteView name);
// The same, with nothing instead of the error.
std::optional<PreparedName> preparedFileName(Runtime& runtime, ByteView name);

}  // namespace mgvl
