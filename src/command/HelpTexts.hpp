#pragma once

// What `mgvl --help` prints: our own text, not the old program's, in plain
// ASCII, at most 79 columns and fewer than 24 lines, so that it fits a
// terminal of 80 x 24 without a line wrapped or scrolled away. It names the
// system's own things (the shell's quoting, the manual pages), so each
// system the program is built for has its lines.

#include <string_view>

namespace mgvl {

inline constexpr std::string_view LINUX_HELP_LINES[] = {
    "Usage: mgvl FILE PEN1 [PEN2 ... PEN10]",
    "       mgvl --ask FILE         the pens typed twice unseen, or a line of stdin",
    "       mgvl --help | -h        this help, alone on the command line",
    "       mgvl --version | -V     the version, alone on the command line",
    "Rewrites FILE in place, one pass for every pen; the same command restores it.",
    "It is the Magister Vell MS-DOS utility's scrambling, not strong encryption.",
    "",
    "A pen is a number greater than zero, from 1.401298E-45 to 3.402823E+38:",
    "  decimal        1234  12.5  .25  1E-7  2D3",
    "  hexadecimal    '&H1F'   octal  '&O17'  '&17'   (quote the & for the shell)",
    "  type marks     1234!  1234#  1234%  '1234&'   (% and & want a whole number)",
    "",
    "Exit status:",
    "  0    every pass is done",
    "  1    refused: the usage, too many pens, an illegal pen, --ask's pens unlike",
    "  2    a run-time error was reported (the file may hold the passes before it)",
    "  255  a fatal system error",
    "",
    "Read more: man mgvl. A lost pen can often be found from the file itself with",
    "mgvl-recover (man mgvl-recover).",
};

// For cmd, where ^ quotes the &, and PowerShell, where quotes do; the
// manual is the text file beside the program, as mgvl-recover's is.
inline constexpr std::string_view WINDOWS_HELP_LINES[] = {
    "Usage: mgvl FILE PEN1 [PEN2 ... PEN10]",
    "       mgvl \"FILE WITH BLANKS\" PEN1 [PEN2 ... PEN10]",
    "       mgvl --ask FILE         the pens typed twice unseen, or a line of stdin",
    "       mgvl /? | --help | -h   this help",
    "       mgvl --version | -V     the version",
    "Rewrites FILE in place, one pass for every pen; the same command restores it.",
    "It is the Magister Vell MS-DOS utility's scrambling, not strong encryption.",
    "",
    "A pen is a number greater than zero, from 1.401298E-45 to 3.402823E+38:",
    "  decimal        1234  12.5  .25  1E-7  2D3",
    "  hexadecimal    ^&H1F   octal  ^&O17  ^&17   (in PowerShell '&H1F')",
    "  type marks     1234!  1234#  1234%  1234^&   (% and & want a whole number)",
    "Quote a file name, not a pen. /?, --help and --version count only alone.",
    "",
    "Exit codes:",
    "  0    every pass is done",
    "  1    refused: the usage, too many pens, an illegal pen, --ask's pens unlike",
    "  2    a run-time error was reported (the file may hold the passes before it)",
    "  255  a fatal system error",
    "",
    "Read more: mgvl.txt, next to mgvl.exe. A lost pen can often be found from the",
    "file itself with mgvl-recover (mgvl-recover.txt).",
};

}  // namespace mgvl
