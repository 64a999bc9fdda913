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

// The command tail as typed, without blanks at either end.
ByteString readTypedCommandText(Runtime& runtime);
// The same in capitals.
ByteString readCommandText(Runtime& runtime);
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
ByteString typedFileName(Runtime& runtime, const FileNameSplit& split);
// A pen word that the number reader cannot take ends the program with the
// reader's run-time error.
PenScanResult scanPens(ByteView penText);

}  // namespace mgvl
