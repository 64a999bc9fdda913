#include "runtime/Console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/Runtime.hpp"
#include "support/TestMachine.hpp"

namespace mgvl {
namespace {

using platform::host::StreamKind;
using testing::HostSetup;
using testing::TestMachine;
using testing::withOutputRedirected;

// A host whose terminal has the size.
HostSetup withTerminal(unsigned columns, unsigned rows, bool outputRedirected = false) {
  HostSetup setup = outputRedirected ? withOutputRedirected() : HostSetup{};
  setup.terminal = platform::host::TerminalSize{columns, rows};
  return setup;
}

ByteString repeated(Byte byte, std::size_t count) { return ByteString(count, byte); }

// Standard output on the console; RedirectedConsoleTest: to a file.
class ConsoleTest : public ::testing::Test {
 protected:
  explicit ConsoleTest(HostSetup setup = {}) : machine(setup) {}

  void start() {
    ASSERT_TRUE(initConsoleDisplay(runtime));
    initConsoleRedirection(runtime);
    clearScreen(runtime);
  }
  void startOnScreen() { start(); }
  void startRedirected() { start(); }

  std::string output() { return machine.redirectedText(); }
  Byte cell(int row, int column) const {
    return machine.screen.glyphAt(static_cast<unsigned>(row), static_cast<unsigned>(column));
  }

  TestMachine machine;
  Runtime runtime{machine.platform};
};

class RedirectedConsoleTest : public ConsoleTest {
 protected:
  RedirectedConsoleTest() : ConsoleTest(withOutputRedirected()) {}
};

TEST_F(ConsoleTest, RouteFollowsTheDeviceOfStandardOutput) {
  const struct {
    StreamKind output;
    StreamKind input;
    ConsoleRoute route;
    bool stdinRedirected;
  } cases[] = {
      {StreamKind::Console, StreamKind::Console, ConsoleRoute::Screen, false},
      {StreamKind::File, StreamKind::Console, ConsoleRoute::Redirected, false},
      {StreamKind::NullDevice, StreamKind::Console, ConsoleRoute::Redirected, false},
      {StreamKind::BackgroundTerminal, StreamKind::BackgroundTerminal, ConsoleRoute::Redirected,
       true},
      {StreamKind::Console, StreamKind::File, ConsoleRoute::Screen, true},
      {StreamKind::Console, StreamKind::NullDevice, ConsoleRoute::Screen, true},
  };
  for (const auto& c : cases) {
    HostSetup setup;
    setup.output = c.output;
    setup.input = c.input;
    TestMachine machine(setup);
    Runtime runtime{machine.platform};
    initConsoleRedirection(runtime);
    EXPECT_EQ(runtime.console.route, c.route);
    EXPECT_EQ(runtime.console.stdinRedirected, c.stdinRedirected);
  }
}

TEST_F(ConsoleTest, LineOfExactlyTheWidthLeavesNoBlankRowOnScreen) {
  startOnScreen();
  printTextLine(runtime, repeated('A', 80));
  printText(runtime, bytesOf("X"));
  EXPECT_EQ(machine.screen.rowText(1), std::string(80, 'A'));
  EXPECT_EQ(machine.screen.rowText(2), "X");
}

TEST_F(RedirectedConsoleTest, LineOfExactlyTheWidthEndsDirectlyWhenRedirected) {
  startRedirected();
  printTextLine(runtime, repeated('A', 80));
  printText(runtime, bytesOf("X"));
  EXPECT_EQ(output(), std::string(80, 'A') + "\r\nX");
}

TEST_F(ConsoleTest, ItemAfterAFullLineStartsTheNextLine) {
  startOnScreen();
  printText(runtime, repeated('A', 80));
  printText(runtime, bytesOf("Y"));
  EXPECT_EQ(cell(2, 1), 'Y');
  EXPECT_EQ(machine.screen.rowText(1), std::string(80, 'A'));

  TestMachine redirected(withOutputRedirected());
  Runtime other{redirected.platform};
  initConsoleRedirection(other);
  printText(other, repeated('A', 80));
  printText(other, bytesOf("Y"));
  EXPECT_EQ(redirected.redirectedText(), std::string(80, 'A') + "\r\nY");
}

TEST_F(ConsoleTest, FitRuleOnRedirectedOutput) {
  const struct {
    std::size_t first;   // an item printed from column 1
    std::size_t second;  // the item whose fit is decided
    bool lineEndBetween;
  } cases[] = {
      {0, 100, false},    // longer than the width, but the line is empty
      {0, 300, false},    // 256 bytes or more from column 1: written whole
      {10, 70, false},    // just fits
      {10, 71, true},     // one too many
      {10, 256, true},    // 256 bytes never fit
      {100, 1, true},     // the column is already beyond the width
      {79, 1, false},
      {80, 0, false},     // an empty item fits a full line
      {81, 0, true},      // but not one past the width
  };
  for (const auto& c : cases) {
    TestMachine machine(withOutputRedirected());
    Runtime runtime{machine.platform};
    initConsoleRedirection(runtime);
    printText(runtime, repeated('a', c.first));
    printText(runtime, repeated('b', c.second));
    const std::string expected = std::string(c.first, 'a') + (c.lineEndBetween ? "\r\n" : "") +
                                 std::string(c.second, 'b');
    EXPECT_EQ(machine.redirectedText(), expected)
        << "after " << c.first << " bytes, an item of " << c.second;
  }
}

TEST_F(ConsoleTest, LongItemContinuesOnTheNextRowOfTheScreen) {
  startOnScreen();
  printText(runtime, repeated('L', 100));
  EXPECT_EQ(machine.screen.rowText(1), std::string(80, 'L'));
  EXPECT_EQ(machine.screen.rowText(2), std::string(20, 'L'));
  EXPECT_EQ(runtime.console.column, 21);
}

TEST_F(ConsoleTest, ItemOf256BytesStartsANewLineUnlessAtColumnOne) {
  startOnScreen();
  printText(runtime, bytesOf("ab"));
  printText(runtime, repeated('Z', 256));
  EXPECT_EQ(machine.screen.rowText(1), "ab");
  EXPECT_EQ(cell(2, 1), 'Z');
  EXPECT_EQ(runtime.console.row, 5);
  EXPECT_EQ(runtime.console.column, 17);
}

TEST_F(ConsoleTest, GlyphBytesOnScreenAndRedirected) {
  // Arrows, alpha, omega and byte 0 are glyphs on the display; on
  // redirected output every byte but 0 goes out unchanged.
  const ByteString marks = {224, 24, 25, 18, 0, 234, 234};
  startOnScreen();
  printText(runtime, marks);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(cell(1, 1 + int(i)), marks[i]);
    EXPECT_EQ(machine.screen.attributeAt(1, static_cast<std::uint8_t>(1 + i)), NORMAL_ATTRIBUTE);
  }
  EXPECT_EQ(runtime.console.row, 1);
  EXPECT_EQ(runtime.console.column, 8);

  TestMachine redirected(withOutputRedirected());
  Runtime other{redirected.platform};
  initConsoleRedirection(other);
  printText(other, marks);
  EXPECT_EQ(redirected.redirectedBytes(), (ByteString{224, 24, 25, 18, 234, 234}));
  EXPECT_EQ(other.console.redirectedColumn, 7);
}

TEST_F(ConsoleTest, ControlBytesOnTheScreen) {
  const struct {
    const char* name;
    ByteString item;
    std::uint8_t row;
    std::uint8_t column;
  } cases[] = {
      {"line feed", {'a', 10, 'b'}, 2, 2},
      {"carriage return", {'a', 13, 'b'}, 2, 2},
      {"tab to the next stop", {'a', 9}, 1, 9},
      {"tab at a stop writes eight blanks", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 9}, 1, 17},
      {"vertical tab homes the cursor", {10, 10, 'a', 11}, 1, 1},
      {"form feed clears and homes", {10, 'a', 12}, 1, 1},
      {"cursor right", {'a', 28}, 1, 3},
      {"cursor left", {'a', 'b', 29}, 1, 2},
      {"cursor left from column 1 goes up a row", {10, 29}, 1, 80},
      {"cursor left at the window top stays", {29}, 1, 1},
      {"cursor up", {10, 10, 30}, 2, 1},
      {"cursor up at the window top stays", {30}, 1, 1},
      {"cursor down", {31}, 2, 1},
  };
  for (const auto& c : cases) {
    TestMachine machine;
    Runtime runtime{machine.platform};
    initConsoleDisplay(runtime);
    initConsoleRedirection(runtime);
    clearScreen(runtime);
    printText(runtime, c.item);
    EXPECT_EQ(runtime.console.row, c.row) << c.name;
    EXPECT_EQ(runtime.console.column, c.column) << c.name;
    EXPECT_EQ(machine.screen.cursorRow(), c.row) << c.name;
  }
}

TEST_F(ConsoleTest, FormFeedBlanksTheDisplay) {
  startOnScreen();
  printText(runtime, bytesOf("text"));
  printText(runtime, ByteString{12});
  EXPECT_EQ(machine.screen.rowText(1), "");
}

TEST_F(ConsoleTest, BellGoesThroughTheDirectConsoleOutput) {
  startOnScreen();
  printText(runtime, ByteString{'a', 7, 'b'});
  EXPECT_EQ(machine.screen.bells(), 1);
  EXPECT_EQ(machine.screen.rowText(1), "ab");
}

TEST_F(ConsoleTest, RedirectedControlBytes) {
  const struct {
    ByteString item;
    const char* written;
    std::uint8_t column;
  } cases[] = {
      {{'a', 10}, "a\r\n", 1},
      {{'a', 13, 'b'}, "a\r\nb", 2},
      {{'a', 9}, "a\t", 9},
      {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 9}, "abcdefg\t", 17},
      {{'a', 12}, "a\f", 1},
      {{'a', 11}, "a\v", 1},
      {{7, 8, 28, 29, 30, 31}, "\a\b\x1c\x1d\x1e\x1f", 7},
  };
  for (const auto& c : cases) {
    TestMachine machine(withOutputRedirected());
    Runtime runtime{machine.platform};
    initConsoleRedirection(runtime);
    printText(runtime, c.item);
    EXPECT_EQ(machine.redirectedText(), c.written);
    EXPECT_EQ(runtime.console.redirectedColumn, c.column);
  }
}

// The machine gathers redirected output and writes it in pieces; a piece
// the stream refuses is lost.
TEST_F(RedirectedConsoleTest, FailedRedirectedWritesAreLostAndPrintingGoesOn) {
  startRedirected();
  printText(runtime, bytesOf("lost"));
  output();  // written
  machine.console.refuseWrites = true;
  printText(runtime, repeated('x', 70));
  output();  // refused
  machine.console.refuseWrites = false;
  // The lost bytes still counted: 74 columns were used, so 10 bytes do not
  // fit and a line end comes first.
  printText(runtime, repeated('y', 10));
  EXPECT_EQ(output(), "lost\r\n" + std::string(10, 'y'));
}

TEST_F(RedirectedConsoleTest, RedirectedColumnWrapsFrom255ToZero) {
  startRedirected();
  printText(runtime, repeated('x', 255));
  EXPECT_EQ(runtime.console.redirectedColumn, 0);
  // Column 0 counts as the start of a line that needs no line end.
  printText(runtime, repeated('y', 90));
  EXPECT_EQ(output(), std::string(255, 'x') + std::string(90, 'y'));
}

TEST_F(ConsoleTest, NextLineAtTheWindowBottomScrollsAndKeepsTheLastRow) {
  startOnScreen();
  machine.platform.display.putGlyph(25, 1, 'K', 7);
  for (int line = 1; line <= 24; ++line) printTextLine(runtime, bytesOf(std::to_string(line)));
  EXPECT_EQ(machine.screen.rowText(1), "2");
  EXPECT_EQ(machine.screen.rowText(23), "24");
  EXPECT_EQ(machine.screen.rowText(24), "");
  EXPECT_EQ(machine.screen.rowText(25), "K");
  EXPECT_EQ(runtime.console.row, 24);
  EXPECT_EQ(runtime.console.column, 1);
}

TEST_F(RedirectedConsoleTest, ClearScreenRedirectedBlanksTheDisplayAndWritesNothing) {
  machine.screen.fill('#');
  startRedirected();
  printText(runtime, bytesOf("abc"));
  clearScreen(runtime);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(machine.screen.rowText(row), "") << row;
  EXPECT_EQ(output(), "abc");
  EXPECT_EQ(runtime.console.redirectedColumn, 4);
}

TEST_F(ConsoleTest, CursorHiddenFromTheFirstTouchAndRestoredAtTheEnd) {
  machine.platform.display.setCursorShape(0x0D0E);
  startOnScreen();
  EXPECT_EQ(machine.screen.cursorShape(), platform::HIDDEN_CURSOR_SHAPE);
  printText(runtime, repeated('a', 80));
  restoreConsole(runtime);
  EXPECT_EQ(machine.screen.cursorShape(), 0x0D0E);
  EXPECT_EQ(machine.screen.cursorRow(), 1);
  EXPECT_EQ(machine.screen.cursorColumn(), 80);  // never beyond the last column
}

TEST_F(ConsoleTest, StartUpCursorOnTheLastRowScrollsOnceAtTheFirstTouch) {
  machine.platform.display.putGlyph(2, 1, 'S', 7);
  machine.reportingDisplay.cursorRow = 25;
  initConsoleDisplay(runtime);
  initConsoleRedirection(runtime);
  EXPECT_EQ(runtime.console.row, 24);
  printText(runtime, bytesOf("x"));
  EXPECT_EQ(machine.screen.rowText(1), "S");
  EXPECT_EQ(machine.screen.rowText(24), "x");
}

TEST_F(ConsoleTest, DisplayOfAnotherSize) {
  TestMachine wide(withTerminal(132, 50));
  Runtime other{wide.platform};
  initConsoleDisplay(other);
  initConsoleRedirection(other);
  EXPECT_EQ(other.console.width, 132);
  EXPECT_EQ(other.console.windowBottom, 49);
  clearScreen(other);
  printTextLine(other, repeated('w', 132));
  printText(other, bytesOf("n"));
  EXPECT_EQ(wide.screen.glyphAt(2, 1), 'n');
}

// Windows of every size, from one cell to far beyond what the display's
// mode can state: a window larger than 255 is a display of 255. At each
// size a row filled to its last column leaves the cursor in the pending-wrap
// state (width + 1, which is 256 at width 255), the next glyph starts the
// next row, and lines scroll at the window's bottom, above the last row.
TEST(ConsoleSizes, EveryDisplaySizeWrapsAndScrollsByTheRules) {
  const struct {
    unsigned columns, rows;   // the window asked for
    unsigned width, height;   // the display it gives
  } cases[] = {
      {1, 1, 1, 2},       {1, 2, 1, 2},       {80, 2, 80, 2},       {254, 254, 254, 254},
      {255, 255, 255, 255}, {256, 256, 255, 255}, {1000, 1000, 255, 255}, {255, 3, 255, 3},
  };
  for (const auto& c : cases) {
    const auto where = ::testing::Message() << c.columns << " x " << c.rows;
    TestMachine machine(withTerminal(c.columns, c.rows));
    Runtime runtime{machine.platform};
    ASSERT_TRUE(initConsoleDisplay(runtime)) << where;
    initConsoleRedirection(runtime);
    ASSERT_EQ(runtime.console.width, c.width) << where;
    ASSERT_EQ(runtime.console.windowBottom, c.height - 1) << where;
    clearScreen(runtime);
    machine.platform.display.putGlyph(static_cast<std::uint8_t>(c.height), 1, 'K', 7);

    // A full row, then one glyph: it lands in column 1 of the next row,
    // which on a window of one row means the window scrolled.
    printText(runtime, repeated('A', c.width));
    EXPECT_EQ(runtime.console.column, c.width + 1) << where;
    EXPECT_EQ(runtime.console.row, 1) << where;
    EXPECT_EQ(machine.screen.cursorColumn(), c.width) << where;
    printText(runtime, bytesOf("B"));
    const unsigned secondRow = std::min(2u, c.height - 1);
    EXPECT_EQ(runtime.console.row, secondRow) << where;
    EXPECT_EQ(runtime.console.column, 2) << where;
    EXPECT_EQ(machine.screen.rowText(static_cast<std::uint8_t>(secondRow)), "B") << where;
    if (secondRow == 2) {
      EXPECT_EQ(machine.screen.rowText(1), std::string(c.width, 'A')) << where;
    }

    // As many lines as the window holds and one more: the first scrolled
    // out, the last on the window's bottom row, the last row untouched.
    endLine(runtime);
    const unsigned lines = c.height;
    for (unsigned line = 1; line <= lines; ++line) {
      printTextLine(runtime, bytesOf(std::to_string(line % 10)));
    }
    const auto bottom = static_cast<std::uint8_t>(c.height - 1);
    EXPECT_EQ(runtime.console.row, bottom) << where;
    EXPECT_EQ(machine.screen.rowText(bottom), "") << where;
    if (bottom > 1) {
      EXPECT_EQ(machine.screen.rowText(static_cast<std::uint8_t>(bottom - 1)),
                std::to_string(lines % 10))
          << where;
    }
    EXPECT_EQ(machine.screen.rowText(static_cast<std::uint8_t>(c.height)), "K") << where;
  }
}

// On redirected output the column is counted in a byte, as it always was:
// at width 254 a line of one-byte items breaks after 254 of them; at width
// 255 the count goes 255, 0, 1, ... and every item fits, so none breaks.
TEST(ConsoleSizes, RedirectedLineOfOneByteItemsAtTheWidestDisplays) {
  const struct {
    unsigned columns;
    std::string expected;
  } cases[] = {
      {254, std::string(254, 'g') + "\r\n" + std::string(254, 'g') + "\r\n" + std::string(92, 'g')},
      {255, std::string(600, 'g')},
      {1000, std::string(600, 'g')},
  };
  for (const auto& c : cases) {
    TestMachine machine(withTerminal(c.columns, 25, true));
    Runtime runtime{machine.platform};
    ASSERT_TRUE(initConsoleDisplay(runtime));
    initConsoleRedirection(runtime);
    for (int item = 0; item < 600; ++item) printText(runtime, bytesOf("g"));
    EXPECT_EQ(machine.redirectedText(), c.expected) << c.columns;
  }
}

// The one-step printing of many one-byte items against printText one byte
// at a time: the same display, the same bytes, the same columns.
TEST(PrintGlyphItems, EqualsPrintingEachByteAsAnItem) {
  const struct {
    std::size_t before;  // bytes of an item printed first
    std::size_t glyphs;
    ByteString pattern;
  } cases[] = {
      {0, 1, {24}},
      {0, 80, {24, 25}},
      {37, 43, {24, 25}},
      {37, 44, {24, 25}},
      {79, 300, {24, 25, 18}},
      {80, 5, {24}},
      {200, 100, {25}},   // the line already runs past the width
      {250, 700, {24}},   // the redirected column wraps from 255 to 0
      {3, 50, {24, 10, 25}},  // a control byte takes the plain road
      {3, 7, {24, 25, 24, 25, 24, 25, 13}},  // so does one at the very end
  };
  for (bool redirected : {false, true}) {
    for (const auto& c : cases) {
      ByteString glyphs;
      for (std::size_t i = 0; i < c.glyphs; ++i) glyphs.push_back(c.pattern[i % c.pattern.size()]);
      TestMachine plain(redirected ? withOutputRedirected() : HostSetup{});
      TestMachine batched(redirected ? withOutputRedirected() : HostSetup{});
      Runtime plainRuntime{plain.platform};
      Runtime batchedRuntime{batched.platform};
      for (Runtime* runtime : {&plainRuntime, &batchedRuntime}) {
        initConsoleDisplay(*runtime);
        initConsoleRedirection(*runtime);
        clearScreen(*runtime);
        printText(*runtime, repeated('h', c.before));
      }
      for (const Byte& glyph : glyphs) printText(plainRuntime, ByteView(&glyph, 1));
      printGlyphItems(batchedRuntime, glyphs);

      const auto where = ::testing::Message() << (redirected ? "redirected" : "screen")
                                              << ", after " << c.before << ", " << c.glyphs;
      EXPECT_EQ(batched.redirectedBytes(), plain.redirectedBytes()) << where;
      EXPECT_EQ(batchedRuntime.console.row, plainRuntime.console.row) << where;
      EXPECT_EQ(batchedRuntime.console.column, plainRuntime.console.column) << where;
      EXPECT_EQ(batchedRuntime.console.redirectedColumn, plainRuntime.console.redirectedColumn)
          << where;
      for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(batched.screen.rowText(static_cast<unsigned>(row)),
                  plain.screen.rowText(static_cast<unsigned>(row)))
            << where << ", row " << row;
      }
      EXPECT_EQ(batched.screen.cursorRow(), plain.screen.cursorRow()) << where;
      EXPECT_EQ(batched.screen.cursorColumn(), plain.screen.cursorColumn()) << where;
    }
  }
}

// The same on redirected output at other widths of the display: the rows
// are as wide as the display, and at the widest (255) the column wraps
// before any row is full, so the line never breaks.
TEST(PrintGlyphItems, RedirectedRowsFollowTheWidth) {
  const struct {
    std::uint8_t width;
    std::size_t before;
    std::size_t glyphs;
  } cases[] = {
      {40, 0, 200}, {40, 39, 3}, {40, 41, 100}, {1, 0, 5}, {1, 3, 4},
      {255, 0, 600}, {255, 254, 10}, {255, 255, 300},
  };
  for (const auto& c : cases) {
    TestMachine plain(withTerminal(c.width, 25, true));
    TestMachine batched(withTerminal(c.width, 25, true));
    Runtime plainRuntime{plain.platform};
    Runtime batchedRuntime{batched.platform};
    for (Runtime* runtime : {&plainRuntime, &batchedRuntime}) {
      initConsoleDisplay(*runtime);
      initConsoleRedirection(*runtime);
      printText(*runtime, repeated('h', c.before));
    }
    ByteString glyphs;
    for (std::size_t i = 0; i < c.glyphs; ++i) glyphs.push_back(i % 2 == 0 ? 24 : 25);
    for (const Byte& glyph : glyphs) printText(plainRuntime, ByteView(&glyph, 1));
    printGlyphItems(batchedRuntime, glyphs);

    const auto where = ::testing::Message() << "width " << int(c.width) << ", after " << c.before
                                            << ", " << c.glyphs;
    EXPECT_EQ(batched.redirectedBytes(), plain.redirectedBytes()) << where;
    EXPECT_EQ(batchedRuntime.console.redirectedColumn, plainRuntime.console.redirectedColumn)
        << where;
  }
}

}  // namespace
}  // namespace mgvl
