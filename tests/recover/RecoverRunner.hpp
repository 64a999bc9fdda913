#pragma once

// Runs the real programs for the tests of mgvl-recover: mgvl to scramble a
// file, mgvl-recover to find its pens, with both output streams kept.

#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRunner.hpp"

namespace mgvl::testing {

struct RecoverRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// mgvl-recover with the arguments, in the folder; unprivileged runs it as
// the user nobody, for whom a read-only file stays read-only.
// limits is shell code run first (ulimit -v 100000, say).
RecoverRun runRecover(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                      bool unprivileged = false, const std::string& limits = "");

// The commands "mgvl FILE PEN..." that a report gives, as argument lists
// without the program name.
std::vector<std::vector<std::string>> restoreCommands(const std::string& report);

}  // namespace mgvl::testing
