#pragma once

// Names written as text in a test, read by the run-time's own name rules
// into the value the file functions take ("C:\WORK\A", "C:notes.txt "): a
// drive letter and a colon first, a blank at the end the one that ended
// the program's file name.

#include <string_view>

#include "platform/DosName.hpp"
#include "platform/host/Host.hpp"
#include "platform/machine/DosNames.hpp"
#include "platform/machine/EntryRule.hpp"
#include "runtime/FileNames.hpp"

namespace mgvl::testing {

inline platform::DosName dosNameOf(ByteView name) {
  return readFileName(name, platform::DRIVE_C).name;
}

inline platform::DosName dosNameOf(std::string_view name) { return dosNameOf(bytesOf(name)); }

inline platform::host::PathName hostPathNameOf(ByteView name) {
  return platform::machine::hostPathOf(dosNameOf(name));
}

inline platform::host::PathName hostPathNameOf(std::string_view name) {
  return hostPathNameOf(bytesOf(name));
}

}  // namespace mgvl::testing
