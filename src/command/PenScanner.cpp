#include "command/PenScanner.hpp"

#include <algorithm>

#include "command/AskedPens.hpp"
#include "command/ByteText.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/NumberReader.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

constexpr Byte NUL = 0;

// The blank at the position (from 1) ends the file name, which keeps it.
FileNameSplit splitAtBlank(ByteView commandText, std::size_t blank) {
  if (blank <= 1) return FileNameSplit{};
  FileNameSplit split{true, leftPart(commandText, blank),
                      rightPart(commandText, commandText.size() - blank)};
  split.penText.push_back(BLANK);
  return split;
}

}  // namespace

// The text is cut out of the tail in place, and the tail then wiped, so
// that no other copy of the pens is left behind. Pens asked for are in the
// tail by then, where the command line would have had them.
CommandText takeCommandText(Runtime& runtime) {
  platform::CommandTail tail = runtime.platform.process.takeCommandTail();
  addAskedPens(runtime, tail);
  const ByteView bytes(tail.bytes);
  const auto end =
      std::ranges::find_if(bytes, [](Byte byte) { return byte == platform::COMMAND_TAIL_END || byte == NUL; });
  // A first argument the host told apart begins the tail, whole: its
  // blanks are the name's own. Otherwise the blanks in front of the first
  // word are skipped, as the old system skipped them.
  const auto first = tail.firstArgumentLength
                         ? bytes.begin()
                         : std::find_if(bytes.begin(), end, [](Byte byte) { return byte != BLANK; });
  const auto wholeArgument =
      first + static_cast<std::ptrdiff_t>(
                  std::min<std::size_t>(tail.firstArgumentLength.value_or(0),
                                        static_cast<std::size_t>(end - first)));
  auto last = end;
  while (last != wholeArgument && *(last - 1) == BLANK) --last;
  CommandText command{ByteString(first, last), tail.firstArgumentLength};
  wipe(tail.bytes);
  return command;
}

ByteString capitalsOf(ByteView text) {
  ByteString capitals(text.begin(), text.end());
  for (Byte& byte : capitals) byte = toCapital(byte);
  return capitals;
}

// Capitals change no byte's place, so the name stands where it stands in
// the command text.
ByteString typedFileName(ByteView typedText, const FileNameSplit& split) {
  return leftPart(typedText, split.fileName.size());
}

ByteString shownFileName(ByteView fileName) {
  const auto first = std::ranges::find_if(fileName, [](Byte byte) { return byte != BLANK; });
  auto last = fileName.end();
  while (last != first && *(last - 1) == BLANK) --last;
  ByteString shown(first, last);
  shown.push_back(BLANK);
  return shown;
}

FileNameSplit splitFileName(ByteView commandText) {
  return splitAtBlank(commandText, findBlank(commandText));
}

// The blank that follows the argument in the command text (its own, or the
// one that joined it to the next) ends the file name, as the first blank
// does for a name without one inside. An argument with nothing after it,
// or one the command text does not hold whole (it stops at a carriage
// return), leaves no pens: no file name.
FileNameSplit splitFileName(ByteView commandText, std::optional<std::size_t> firstArgumentLength) {
  if (!firstArgumentLength) return splitFileName(commandText);
  const std::size_t length = *firstArgumentLength;
  if (length >= commandText.size() || commandText[length] != BLANK) return FileNameSplit{};
  return splitAtBlank(commandText, length + 1);
}

ByteString typedPenText(ByteView typedText, const FileNameSplit& split) {
  ByteString penText = rightPart(typedText, split.penText.size() - 1);
  penText.push_back(BLANK);
  return penText;
}

// The pen word is one word and the single blank after it. The pen text
// always ends in a blank; should it not, its last word is taken whole.
// Blanks left after the last word make one more word, of nothing.
std::vector<ByteString> penWords(ByteView penTextGiven) {
  ByteString penText(penTextGiven.begin(), penTextGiven.end());
  std::vector<ByteString> words;
  while (words.size() <= MAX_PENS) {
    penText = trimLeadingBlanks(penText);
    const std::size_t blank = findBlank(penText);
    const std::size_t wordLength = blank == 0 ? penText.size() : blank;
    words.push_back(leftPart(penText, wordLength));
    if (penText.size() == wordLength) break;
    penText = rightPart(penText, penText.size() - wordLength);
  }
  wipe(penText);
  return words;
}

// The pen words are taken one at a time, left to right; each is converted
// and tested before the next is looked at, and the count is checked before
// a word is read, so an eleventh word is never read whatever it holds.
PenScanResult scanPens(ByteView penText) {
  std::vector<ByteString> words = penWords(penText);
  PenScanResult result{PenScanKind::Accepted, {}, 0.0f};
  for (const ByteString& word : words) {
    if (result.pens.size() == MAX_PENS) {
      result = PenScanResult{PenScanKind::TooManyPens, {}, 0.0f};
      break;
    }
    const Pen pen = roundToSingle(readNumber(word));
    if (!(pen > 0.0f)) {
      result = PenScanResult{PenScanKind::IllegalPen, {}, pen};
      break;
    }
    result.pens.push_back(pen);
  }
  for (ByteString& word : words) wipe(word);
  return result;
}

// A word the reader takes whole is a pen, whatever file has its name; a
// word it takes only in part is looked for as the program's file name.
std::optional<ByteString> fileNamedAsPen(Runtime& runtime, ByteView typedPenText) {
  std::vector<ByteString> words = penWords(typedPenText);
  if (words.size() > MAX_PENS) words.pop_back();
  std::optional<ByteString> named;
  for (const ByteString& word : words) {
    const ByteString typed = trimTrailingBlanks(word);
    if (numberLength(typed) < typed.size() && namesAFile(runtime, typed)) {
      named = typed;
      break;
    }
  }
  for (ByteString& word : words) wipe(word);
  return named;
}

}  // namespace mgvl
