#include "command/PenScanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>

#include "runtime/Runtime.hpp"
#include "support/TestMachine.hpp"

namespace mgvl {
namespace {

std::string text(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// A tail as the process holds it, without the 13 that the host adds.
std::string_view withoutItsEnd(std::string_view tail) { return tail.substr(0, tail.size() - 1); }

TEST(TakeCommandText, WithoutTheBlanksAtEitherEndAndInCapitals) {
  const struct {
    std::string tail;  // as the platform hands it over, ended by 13
    std::string commandText;  // in capitals
  } cases[] = {
      {"\r", ""},
      {"     \r", ""},
      {"  data.txt   1.5e3  2  \r", "DATA.TXT   1.5E3  2"},
      {"a\tb c\r", "A\tB C"},
      {"x.txt 1\r2\r", "X.TXT 1"},
      {std::string("x.txt 1\0 2\r", 11), "X.TXT 1"},
      {"\xE4t\xFC 1\r", "\xE4T\xFC 1"},  // bytes of 128 and above stay as they are
      {"{|}~`@[\r", "{|}~`@["},
  };
  for (const auto& c : cases) {
    testing::TestMachine machine(testing::withCommandLine(withoutItsEnd(c.tail)));
    Runtime runtime{machine.platform};
    const CommandText command = takeCommandText(runtime);
    EXPECT_EQ(text(capitalsOf(command.typed)), c.commandText) << c.tail;
    EXPECT_EQ(command.typed.size(), c.commandText.size()) << c.tail;
  }
}

// The tail is read once: the process keeps no copy of the pens after, and
// the length of the first argument comes with the tail.
TEST(TakeCommandText, TakesTheTailOnceWithTheFirstArgumentsLength) {
  testing::TestMachine machine(testing::withCommandLine("notes 2.txt 5 ", 11));
  Runtime runtime{machine.platform};
  const CommandText command = takeCommandText(runtime);
  EXPECT_EQ(text(command.typed), "notes 2.txt 5");
  EXPECT_EQ(command.firstArgumentLength, 11u);
  EXPECT_EQ(machine.hostProcess.tailsTaken, 1);
  EXPECT_EQ(takeCommandText(runtime).typed, ByteString{});
}

// The host's first argument begins the tail whole: the blanks at its ends
// stay, the others at the tail's ends go.
TEST(TakeCommandText, KeepsTheBlanksAtTheEndsOfTheFirstArgument) {
  const struct {
    std::string tail;
    std::optional<std::size_t> argumentLength;
    std::string typed;
  } cases[] = {
      {" notes.txt  5 ", 11, " notes.txt  5"},
      {"notes.txt  ", 10, "notes.txt "},
      {"  notes.txt 5  ", std::nullopt, "notes.txt 5"},
  };
  for (const auto& c : cases) {
    testing::TestMachine machine(testing::withCommandLine(c.tail, c.argumentLength));
    Runtime runtime{machine.platform};
    EXPECT_EQ(text(takeCommandText(runtime).typed), c.typed) << '"' << c.tail << '"';
  }
}

TEST(SplitFileName, FirstWordKeepsTheBlankThatEndedIt) {
  const struct {
    std::string commandText;
    bool found;
    std::string fileName;
    std::string penText;
  } cases[] = {
      {"", false, "", ""},
      {"DATA.TXT", false, "", ""},
      {"DATA.TXT\t5", false, "", ""},
      {"DATA.TXT 1.5", true, "DATA.TXT ", "1.5 "},
      {"DATA.TXT   1  2", true, "DATA.TXT ", "  1  2 "},
      {"C:\\A\\B.C 1", true, "C:\\A\\B.C ", "1 "},
  };
  for (const auto& c : cases) {
    const FileNameSplit split = splitFileName(bytesOf(c.commandText));
    EXPECT_EQ(split.found, c.found) << c.commandText;
    if (!c.found) continue;
    EXPECT_EQ(text(split.fileName), c.fileName);
    EXPECT_EQ(text(split.penText), c.penText);
  }
}

// Where the host told the arguments apart, the first is the file name
// whole, blanks inside it included; nothing after it leaves no pens.
TEST(SplitFileName, TheFirstArgumentIsTheFileNameWhole) {
  const struct {
    std::string commandText;
    std::size_t argumentLength;
    bool found;
    std::string fileName;
    std::string penText;
  } cases[] = {
      {"NOTES 2.TXT 5", 11, true, "NOTES 2.TXT ", "5 "},
      {"NOTES 2.TXT   5  6", 11, true, "NOTES 2.TXT ", "  5  6 "},
      {"MY  OLD  FILE 1", 13, true, "MY  OLD  FILE ", "1 "},
      {"NOTES 2.TXT", 11, false, "", ""},
      {"A B", 4, false, "", ""},  // the text stopped inside the argument
      // Blanks at the argument's ends are its own.
      {" NOTES.TXT  5", 11, true, " NOTES.TXT  ", "5 "},
  };
  for (const auto& c : cases) {
    const FileNameSplit split = splitFileName(bytesOf(c.commandText), c.argumentLength);
    EXPECT_EQ(split.found, c.found) << c.commandText;
    if (!c.found) continue;
    EXPECT_EQ(text(split.fileName), c.fileName);
    EXPECT_EQ(text(split.penText), c.penText);
  }
}

// A first argument without a blank inside ends where the first blank is:
// both splits agree on every such command text, and without a length the
// first blank decides.
TEST(SplitFileName, AnArgumentWithoutABlankSplitsAsTheFirstBlankDoes) {
  for (const std::string commandText :
       {"DATA.TXT", "DATA.TXT\t5", "DATA.TXT 1.5", "DATA.TXT   1  2", "C:\\A\\B.C 1", "X 1"}) {
    const std::size_t argumentLength = std::min(commandText.find(' '), commandText.size());
    const FileNameSplit byBlank = splitFileName(bytesOf(commandText));
    for (const FileNameSplit& split : {splitFileName(bytesOf(commandText), argumentLength),
                                       splitFileName(bytesOf(commandText), std::nullopt)}) {
      EXPECT_EQ(split.found, byBlank.found) << commandText;
      EXPECT_EQ(split.fileName, byBlank.fileName) << commandText;
      EXPECT_EQ(split.penText, byBlank.penText) << commandText;
    }
  }
}

// The program shows the scanned name in capitals; the file functions get it
// in the case the user typed it.
TEST(TypedFileName, IsTheSplitNameInTheCaseItWasTyped) {
  const struct {
    std::string tail;
    std::string shown;
    std::string typed;
  } cases[] = {
      {"  Notes.Txt  1\r", "NOTES.TXT ", "Notes.Txt "},
      {"sub/Data\xE4.bin 2 3\r", "SUB/DATA\xE4.BIN ", "sub/Data\xE4.bin "},
  };
  for (const auto& c : cases) {
    testing::TestMachine machine(testing::withCommandLine(withoutItsEnd(c.tail)));
    Runtime runtime{machine.platform};
    const CommandText command = takeCommandText(runtime);
    const FileNameSplit split = splitFileName(capitalsOf(command.typed));
    EXPECT_EQ(text(split.fileName), c.shown) << c.tail;
    EXPECT_EQ(text(typedFileName(command.typed, split)), c.typed) << c.tail;
  }
}

std::uint32_t bitsOf(Pen pen) { return std::bit_cast<std::uint32_t>(pen); }

TEST(ScanPens, AcceptsUpToTenPensInOrder) {
  const struct {
    std::string penText;
    std::vector<float> pens;
  } cases[] = {
      {"1 ", {1.0f}},
      {"  2.5   7 ", {2.5f, 7.0f}},
      {"1\t2 ", {12.0f}},  // the tab belongs to the word; the reader passes over it
      {"1,5 ", {1.0f}},
      {"1E3 &H10 1.401298E-45 ", {1000.0f, 16.0f, std::bit_cast<float>(1u)}},
      {"1 2 3 4 5 6 7 8 9 10 ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const auto& c : cases) {
    const PenScanResult result = scanPens(bytesOf(c.penText));
    ASSERT_EQ(result.kind, PenScanKind::Accepted) << c.penText;
    ASSERT_EQ(result.pens.size(), c.pens.size()) << c.penText;
    for (std::size_t i = 0; i < c.pens.size(); ++i) {
      EXPECT_EQ(bitsOf(result.pens[i]), bitsOf(c.pens[i])) << c.penText << " pen " << i + 1;
    }
  }
}

TEST(ScanPens, StopsAtTheFirstProblem) {
  const struct {
    std::string penText;
    PenScanKind kind;
    std::uint32_t rejectedBits;
  } cases[] = {
      {"1 2 3 4 5 6 7 8 9 10 11 ", PenScanKind::TooManyPens, 0},
      {"1 2 3 4 5 6 7 8 9 10 1E400% ", PenScanKind::TooManyPens, 0},  // never read
      {"0 1 2 3 4 5 6 7 8 9 10 ", PenScanKind::IllegalPen, 0x00000000},
      {"5 -2.5 1E400 ", PenScanKind::IllegalPen, 0xC0200000},
      {"-0 ", PenScanKind::IllegalPen, 0x00000000},
      {"abc ", PenScanKind::IllegalPen, 0x00000000},
      {"7E-46 ", PenScanKind::IllegalPen, 0x00000000},
      {"-1E-400 ", PenScanKind::IllegalPen, 0x80000000},
  };
  for (const auto& c : cases) {
    const PenScanResult result = scanPens(bytesOf(c.penText));
    EXPECT_EQ(result.kind, c.kind) << c.penText;
    if (c.kind == PenScanKind::IllegalPen) {
      EXPECT_EQ(bitsOf(result.rejected), c.rejectedBits) << c.penText;
    }
  }
}

TEST(ScanPens, ReaderErrorsPassThrough) {
  const struct {
    std::string penText;
    RunTimeErrorCode code;
  } cases[] = {
      {"1E39 ", OVERFLOW_ERROR},
      {"2 1E309 ", OVERFLOW_ERROR},
      {"1.5% ", TYPE_MISMATCH},
      {"1E400% ", TYPE_MISMATCH},
  };
  for (const auto& c : cases) {
    try {
      scanPens(bytesOf(c.penText));
      ADD_FAILURE() << c.penText << " was accepted";
    } catch (const RaisedRunTimeError& raised) {
      EXPECT_EQ(raised.code, c.code) << c.penText;
    }
  }
}

}  // namespace
}  // namespace mgvl
