// The old machine's display over a terminal in memory: display memory, the
// teletype rules, what reaches the terminal and when, and the hand-back.

#include "platform/machine/MachineDisplay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FakeHostConsole.hpp"

namespace mgvl::testing {
namespace {

using platform::host::CursorLook;
using platform::host::TerminalSize;
using platform::machine::DisplayCell;
using platform::machine::MachineDisplay;

// A display that the program has started drawing on, as it does by
// blanking it: from here on the teletype writes into display memory.
struct DrawnDisplay {
  explicit DrawnDisplay(TerminalSize size) : console(size), display(console) {
    display.blankRows(1, static_cast<std::uint8_t>(size.rows), 7);
    display.setCursorPosition(1, 1);
  }
  FakeHostConsole console;
  MachineDisplay display;
};

std::string memoryRow(const MachineDisplay& display, unsigned row) {
  std::string text;
  for (unsigned column = 1; column <= display.columns(); ++column) {
    text.push_back(static_cast<char>(display.cellAt(row, column).glyph));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct TeletypeCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> rows;  // all four rows of a 5 x 4 display
  unsigned cursorRow;
  unsigned cursorColumn;
};

class TeletypeTest : public ::testing::TestWithParam<TeletypeCase> {};

TEST_P(TeletypeTest, MemoryCursorAndTerminalFollowTheRules) {
  const TeletypeCase& c = GetParam();
  DrawnDisplay drawn(TerminalSize{5, 4});
  drawn.display.teletype(bytesOf(c.bytes));
  for (unsigned row = 1; row <= 4; ++row) {
    EXPECT_EQ(memoryRow(drawn.display, row), c.rows[row - 1]) << "row " << row;
    // The teletype ends by bringing the terminal up to date.
    EXPECT_EQ(drawn.console.rowText(row), c.rows[row - 1]) << "terminal row " << row;
  }
  EXPECT_EQ(drawn.display.cursorRow(), c.cursorRow);
  EXPECT_EQ(drawn.display.cursorColumn(), c.cursorColumn);
  EXPECT_EQ(drawn.console.cursorRow, c.cursorRow);
  EXPECT_EQ(drawn.console.cursorColumn, c.cursorColumn);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TeletypeTest,
    ::testing::Values(
        TeletypeCase{"ReturnAndLineFeed", "ab\r\ncd", {"ab", "cd", "", ""}, 2, 3},
        TeletypeCase{"LineFeedKeepsTheColumn", "ab\ncd", {"ab", "  cd", "", ""}, 2, 5},
        TeletypeCase{"WrapsAtTheRowsEnd", "abcdefg", {"abcde", "fg", "", ""}, 2, 3},
        TeletypeCase{"FullRowLeavesTheCursorOnTheNext", "abcde", {"abcde", "", "", ""}, 2, 1},
        TeletypeCase{"BackspaceOverwrites", "ab\bX", {"aX", "", "", ""}, 1, 3},
        TeletypeCase{"BackspaceStopsAtColumnOne", "\b\bX", {"X", "", "", ""}, 1, 2},
        // The last row is the teletype's too: a line feed there scrolls the
        // whole display, not only the program's window.
        TeletypeCase{"LineFeedOnTheLastRowScrollsEverything",
                     "1\r\n2\r\n3\r\n4\r\n5", {"2", "3", "4", "5"}, 4, 2},
        TeletypeCase{"WrapOnTheLastRowScrolls", "1\r\n2\r\n3\r\nabcdefg",
                     {"2", "3", "abcde", "fg"}, 4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MachineDisplayTest, TeletypeKeepsTheCellsAttributeAndRingsTheBell) {
  DrawnDisplay drawn(TerminalSize{5, 4});
  drawn.display.blankRows(1, 1, 0x1E);
  drawn.display.teletype(bytesOf("a\ab"));
  EXPECT_EQ(drawn.console.bells, 1);
  EXPECT_EQ(drawn.display.cellAt(1, 1), (DisplayCell{'a', 0x1E}));
  EXPECT_EQ(drawn.display.cellAt(1, 2), (DisplayCell{'b', 0x1E}));
  EXPECT_EQ(drawn.console.rowText(1), "ab");
  EXPECT_EQ(drawn.display.cursorColumn(), 3u);
}

// Before the program draws, the display does not know what the terminal
// shows or where its cursor stands: the output lands at the terminal's own
// cursor, as it is, and display memory is left alone.
TEST(MachineDisplayTest, OutputBeforeAnyDrawingGoesToTheTerminalAsItIs) {
  FakeHostConsole console(TerminalSize{80, 25});
  MachineDisplay display(console);
  const ByteString line = bytesOf("mgvl 1.0.0\b\r\n\a");
  display.teletype(line);
  EXPECT_EQ(console.terminalText, line);
  EXPECT_EQ(console.cellWrites, 0);
  EXPECT_EQ(console.bells, 1);
  EXPECT_EQ(memoryRow(display, 1), "");
  EXPECT_EQ(display.cursorRow(), 1u);
  display.handBack();
  EXPECT_EQ(console.handedBackAt, 0u);  // the prompt comes where the cursor is

  // Once drawn on, the teletype writes display memory.
  display.setCursorPosition(3, 1);
  display.teletype(bytesOf("x"));
  EXPECT_EQ(console.terminalText, line);
  EXPECT_EQ(console.rowText(3), "x");
}

TEST(MachineDisplayTest, PresentSendsOnlyChangedRowsAndTheCursor) {
  DrawnDisplay drawn(TerminalSize{5, 4});
  drawn.display.present();
  const int writes = drawn.console.cellWrites;
  drawn.display.putGlyphs(2, 2, bytesOf("abcdefgh"), 0x70);
  drawn.display.setCursorShape(0x2000);
  drawn.display.present();
  EXPECT_EQ(drawn.console.cellWrites, writes + 1);
  EXPECT_EQ(drawn.console.rowText(2), " abcd");  // cut at the row's end
  EXPECT_EQ(drawn.display.cellAt(2, 3), (DisplayCell{'b', 0x70}));
  EXPECT_FALSE(drawn.console.cursorLook.visible);
  drawn.display.scrollUp(1, 3, 0x07);
  drawn.display.present();
  EXPECT_EQ(drawn.console.rowText(1), " abcd");
  EXPECT_EQ(drawn.console.rowText(2), "");
}

struct HandBackCase {
  const char* name;
  unsigned lastOutputRow;  // 0: nothing written
  unsigned cursorRow;
  unsigned handedBackAt;
};

class HandBackTest : public ::testing::TestWithParam<HandBackCase> {};

TEST_P(HandBackTest, ThePromptGoesAfterTheLastOutput) {
  const HandBackCase& c = GetParam();
  DrawnDisplay drawn(TerminalSize{10, 6});
  if (c.lastOutputRow != 0) drawn.display.putGlyph(static_cast<std::uint8_t>(c.lastOutputRow), 4, 'x', 7);
  drawn.display.setCursorPosition(static_cast<std::uint8_t>(c.cursorRow), 1);
  drawn.display.handBack();
  EXPECT_EQ(drawn.console.handedBackAt, c.handedBackAt);
  // The terminal shows the final state before it is handed back.
  if (c.lastOutputRow != 0) {
    EXPECT_EQ(drawn.console.glyphAt(c.lastOutputRow, 4), 'x');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HandBackTest,
    ::testing::Values(HandBackCase{"OutputBelowTheCursor", 5, 2, 5},
                      HandBackCase{"OutputOnTheCursorsRow", 3, 3, 3},
                      HandBackCase{"OutputAboveTheCursor", 2, 4, 0},
                      HandBackCase{"NothingWritten", 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A blank glyph in the terminal's own colours is nothing to keep on the
// screen; in colour it is.
TEST(MachineDisplayTest, BlankGlyphsInColourCountAsOutput) {
  DrawnDisplay drawn(TerminalSize{10, 6});
  drawn.display.putGlyph(4, 1, 0, 0x70);
  drawn.display.putGlyph(5, 1, 255, 7);
  drawn.display.setCursorPosition(1, 1);
  drawn.display.handBack();
  EXPECT_EQ(drawn.console.handedBackAt, 4u);
}

// Glyphs 0 and 255 show as blanks on the PC display: the terminal is given
// blanks for them, in cells and in output at its own cursor alike, and
// display memory keeps them.
TEST(MachineDisplayTest, TheGlyphsThatShowAsBlanksReachTheTerminalAsBlanks) {
  const ByteString glyphs{0, 'a', 255, 1, 254};
  const ByteString shown{' ', 'a', ' ', 1, 254};
  FakeHostConsole console(TerminalSize{10, 4});
  MachineDisplay display(console);
  display.teletype(glyphs);
  EXPECT_EQ(console.terminalText, shown);

  display.blankRows(1, 4, 7);
  display.putGlyphs(2, 1, glyphs, 7);
  display.present();
  for (unsigned column = 1; column <= glyphs.size(); ++column) {
    EXPECT_EQ(console.glyphAt(2, column), shown[column - 1]) << "column " << column;
    EXPECT_EQ(display.cellAt(2, column).glyph, glyphs[column - 1]) << "column " << column;
  }
}

// The cursor's look, from the start and end scan lines of its shape in a
// cell of eight, worked by hand.
TEST(MachineDisplayTest, TheCursorShapeGivesTheCursorsLook) {
  const struct {
    std::uint16_t shape;
    CursorLook look;
  } cases[] = {
      {0x0607, {true, 25}},   // the usual underline: lines 6 and 7
      {0x0007, {true, 100}},  // a block
      {0x0000, {true, 12}},   // one line
      {0x0706, {true, 100}},  // the end above the start: the whole cell
      {0x001F, {true, 100}},  // more lines than a cell has
      {0x2607, {false, 25}},  // bit 5 of the start line hides it
      {0x2000, {false, 12}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::machine::cursorLookOf(c.shape), c.look) << std::hex << c.shape;
  }
  FakeHostConsole console(TerminalSize{10, 4});
  MachineDisplay display(console);
  display.setCursorShape(0x2607);
  display.setCursorPosition(2, 3);
  display.present();
  EXPECT_EQ(console.cursorLook, (CursorLook{false, 25}));
  EXPECT_EQ(console.cursorRow, 2u);
  EXPECT_EQ(console.cursorColumn, 3u);
}

TEST(MachineDisplayTest, WithoutATerminalTheDisplayKeepsItsStateAndShowsNothing) {
  FakeHostConsole console(std::nullopt);
  MachineDisplay display(console);
  const auto mode = display.readDisplayMode();
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->columns, 80);
  EXPECT_EQ(mode->rows, 25);
  display.blankRows(1, 25, 7);
  display.teletype(bytesOf("abc\a"));
  display.handBack();
  EXPECT_EQ(memoryRow(display, 1), "abc");
  EXPECT_EQ(console.cellWrites, 0);
  EXPECT_EQ(console.bells, 0);
  EXPECT_EQ(console.presents, 0);
  EXPECT_FALSE(console.handedBackAt);
}

struct SizeCase {
  TerminalSize terminal;
  std::uint8_t columns;
  std::uint8_t rows;
};

TEST(MachineDisplayTest, TheModeGivesTheTerminalsSizeWithinWhatOneByteHolds) {
  const SizeCase cases[] = {
      {{132, 50}, 132, 50}, {{300, 400}, 255, 255}, {{255, 255}, 255, 255},
      {{0, 0}, 80, 25},     {{1, 1}, 1, 2},
  };
  for (const SizeCase& c : cases) {
    FakeHostConsole console(c.terminal);
    MachineDisplay display(console);
    const auto mode = display.readDisplayMode();
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->columns, c.columns) << c.terminal.columns << " x " << c.terminal.rows;
    EXPECT_EQ(mode->rows, c.rows) << c.terminal.columns << " x " << c.terminal.rows;
    // The last cell of the largest display is reachable and reaches the terminal.
    display.putGlyph(c.rows, c.columns, 'z', 7);
    display.present();
    EXPECT_EQ(display.cellAt(c.rows, c.columns).glyph, 'z');
  }
}

}  // namespace
}  // namespace mgvl::testing
