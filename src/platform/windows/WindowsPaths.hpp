#pragma once

// How a name of the old machine becomes a Windows path: the drive and its
// current folder as Windows keeps them, `.` and `..` folded away as text
// first, as Windows folds them, and each part of the name found among the
// entries of the folder that the parts before it reached, by the old
// machine's entry rule over this folder's answers, not left to the file
// system's own choice, which on a case-sensitive folder picks one of
// several twins.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/Host.hpp"

namespace mgvl::platform::windows_host {

// The drive a folder is on, as Windows spells the folder ("X:\..." or
// "\\?\X:\..."); nothing for a folder without a drive letter (a network
// folder "\\server\share\...", or one of wine's own "unix\...").
std::optional<host::Drive> driveOfFolder(std::wstring_view folder);

// The drive of the process's current folder; nothing when that folder has
// no drive letter, or Windows cannot say what it is.
std::optional<host::Drive> driveOfCurrentFolder();

// The current folder of a drive as Windows keeps it: "X:\folder".
std::optional<std::wstring> currentPathOf(host::Drive drive);

// The host path a name leads to, each part spelled as its entry is: from
// the drive's root, or from the drive's current folder. A folder on the way
// that is missing, ambiguous, no folder, or holds a wild mark is
// PATH_NOT_FOUND; the same for the entry is FILE_NOT_FOUND. A name that
// begins in the current folder of a process whose current folder has no
// drive letter is PATH_NOT_FOUND on the drive that stands in for it: that
// folder is not the stand-in drive's.
host::Result<std::wstring> hostPathOf(const host::PathName& name, const host::EntryRule& rule);

// "\\?\" in front of a full path lifts the length limit of 260 and turns
// off Windows' own rewriting of names: no device in every folder, no
// blanks or dots dropped, no `/` taken for `\`. The old machine has dealt
// with all of these already, and the parts are joined with `\`.
std::wstring longPathOf(std::wstring_view fullPath);

// The drive that stands in for a current folder without a drive letter.
inline constexpr host::Drive STAND_IN_DRIVE = host::DRIVE_C;

}  // namespace mgvl::platform::windows_host
