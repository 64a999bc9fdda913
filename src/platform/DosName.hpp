#pragma once

// A file name as the old system reads it, parsed once by the run-time's
// name rules: the drive, where the name begins, and the parts between its
// separators, each as typed and by the bytes of it that pick the file. The
// run-time makes it, the old machine's file functions take it, and the
// host is given its folders and its entry; nothing below the run-time
// reads the name's text again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ByteString.hpp"
#include "platform/DosTypes.hpp"

namespace mgvl::platform {

// One part of a name, between two separators: as it was typed, and the
// bytes of it that pick the file by the old system's rules (blanks and dots
// at its end do not count, nor the blanks that fill an old-form name).
struct NamePart {
  ByteString typed;
  ByteString significant;

  // `.`: the folder it stands in.
  bool isHere() const { return typed.size() == 1 && typed[0] == '.'; }
  // `..`: the folder above the one reached.
  bool isParent() const { return typed.size() == 2 && typed[0] == '.' && typed[1] == '.'; }

  friend bool operator==(const NamePart&, const NamePart&) = default;
};

// Where the parts of a name begin.
enum class NameStart : std::uint8_t { Root, CurrentFolder };

// A name whole: the drive; whether a separator after the drive puts it at
// the drive's root or it begins in the drive's current folder; every part
// between the separators in the order typed (`.`, `..` and an empty part
// included: a name that ends in a separator ends in an empty part); and
// each separator as typed, `\` or `/`, the one that begins a name at the
// root first. The program's file name ends in the blank that ended its word
// on the command line: the old system kept that blank on the name and
// counted it, but it is no byte the user typed, so it stands apart. Blanks
// typed at the ends of the name (a host hands over its first argument
// whole) are on the first and the last part as typed, for the host's exact
// entry, but the old system never saw them: its command line dropped
// them, and its rules read the parts without them.
struct DosName {
  Drive drive = 0;
  NameStart start = NameStart::CurrentFolder;
  std::vector<NamePart> parts{NamePart{}};
  ByteString separators;
  bool endingBlank = false;
  std::size_t blanksBefore = 0;  // typed in front of the first part
  std::size_t blanksAfter = 0;   // typed after the last part

  // The last part names the entry, unless it is empty, `.` or `..` as
  // given: then the name is a folder. A last part of nothing but the ending
  // blank is an entry that names nothing.
  bool namesEntry() const {
    const NamePart& last = parts.back();
    return endingBlank || (!last.typed.empty() && !last.isHere() && !last.isParent());
  }

  friend bool operator==(const DosName&, const DosName&) = default;
};

}  // namespace mgvl::platform
