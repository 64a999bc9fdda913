#pragma once

// The old system's rules for the names it is given, apart from any host's
// directories: which names are its own devices, and how the parts of a
// name read by the run-time reach a host.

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

// The name as the host is given it: the folders on the way, `.` gone and
// `..` kept for the host to take from the folder it reached, and the entry
// at the end; a last part `.` or `..` names a folder, as a separator after
// it would. The name was read once, by the run-time; this only sorts its
// parts.
host::PathName hostPathOf(const DosName& name);

}  // namespace mgvl::platform::machine
