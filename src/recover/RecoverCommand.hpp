#pragma once

// mgvl-recover: finds the pens of a scrambled file from the file itself and
// from what is known of its original, and prints the mgvl command that
// restores it. It only ever reads the file.

#include <ostream>
#include <span>
#include <string_view>

namespace mgvl::recover {

// Exit statuses.
inline constexpr int EXIT_PENS_FOUND = 0;
inline constexpr int EXIT_NOTHING_FITS = 1;
inline constexpr int EXIT_BAD_COMMAND_LINE = 2;
inline constexpr int EXIT_CANNOT_SEARCH = 3;
inline constexpr int EXIT_FILE_UNREADABLE = 4;
inline constexpr int EXIT_REPORT_UNWRITTEN = 5;
inline constexpr int EXIT_NOT_SURE = 6;

struct RecoverStreams {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
};

// The arguments after the program's name; returns the exit status.
int runRecoverCommand(std::span<const std::string_view> arguments, RecoverStreams streams);

}  // namespace mgvl::recover
