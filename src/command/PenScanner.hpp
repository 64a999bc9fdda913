#pragma once

// The pen list scanner: turns the command tail into the name of the file
// and the list of pens, stopping at the first problem.

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "platform/ByteString.hpp"

namespace mgvl {

struct Runtime;

static_assert(std::numeric_limits<float>::is_iec559, "a pen is an IEEE 754 binary32 value");

// A personal encryption number as stored: a binary32 value, greater than
// zero once accepted. The bit pattern of its negation seeds the keystream.
using Pen = float;

inline constexpr std::size_t MAX_PENS = 10;

// One to MAX_PENS pens in command-line order.
using PenList = std::vector<Pen>;

struct FileNameSplit {
  bool found = false;
  ByteString fileName;  // the first word and the blank that ended it
  ByteString penText;   // the rest, followed by one blank
};

enum class PenScanKind { Accepted, TooManyPens, IllegalPen };

struct PenScanResult {
  PenScanKind kind = PenScanKind::Accepted;
  PenList pens;        // for Accepted
  Pen rejected = 0.0f;  // for IllegalPen
};

// The command line as the program reads it, once.
struct CommandText {
  // The command tail as typed, up to its end (byte 13, or a 0), without
  // blanks at either end, but for those of a first argument that the host
  // told apart, which are the file name's own.
  ByteString typed;
  // Where the host told the arguments apart, the first one's length (see
  // the process's command tail).
  std::optional<std::size_t> firstArgumentLength;
};

// Takes the command tail from the process: the one read of it.
CommandText takeCommandText(Runtime& runtime);
// The command text in capitals, as the scanner reads it.
ByteString capitalsOf(ByteView text);
// The first word of the command text is the file name: up to the first
// blank, as on the old system's command line.
FileNameSplit splitFileName(ByteView commandText);
// Where the host handed over the arguments one by one, the first of them
// that is more than blanks is the file name whole, blanks inside it
// included: the command text begins with it, and the given length (the
// process's firstArgumentLength) ends it. Without one, the first blank.
FileNameSplit splitFileName(ByteView commandText, std::optional<std::size_t> firstArgumentLength);
// The split's file name in the case it was typed: the program shows the
// name in capitals, but a host whose names tell case apart must be given
// the letters the user typed to find the file meant.
ByteString typedFileName(ByteView typedText, const FileNameSplit& split);
// The file name as the progress line shows it: as the old system's command
// line gave it, without the blanks typed at its ends, with the blank that
// ended it.
ByteString shownFileName(ByteView fileName);
// The split's pen text in the case it was typed, as files are looked for.
ByteString typedPenText(ByteView typedText, const FileNameSplit& split);
// The words of the pen text the scanner reads, in order, each with the
// blank after it: at most MAX_PENS, and one more when more follows.
std::vector<ByteString> penWords(ByteView penText);
// A pen word that the number reader cannot take ends the program with the
// reader's run-time error.
PenScanResult scanPens(ByteView penText);
// The first pen word the scanner would read that the number reader takes
// only in part (bytes are left after the number: `2.txt`) and that names a
// file as the program's file name would (a shell's `mgvl *.txt 1234`), as
// typed; nothing when there is none. Nothing is opened.
std::optional<ByteString> fileNamedAsPen(Runtime& runtime, ByteView typedPenText);

}  // namespace mgvl
