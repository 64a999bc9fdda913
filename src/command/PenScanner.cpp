#include "command/PenScanner.hpp"

#include "command/ByteText.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

constexpr Byte CARRIAGE_RETURN = 13;
constexpr Byte NUL = 0;

Byte toCapital(Byte byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

}  // namespace

ByteString readCommandText(Runtime& runtime) {
  const ByteString tail = runtime.platform.process.commandTail();
  ByteString text;
  for (Byte byte : trimLeadingBlanks(tail)) {
    if (byte == CARRIAGE_RETURN || byte == NUL) break;
    text.push_back(toCapital(byte));
  }
  return trimLeadingBlanks(trimTrailingBlanks(text));
}

FileNameSplit splitFileName(ByteView commandText) {
  const std::size_t blank = findBlank(commandText);
  if (blank <= 1) return FileNameSplit{};
  FileNameSplit split{true, leftPart(commandText, blank),
                      rightPart(commandText, commandText.size() - blank)};
  split.penText.push_back(BLANK);
  return split;
}

}  // namespace mgvl
