#pragma once

// Every fixed text that the encryption command prints, byte for byte.

#include <array>
#include <span>
#include <string_view>

#include "command/HelpTexts.hpp"
#include "platform/ByteString.hpp"

namespace mgvl {

// Build identity, shown only in the banner.
inline constexpr std::string_view CONTROL_CODE = "VL6";
inline constexpr std::string_view MODIFIED_STAMP = "930305";
inline constexpr std::string_view BUILD_STAMP = "930818";
inline constexpr std::string_view CUSTOMER_NAME = "Orrin Traders";

inline constexpr std::string_view BANNER_GREETING = "Magister Vell at your service. Control = ";
inline constexpr std::string_view BANNER_MODIFIED = ", modified ";
inline constexpr std::string_view BANNER_LICENSED = "Licensed to ";
inline constexpr std::string_view BANNER_BUILT = ", built ";

// The old program's usage lines, followed by the system's questions line
// (SystemTexts). The double blanks are part of the texts.
inline constexpr std::array<std::string_view, 9> USAGE_LINES = {
    "You have given me impropper information. Try again.",
    "I will encrypt (or decrypt) and OVERWRITE your original file. Backup accordingly",
    "Note that DOS does not really destroy a deleted file until it is overwritten",
    "Useage;->  MGVL filename.ext pen1 [pen2 [pen3 [etc]]]",
    "where pen1 pen2 etc are one to ten personal encryption numbers each",
    "between  0.000000000000000000000000000000000000000000001401299 (1.401298E-45)",
    "and  340282356234567890123456789012345678901 (3.402823E+38)",
    "Quirks: encrypt and decrypt are exactly the same!  No commas allowed",
    "no embedded spaces allowed in exponential notation.  More info in MGVL.DOX",
};

// Our line before the usage lines when a pen word is the name of a file,
// around the word as typed.
inline constexpr std::string_view FILE_AS_PEN_OPENING = "mgvl takes one file a run: '";
inline constexpr std::string_view FILE_AS_PEN_CLOSING = "' is a file, not a pen.";

// Our notice, before the passes, in three parts with the system's own lines
// between them (SystemTexts).
inline constexpr std::array<std::string_view, 7> NOTICE_OPENING = {
    "Please read before you rely on this program.",
    "",
    "Your file is rewritten in place: each byte is combined with a keystream. It",
    "keeps its length, and it is never copied, renamed or deleted.",
    "The same command with the same pens restores the file. The order in which",
    "the pens are given does not matter, and a pen given twice cancels out.",
    "Keep your pens safe: without every one of them the file cannot be restored.",
};

inline constexpr std::array<std::string_view, 1> NOTICE_BACKUP = {
    "Keep a backup of the file until you have seen that it restores.",
};

inline constexpr std::array<std::string_view, 7> NOTICE_WARNING = {
    "",
    "A plain warning: this scrambling exists so that files of the old program",
    "can still be read and written. It is not strong encryption. Its generator",
    "has only 16,777,216 keystreams, which a modern computer tries in seconds.",
    "Do not rely on it to keep a secret from anyone who wants to read the file.",
    "",
    "Working on your file now.",
};

// The last notice line when the pens cancel each other: the passes run all
// the same, and leave the file as it was.
inline constexpr std::string_view CANCELLING_PENS_LINE =
    "Your pens cancel each other out: the file will not change. Working on it now.";

// The few lines that name the system's own things: where to read more,
// the tool that finds a lost pen, and what can end a run half way; and our
// help, which speaks of the shell's quoting too. The build takes the set
// of the system it is for; the texts around them are written once.
// With them go the system's own forms of our help and version: the word
// its tools answer with their help besides --help and -h, and how the
// lines of a text file end there, for the help and version sent to one.
struct SystemTexts {
  std::string_view questionsLine;                  // the last usage line
  std::span<const std::string_view> lostPenLines;  // none where mgvl-recover would not ship
  std::span<const std::string_view> endingLines;
  std::span<const std::string_view> helpLines;
  std::string_view helpWord;                       // none where the system has no such word
  std::string_view textLineEnd;
};

// mgvl-recover ships on both systems, under the same name.
inline constexpr std::string_view LOST_PEN_LINES[] = {
    "A lost pen can often be found again from the file itself with mgvl-recover.",
};
inline constexpr std::string_view LINUX_ENDING_LINES[] = {
    "Signals wait until the file is done. SIGKILL (kill -9) and a power cut cannot:",
    "each block then holds every pen or none; the same command does not restore it.",
};
inline constexpr SystemTexts LINUX_TEXTS = {
    "Questions and more: man mgvl",
    LOST_PEN_LINES,
    LINUX_ENDING_LINES,
    LINUX_HELP_LINES,
    "",
    "\n",
};

// A closed window is held only as long as Windows waits for the program.
// Two lines, as Linux's: the notice is 18 lines on either system, so that
// with the banner and a long progress line it fits a screen of 25 rows.
inline constexpr std::string_view WINDOWS_ENDING_LINES[] = {
    "A closed window waits a few seconds at most; End task and a power cut cannot:",
    "each block then holds every pen or none; the same command does not restore it.",
};
inline constexpr SystemTexts WINDOWS_TEXTS = {
    "Questions and more: mgvl.txt, next to mgvl.exe",
    LOST_PEN_LINES,
    WINDOWS_ENDING_LINES,
    WINDOWS_HELP_LINES,
    "/?",
    "\r\n",
};

inline constexpr std::string_view PROGRESS_HEAD = "Busy flipping bits in file ";
inline constexpr Byte START_MARK[] = {224};
inline constexpr Byte END_MARK[] = {234, 234};

// Our own, for the pens asked for at the console: the two prompts, and the
// line that says the two typings differ.
inline constexpr std::string_view PENS_PROMPT = "Pens: ";
inline constexpr std::string_view AGAIN_PROMPT = "Again: ";
inline constexpr std::string_view PENS_DIFFER_TEXT = "The pens typed twice differ. Nothing done.";
// A line of pens from standard input longer than any command line.
inline constexpr std::string_view PENS_LINE_TOO_LONG_TEXT = "The line of pens is too long. Nothing done.";

// The two rejections of the pen list.
inline constexpr std::string_view TOO_MANY_PENS_TEXT = "Too many pens. Encryption aborted.";
inline constexpr std::string_view ILLEGAL_PEN_TEXT = "Illegal personal encryption number of ";

}  // namespace mgvl
