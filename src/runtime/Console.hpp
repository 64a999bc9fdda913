#pragma once

// Console output: every line of the program's text reaches the user as
// items, byte strings printed with printText (the line stays open) or
// printTextLine (the line ends). The console decides once, at start-up,
// whether standard output is the display or redirected, and sends every
// byte one way or the other for the whole run. Bytes are code page 437 and
// are never translated.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/ByteString.hpp"

namespace mgvl {

struct Runtime;

enum class ConsoleRoute : std::uint8_t { Screen, Redirected };

inline constexpr Byte NORMAL_ATTRIBUTE = 7;  // light grey on black

struct ConsoleState {
  ConsoleRoute route = ConsoleRoute::Screen;
  bool stdoutRedirected = false;
  bool stdinRedirected = false;
  std::uint8_t row = 1;
  // 1 to width, or width + 1 after a glyph in the last column: 256 on a
  // display 255 columns wide, so it is wider than a byte.
  std::uint16_t column = 1;
  std::uint8_t redirectedColumn = 1;  // wraps from 255 to 0
  std::uint8_t width = 80;
  std::uint8_t screenRows = 25;
  std::uint8_t windowTop = 1;
  std::uint8_t windowBottom = 24;
  Byte attribute = NORMAL_ATTRIBUTE;
  std::uint16_t savedCursorShape = 0;
  bool screenTouched = false;
  // The start-up cursor stood on the last row: the window scrolls once at
  // the first operation on the display.
  bool scrollOnFirstTouch = false;
};

// The two halves of setting up the console, which the start-up runs at two
// different points: first the display is read, later the redirection of
// standard output and input is tested. Reading the display gives false when
// it cannot be read.
bool initConsoleDisplay(Runtime& runtime);
void initConsoleRedirection(Runtime& runtime);

void clearScreen(Runtime& runtime);
void printText(Runtime& runtime, ByteView item);
void printTextLine(Runtime& runtime, ByteView item);
void endLine(Runtime& runtime);

// Bytes that both routes simply show, each a glyph on the display and a
// byte written as it is on redirected output: checked once where they are
// made, so that printing them again and again asks nothing more of each
// byte (a pass of a large file prints millions). A view: the bytes stay
// where they were.
class PlainGlyphs {
 public:
  // The glyphs, or nothing when one of them is a control byte on either
  // route.
  static std::optional<PlainGlyphs> of(ByteView glyphs);

  PlainGlyphs subspan(std::size_t offset, std::size_t count) const {
    return PlainGlyphs(glyphs_.subspan(offset, count));
  }
  ByteView bytes() const { return glyphs_; }

 private:
  explicit PlainGlyphs(ByteView glyphs) : glyphs_(glyphs) {}
  ByteView glyphs_;
};

// Prints each byte as an item of its own, exactly as printText does one
// byte at a time, but in one step: the fit rule is applied to every item,
// and the bytes go to the display or to standard output together. Bytes
// that are control bytes on either route take the plain road.
void printGlyphItems(Runtime& runtime, ByteView glyphs);
void printGlyphItems(Runtime& runtime, PlainGlyphs glyphs);
void restoreConsole(Runtime& runtime);

}  // namespace mgvl
