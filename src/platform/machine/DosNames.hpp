#pragma once

// The old system's rules for the names it is given, apart from any host's
// directories: how a name breaks into its drive and parts, which names are
// its own devices, and which bytes of a name part pick the file.

#include <optional>

#include "platform/ByteString.hpp"
#include "platform/host/Host.hpp"

namespace mgvl::platform::machine {

// The old system's own devices, found by name in every folder.
enum class DosDevice : std::uint8_t { Console, Null };

// CON is the console; NUL, AUX, PRN, CLOCK$, COM1 to COM4 and LPT1 to LPT3
// behave like the null device. The part of the name before its first dot
// decides, without its trailing blanks and in any case.
std::optional<DosDevice> dosDeviceNamed(ByteView lastPart);

// The bytes of a name part that pick the file. Blanks and dots at its end
// are dropped, as the old system dropped them. A part in the old system's
// form (a name of at most 8 bytes, and at most one dot, not first, before an
// extension of at most 3) is read as the old system read its blank-filled
// fields: the blanks at the end of the name go too ("A  .TX" is A.TX). Any
// other part is a host name as typed. `.` and `..` stay what they are.
ByteString significantName(ByteView part);

// A name as the file functions are given it, a drive letter and a colon
// first ("C:..\Work\notes.txt ", "c:\tmp/A  .TX"), parsed once: its drive,
// whether it begins at the root (a separator after the colon) or in the
// drive's current folder, and its parts between the separators, each as
// typed and by its significant bytes. A `.` is the folder it stands in and
// goes; `..` stays, for the host to take from the folder it reached; a
// last part `.` or `..` names a folder, as a separator after it would.
// The entry's blanks at its end are where its word ended on the command
// line, never part of a name typed: its typed form is without them.
host::PathName parsePathName(ByteView name);

}  // namespace mgvl::platform::machine
