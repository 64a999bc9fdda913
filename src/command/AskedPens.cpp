#include "command/AskedPens.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "command/ByteText.hpp"
#include "command/Texts.hpp"
#include "runtime/Runtime.hpp"
#include "runtime/Termination.hpp"

namespace mgvl {

namespace {

constexpr Byte LINE_FEED = 10;
constexpr Byte NUL = 0;

// Far longer than any ten pens; a line that long is no line of pens (a
// file with no line end, a device that never ends).
constexpr std::size_t LONGEST_PENS_LINE = 4096;

[[noreturn]] void nothingDone(Runtime& runtime, std::string_view why) {
  runtime.platform.process.tellAtConsole(bytesOf(why));
  endProgram(ExitCode::Refused);
}

// One line of standard input, a byte at a time, so that nothing after the
// line is taken from whoever shares the input. The end of the input, or a
// failure to read, ends the line.
ByteString readPensLine(Runtime& runtime) {
  ByteString line;
  line.reserve(LONGEST_PENS_LINE);
  for (;;) {
    Byte byte = 0;
    const auto read =
        runtime.platform.files.readFile(platform::STANDARD_INPUT, MutableByteView(&byte, 1));
    if (!read.ok() || read.value == 0 || byte == LINE_FEED) return line;
    if (line.size() == LONGEST_PENS_LINE) {
      wipe(line);
      nothingDone(runtime, PENS_LINE_TOO_LONG_TEXT);
    }
    line.push_back(byte);
  }
}

// Typed twice, so that a slip of the finger, which no echo shows, cannot
// rewrite the file with a pen nobody knows.
ByteString typePensTwice(Runtime& runtime) {
  platform::DosProcess& process = runtime.platform.process;
  std::optional<ByteString> first = process.askWithoutEcho(bytesOf(PENS_PROMPT));
  if (!first) endProgram(ExitCode::Refused);
  std::optional<ByteString> again = process.askWithoutEcho(bytesOf(AGAIN_PROMPT));
  const bool same = again && *again == *first;
  if (again) wipe(*again);
  if (!same) {
    wipe(*first);
    if (again) nothingDone(runtime, PENS_DIFFER_TEXT);
    endProgram(ExitCode::Refused);
  }
  return std::move(*first);
}

bool namesSomething(ByteView tail) {
  const auto end =
      std::ranges::find_if(tail, [](Byte byte) { return byte == platform::COMMAND_TAIL_END || byte == NUL; });
  return std::any_of(tail.begin(), end, [](Byte byte) { return byte != BLANK; });
}

}  // namespace

// Without a file name nothing is asked: the run gives its usage lines
// whatever pens would follow.
void addAskedPens(Runtime& runtime, platform::CommandTail& tail) {
  if (!tail.asksForPens || !namesSomething(tail.bytes)) return;
  ByteString line = runtime.console.stdinRedirected ? readPensLine(runtime) : typePensTwice(runtime);
  // The tail ends in its end byte; the pens go before it, after a
  // blank, as they would stand on the command line. One allocation, so no
  // copy of them stays behind.
  ByteString joined;
  joined.reserve(tail.bytes.size() + 1 + line.size());
  joined.assign(tail.bytes.begin(), tail.bytes.end() - (tail.bytes.empty() ? 0 : 1));
  joined.push_back(BLANK);
  append(joined, line);
  joined.push_back(platform::COMMAND_TAIL_END);
  wipe(line);
  wipe(tail.bytes);
  tail.bytes = std::move(joined);
}

}  // namespace mgvl
