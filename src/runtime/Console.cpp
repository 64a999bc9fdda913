#include "runtime/Console.hpp"

#include <algorithm>

#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

using platform::DEVICE_CONSOLE_INPUT;
using platform::DEVICE_CONSOLE_OUTPUT;
using platform::DEVICE_IS_CHARACTER_DEVICE;

constexpr Byte BELL = 7;
constexpr Byte TAB = 9;
constexpr Byte LINE_FEED = 10;
constexpr Byte VERTICAL_TAB = 11;
constexpr Byte FORM_FEED = 12;
constexpr Byte CARRIAGE_RETURN = 13;
constexpr Byte CURSOR_RIGHT = 28;
constexpr Byte CURSOR_LEFT = 29;
constexpr Byte CURSOR_UP = 30;
constexpr Byte CURSOR_DOWN = 31;

constexpr std::size_t MAX_FITTING_ITEM = 255;

// A handle is redirected unless it is a character device that is the
// console's input or output.
bool isRedirected(Runtime& runtime, platform::Handle handle) {
  const auto information = runtime.platform.files.getDeviceInformation(handle);
  if (!information.ok()) return true;
  const std::uint16_t word = information.value;
  if ((word & DEVICE_IS_CHARACTER_DEVICE) == 0) return true;
  return (word & (DEVICE_CONSOLE_INPUT | DEVICE_CONSOLE_OUTPUT)) == 0;
}

// --- The display ------------------------------------------------------------

// The console's own row and column, as the display's cursor shows them:
// never beyond the last column, even in the pending-wrap state.
void placeDisplayCursor(Runtime& runtime) {
  const ConsoleState& console = runtime.console;
  runtime.platform.display.setCursorPosition(
      console.row, static_cast<std::uint8_t>(std::min<unsigned>(console.column, console.width)));
}

void scrollWindow(Runtime& runtime) {
  ConsoleState& console = runtime.console;
  runtime.platform.display.scrollUp(console.windowTop, console.windowBottom, console.attribute);
}

// The first operation on the display hides its cursor for the rest of the
// run, and makes room when the start-up cursor stood on the last row.
void touchScreen(Runtime& runtime) {
  ConsoleState& console = runtime.console;
  if (console.screenTouched) return;
  console.screenTouched = true;
  runtime.platform.display.setCursorShape(platform::HIDDEN_CURSOR_SHAPE);
  if (console.scrollOnFirstTouch) scrollWindow(runtime);
}

bool insideWindow(const ConsoleState& console) {
  return console.row >= console.windowTop && console.row <= console.windowBottom;
}

void nextLine(Runtime& runtime) {
  ConsoleState& console = runtime.console;
  console.column = 1;
  if (console.row >= console.windowBottom) {
    // From the bottom of the window, or from the last row outside it, the
    // window scrolls and the cursor stays on (or comes back to) its bottom.
    console.row = console.windowBottom;
    scrollWindow(runtime);
  } else {
    ++console.row;
  }
}

void putGlyph(Runtime& runtime, Byte glyph) {
  ConsoleState& console = runtime.console;
  if (console.column == console.width + 1) nextLine(runtime);
  runtime.platform.display.putGlyph(console.row, static_cast<std::uint8_t>(console.column), glyph,
                                    console.attribute);
  ++console.column;
}

void blankDisplay(Runtime& runtime) {
  ConsoleState& console = runtime.console;
  platform::Display& display = runtime.platform.display;
  display.blankRows(console.windowTop, console.windowBottom, console.attribute);
  display.blankRows(console.screenRows, console.screenRows, console.attribute);
  console.row = console.windowTop;
  console.column = 1;
}

void cursorRight(ConsoleState& console) {
  if (console.column < console.width) {
    ++console.column;
  } else if (insideWindow(console) && console.row != console.windowBottom) {
    ++console.row;
    console.column = 1;
  }
}

void cursorLeft(ConsoleState& console) {
  if (console.column > 1) {
    console.column = static_cast<std::uint16_t>(std::min<unsigned>(console.column - 1u, console.width));
  } else if (insideWindow(console) && console.row != console.windowTop) {
    --console.row;
    console.column = console.width;
  }
}

void writeScreenByte(Runtime& runtime, Byte byte) {
  ConsoleState& console = runtime.console;
  switch (byte) {
    case BELL:
      runtime.platform.process.directConsoleOutput(BELL);
      break;
    case TAB:
      do {
        putGlyph(runtime, ' ');
      } while ((console.column - 1) % 8 != 0);
      break;
    case LINE_FEED:
    case CARRIAGE_RETURN:
      nextLine(runtime);
      break;
    case VERTICAL_TAB:
      console.row = console.windowTop;
      console.column = 1;
      break;
    case FORM_FEED:
      blankDisplay(runtime);
      break;
    case CURSOR_RIGHT:
      cursorRight(console);
      break;
    case CURSOR_LEFT:
      cursorLeft(console);
      break;
    case CURSOR_UP:
      if (insideWindow(console) && console.row != console.windowTop) --console.row;
      break;
    case CURSOR_DOWN:
      if (insideWindow(console) && console.row != console.windowBottom) ++console.row;
      break;
    default:
      putGlyph(runtime, byte);
  }
}

// An item that fits in the rest of the row and holds no byte below 32 goes
// onto the display in one step; the result is the same as byte by byte.
bool fitsInRowAsGlyphs(const ConsoleState& console, ByteView item) {
  if (console.column + item.size() - 1 > console.width) return false;
  return std::none_of(item.begin(), item.end(), [](Byte byte) { return byte < 32; });
}

void writeToScreen(Runtime& runtime, ByteView item) {
  if (item.empty()) return;
  touchScreen(runtime);
  ConsoleState& console = runtime.console;
  if (fitsInRowAsGlyphs(console, item)) {
    runtime.platform.display.putGlyphs(console.row, static_cast<std::uint8_t>(console.column),
                                       item, console.attribute);
    console.column = static_cast<std::uint16_t>(console.column + item.size());
  } else {
    for (Byte byte : item) writeScreenByte(runtime, byte);
  }
  placeDisplayCursor(runtime);
}

// --- Redirected standard output -----------------------------------------------

// What one byte of an item becomes on redirected output, and the column
// counted afterwards (8-bit arithmetic, so it wraps from 255 to 0).
void encodeRedirectedByte(std::uint8_t& column, Byte byte, ByteString& out) {
  switch (byte) {
    case 0:
      return;
    case TAB:
      out.push_back(TAB);
      column = static_cast<std::uint8_t>(8 * (column / 8 + 1) + 1);
      return;
    case LINE_FEED:
    case CARRIAGE_RETURN:
      out.push_back(CARRIAGE_RETURN);
      out.push_back(LINE_FEED);
      column = 1;
      return;
    case VERTICAL_TAB:
    case FORM_FEED:
      out.push_back(byte);
      column = 1;
      return;
    default:
      out.push_back(byte);
      column = static_cast<std::uint8_t>(column + 1);
  }
}

// The bytes of an item go out in one write: whether it fails or falls short
// is not examined, as with a write per byte.
void writeRedirected(Runtime& runtime, ByteView item) {
  ByteString out;
  out.reserve(item.size() + 2);
  for (Byte byte : item) encodeRedirectedByte(runtime.console.redirectedColumn, byte, out);
  if (!out.empty()) runtime.platform.files.writeFile(platform::STANDARD_OUTPUT, out);
}

void writeItemBytes(Runtime& runtime, ByteView item) {
  if (runtime.console.route == ConsoleRoute::Screen) {
    writeToScreen(runtime, item);
  } else {
    writeRedirected(runtime, item);
  }
}

// The fit rule, on raw byte counts: an item that does not fit in the rest
// of the line starts a new one, unless the line is still empty. The column
// is the route's own.
bool needsLineEndBefore(const ConsoleState& console, int column, std::size_t length) {
  const int used = column - 1;
  const bool fits = length <= MAX_FITTING_ITEM && used <= console.width &&
                    static_cast<int>(length) <= console.width - used;
  return !fits && column > 1;
}

void applyFitRule(Runtime& runtime, std::size_t length) {
  const ConsoleState& console = runtime.console;
  const int column = console.route == ConsoleRoute::Screen ? console.column
                                                           : console.redirectedColumn;
  if (needsLineEndBefore(console, column, length)) endLine(runtime);
}

// A byte that both routes simply show: a glyph on the display that is no
// control byte, and on redirected output a byte written as it is.
bool isPlainGlyph(Byte byte) {
  switch (byte) {
    case 0:
    case BELL:
    case TAB:
    case LINE_FEED:
    case VERTICAL_TAB:
    case FORM_FEED:
    case CARRIAGE_RETURN:
    case CURSOR_RIGHT:
    case CURSOR_LEFT:
    case CURSOR_UP:
    case CURSOR_DOWN:
      return false;
    default:
      return true;
  }
}

// How many one-byte items in a row, from the column on, the fit rule lets
// onto the line before one of them needs a line end: the rest of the row,
// or, from a column past it on a line that is still empty (the column
// wrapped), the whole width and that one column more.
std::size_t glyphsThatFit(const ConsoleState& console, int column) {
  return static_cast<std::size_t>(std::max(console.width - column + 1, 1));
}

// Each glyph is an item of one byte under the fit rule; the glyphs that fit
// in the rest of a row go onto it in one step.
void printGlyphItemsOnScreen(Runtime& runtime, ByteView glyphs) {
  touchScreen(runtime);
  ConsoleState& console = runtime.console;
  while (!glyphs.empty()) {
    if (needsLineEndBefore(console, console.column, 1)) nextLine(runtime);
    const std::size_t room = glyphsThatFit(console, console.column);
    const ByteView run = glyphs.first(std::min(room, glyphs.size()));
    runtime.platform.display.putGlyphs(console.row, static_cast<std::uint8_t>(console.column),
                                       run, console.attribute);
    console.column = static_cast<std::uint16_t>(console.column + run.size());
    glyphs = glyphs.subspan(run.size());
  }
  placeDisplayCursor(runtime);
}

// The same by the row on redirected output: where a glyph would start a
// new line, the line end goes out as one item would give it; the glyphs
// that fit in the rest of the row go out together, each counted in the
// column as one byte written as it is.
void printGlyphItemsRedirected(Runtime& runtime, ByteView glyphs) {
  ConsoleState& console = runtime.console;
  ByteString out;
  out.reserve(glyphs.size() + glyphs.size() / 40 + 2);
  while (!glyphs.empty()) {
    if (needsLineEndBefore(console, console.redirectedColumn, 1)) {
      encodeRedirectedByte(console.redirectedColumn, CARRIAGE_RETURN, out);
    }
    std::size_t count = std::min(glyphsThatFit(console, console.redirectedColumn), glyphs.size());
    // A row is short and the compiler knows it: it would copy the row by
    // a string move, whose start costs more than the copy (ten pens over
    // 256 MiB print 65,000 rows, 0.7 ms that way). The count hidden from
    // it, the copy is the library's.
    asm("" : "+r"(count));
    const ByteView run = glyphs.first(count);
    out.insert(out.end(), run.begin(), run.end());
    console.redirectedColumn =
        static_cast<decltype(console.redirectedColumn)>(console.redirectedColumn + run.size());
    glyphs = glyphs.subspan(run.size());
  }
  runtime.platform.files.writeFile(platform::STANDARD_OUTPUT, out);
}

}  // namespace

std::optional<PlainGlyphs> PlainGlyphs::of(ByteView glyphs) {
  if (!std::ranges::all_of(glyphs, isPlainGlyph)) return std::nullopt;
  return PlainGlyphs(glyphs);
}

void printGlyphItems(Runtime& runtime, ByteView glyphs) {
  if (const std::optional<PlainGlyphs> plain = PlainGlyphs::of(glyphs)) {
    printGlyphItems(runtime, *plain);
    return;
  }
  for (const Byte& glyph : glyphs) printText(runtime, ByteView(&glyph, 1));
}

void printGlyphItems(Runtime& runtime, PlainGlyphs glyphs) {
  if (glyphs.bytes().empty()) return;
  if (runtime.console.route == ConsoleRoute::Screen) {
    printGlyphItemsOnScreen(runtime, glyphs.bytes());
  } else {
    printGlyphItemsRedirected(runtime, glyphs.bytes());
  }
}

bool initConsoleDisplay(Runtime& runtime) {
  const auto mode = runtime.platform.display.readDisplayMode();
  if (!mode) return false;
  ConsoleState& console = runtime.console;
  console.width = mode->columns;
  console.screenRows = mode->rows;
  console.windowTop = 1;
  console.windowBottom = static_cast<std::uint8_t>(mode->rows - 1);
  console.savedCursorShape = mode->cursorShape;
  console.row = mode->cursorRow;
  console.column = mode->cursorColumn;
  if (console.row == console.screenRows) {
    console.row = console.windowBottom;
    console.scrollOnFirstTouch = true;
  }
  return true;
}

void initConsoleRedirection(Runtime& runtime) {
  ConsoleState& console = runtime.console;
  console.stdoutRedirected = isRedirected(runtime, platform::STANDARD_OUTPUT);
  console.stdinRedirected = isRedirected(runtime, platform::STANDARD_INPUT);
  console.route = console.stdoutRedirected ? ConsoleRoute::Redirected : ConsoleRoute::Screen;
}

void clearScreen(Runtime& runtime) {
  touchScreen(runtime);
  blankDisplay(runtime);
  placeDisplayCursor(runtime);
}

void printText(Runtime& runtime, ByteView item) {
  applyFitRule(runtime, item.size());
  writeItemBytes(runtime, item);
}

void printTextLine(Runtime& runtime, ByteView item) {
  printText(runtime, item);
  endLine(runtime);
}

void endLine(Runtime& runtime) {
  const Byte carriageReturn = CARRIAGE_RETURN;
  writeItemBytes(runtime, ByteView(&carriageReturn, 1));
}

void restoreConsole(Runtime& runtime) {
  placeDisplayCursor(runtime);
  runtime.platform.display.setCursorShape(runtime.console.savedCursorShape);
}

}  // namespace mgvl
