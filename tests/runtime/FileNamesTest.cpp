#include "runtime/FileNames.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "runtime/Runtime.hpp"
#include "support/TestMachine.hpp"

namespace mgvl {
namespace {

using testing::TestMachine;

std::string textOf(const ByteString& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Over current drive C and current directory WORK (kept by the host as
// "Work") unless a test says else.
class FileNamesTest : public ::testing::Test {
 protected:
  FileNamesTest() { machine.files.folder = bytesOf("Work"); }

  TestMachine machine;
  Runtime runtime{machine.platform};

  // The prepared name, or the run-time error it raised.
  std::variant<PreparedName, RunTimeErrorCode> prepare(std::string_view typed) {
    try {
      return prepareFileName(runtime, bytesOf(typed));
    } catch (const RaisedRunTimeError& raised) {
      return raised.code;
    }
  }

  std::string preparedText(std::string_view typed) {
    const auto result = prepare(typed);
    if (const auto* code = std::get_if<RunTimeErrorCode>(&result)) {
      return "error " + std::to_string(*code);
    }
    return textOf(std::get<PreparedName>(result).canonicalName);
  }
};

struct NameCase {
  const char* typed;
  const char* prepared;  // or "error N"
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class PreparedNames : public FileNamesTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PreparedNames, AreBuiltByTheRules) {
  EXPECT_EQ(preparedText(GetParam().typed), GetParam().prepared) << "typed: " << GetParam().typed;
}

// The program's file name always ends in the blank that ended it on the
// command line; the blank is an ordinary byte here (the file functions do
// not count it). A part is never cut to 8.3: a longer name is another file.
INSTANTIATE_TEST_SUITE_P(
    TrailingBlank, PreparedNames,
    ::testing::Values(NameCase{"notes.txt ", "C:\\WORK\\NOTES.TXT "},
                      NameCase{"notes ", "C:\\WORK\\NOTES "},
                      NameCase{"abcdefgh ", "C:\\WORK\\ABCDEFGH "},
                      NameCase{"verylongname ", "C:\\WORK\\VERYLONGNAME "},
                      NameCase{"verylongname.txt ", "C:\\WORK\\VERYLONGNAME.TXT "},
                      NameCase{"archive.tar.gz ", "C:\\WORK\\ARCHIVE.TAR.GZ "},
                      NameCase{".profile ", "C:\\WORK\\.PROFILE "},
                      NameCase{"a:/data/../notes.txt ", "A:/NOTES.TXT "}));

INSTANTIATE_TEST_SUITE_P(
    DriveAndStart, PreparedNames,
    ::testing::Values(NameCase{"c:x", "C:\\WORK\\X"},
                      NameCase{"\\x", "C:\\X"},
                      NameCase{"/x", "C:/X"},
                      NameCase{"d:\\x", "D:\\X"},  // a leading separator needs no directory
                      NameCase{"d:x", "error 68"},
                      NameCase{"c:", "C:\\WORK\\"},
                      NameCase{"1:\\x", "1:\\X"}));  // the letter is not tested

INSTANTIATE_TEST_SUITE_P(
    DotsAndSeparators, PreparedNames,
    ::testing::Values(NameCase{"..\\x", "C:\\X"},
                      NameCase{".\\x", "C:\\WORK\\X"},
                      NameCase{"a\\b\\..\\..\\x", "C:\\WORK\\X"},
                      NameCase{"x\\.", "C:\\WORK\\X\\"},
                      NameCase{"x\\..", "C:\\WORK\\"},
                      NameCase{"..", "C:\\"},
                      NameCase{"..\\..", "error 64"},
                      NameCase{"\\..\\x", "error 64"},
                      NameCase{"a/b\\c", "C:\\WORK\\A/B\\C"},
                      NameCase{"a\\\\b", "C:\\WORK\\A\\\\B"},
                      // a part of dots (and the blanks that fill a field) only
                      NameCase{"...", "error 64"},
                      NameCase{".. ", "error 64"},
                      NameCase{"x\\. .\\y", "error 64"},
                      NameCase{".x", "C:\\WORK\\.X"},
                      NameCase{"..x", "C:\\WORK\\..X"},
                      NameCase{". x", "C:\\WORK\\. X"},
                      NameCase{"a.b.c", "C:\\WORK\\A.B.C"},
                      NameCase{"x...", "C:\\WORK\\X..."},
                      NameCase{"a.b\\c.d", "C:\\WORK\\A.B\\C.D"}));

INSTANTIATE_TEST_SUITE_P(
    Bytes, PreparedNames,
    ::testing::Values(NameCase{"com3:", "error 64"},
                      NameCase{"a\tb", "error 64"},
                      NameCase{"a b.c d", "C:\\WORK\\A B.C D"},
                      NameCase{"\x82t\xe9", "C:\\WORK\\\x82T\xe9"},
                      NameCase{"abcdefghijklmnop", "C:\\WORK\\ABCDEFGHIJKLMNOP"},
                      NameCase{"abcdefgh.ijklmn", "C:\\WORK\\ABCDEFGH.IJKLMN"}));

// The bytes the old system refused in a name, spelled out here and not
// taken from the code's own table, so that a byte dropped from it or added
// to it fails.
TEST_F(FileNamesTest, EveryInvalidByteIsRefusedAndNoOtherPrintableByte) {
  const std::string invalid = "\"+,:;<=>[]|";
  for (char byte : invalid) {
    EXPECT_EQ(preparedText(std::string("ab") + byte), "error 64") << "byte " << byte;
  }
  EXPECT_EQ(preparedText(std::string("a\x1f")), "error 64");
  EXPECT_EQ(preparedText(std::string("a\x01")), "error 64");
  // Separators, the dot, the blank and the wild marks have rules of their own.
  const std::string ownRules = "\\/. *?";
  for (int byte = 0x21; byte < 0x7F; ++byte) {
    const char c = static_cast<char>(byte);
    if (invalid.find(c) != std::string::npos || ownRules.find(c) != std::string::npos) continue;
    EXPECT_NE(preparedText(std::string("ab") + c), "error 64") << "byte " << c;
  }
}

TEST_F(FileNamesTest, TheWildMarkIsThatOfTheLastPart) {
  struct WildCase {
    const char* typed;
    bool wild;
  };
  for (const WildCase& c : {WildCase{"*.txt", true}, WildCase{"a?c", true},
                            WildCase{"*\\x.txt", false}, WildCase{"x.txt", false},
                            WildCase{"abc.txt*", true}, WildCase{"a*b.c\\d", false}}) {
    const auto result = prepare(c.typed);
    ASSERT_TRUE(std::holds_alternative<PreparedName>(result)) << c.typed;
    EXPECT_EQ(std::get<PreparedName>(result).wildMark, c.wild) << c.typed;
  }
  EXPECT_EQ(preparedText("*\\x.txt"), "C:\\WORK\\*\\X.TXT");
}

TEST_F(FileNamesTest, TheCurrentDriveAndARootDirectoryAreTheHosts) {
  machine.files.drive = 3;  // D
  machine.files.folder = {};
  EXPECT_EQ(preparedText("x"), "D:\\X");
  EXPECT_EQ(preparedText("c:x"), "error 68");
}

// "C:\WORK\" is 8 bytes; 117 bytes of parts bring the output to 125.
TEST_F(FileNamesTest, TheOutputMayNotPass129Bytes) {
  const std::string to124 = repeated("ABCDEFGH\\", 12) + "ABCDEFG\\";
  const std::string to125 = repeated("ABCDEFGH\\", 13);
  EXPECT_EQ(preparedText(to125 + "ABCD").size(), MAX_CANONICAL_NAME);
  EXPECT_EQ(preparedText(to125 + "ABCDE"), "error 64");
  EXPECT_EQ(preparedText(to124 + "A.BCD").size(), MAX_CANONICAL_NAME);
  EXPECT_EQ(preparedText(to124 + "A.BCDE"), "error 64");
  // One long part counts byte for byte as typed.
  EXPECT_EQ(preparedText(std::string(121, 'N')).size(), MAX_CANONICAL_NAME);
  EXPECT_EQ(preparedText(std::string(122, 'N')), "error 64");
  // A byte that a `..` takes away again counts while it stands.
  EXPECT_EQ(preparedText(to125 + "ABCD\\..\\X"), "error 64");
}

// The file functions are given the name as read: its drive, where it
// begins (a relative name stays relative: the system finds it in the
// current folder as it keeps it), its parts with their letters in the case
// typed, `.` and `..` still there (the system takes `..` from the folder
// reached), the separators as typed, and the blank that ended the name
// apart from its last part. The canonical name is the full name in
// capitals.
TEST_F(FileNamesTest, TheFileFunctionsAreGivenTheNameAsTyped) {
  using platform::DosName;
  using platform::NamePart;
  using platform::NameStart;
  const auto part = [](const char* typed, const char* significant) {
    return NamePart{bytesOf(typed), bytesOf(significant)};
  };
  struct ReadCase {
    const char* typed;
    DosName given;
    const char* canonical;
  };
  const ReadCase cases[] = {
      {"Notes.Txt ", DosName{2, NameStart::CurrentFolder, {part("Notes.Txt", "Notes.Txt")}, {}, true},
       "C:\\WORK\\NOTES.TXT "},
      {"c:Sub/../Data.bin",
       DosName{2, NameStart::CurrentFolder,
               {part("Sub", "Sub"), part("..", ".."), part("Data.bin", "Data.bin")}, bytesOf("//"), false},
       "C:\\WORK\\DATA.BIN"},
      {"..\\Work\\.\\x",
       DosName{2, NameStart::CurrentFolder, {part("..", ".."), part("Work", "Work"), part(".", "."), part("x", "x")},
               bytesOf("\\\\\\"), false},
       "C:\\WORK\\X"},
      {"/home\\Ann\\.profile",
       DosName{2, NameStart::Root, {part("home", "home"), part("Ann", "Ann"), part(".profile", ".profile")},
               bytesOf("/\\\\"), false},
       "C:/HOME\\ANN\\.PROFILE"},
      {"d:\\x\\Y\xe9", DosName{3, NameStart::Root, {part("x", "x"), part("Y\xe9", "Y\xe9")}, bytesOf("\\\\"), false},
       "D:\\X\\Y\xe9"},
      {"A  .TX ", DosName{2, NameStart::CurrentFolder, {part("A  .TX", "A.TX")}, {}, true}, "C:\\WORK\\A  .TX "},
      {"sub\\", DosName{2, NameStart::CurrentFolder, {part("sub", "sub"), part("", "")}, bytesOf("\\"), false},
       "C:\\WORK\\SUB\\"},
      // Blanks typed at either end of the name are the name's own, for the
      // host's exact entry; the old system's rules never saw them. The last
      // blank is the one that ended the name on the command line.
      {"notes.txt  ", DosName{2, NameStart::CurrentFolder, {part("notes.txt ", "notes.txt")}, {}, true, 0, 1},
       "C:\\WORK\\NOTES.TXT "},
      {"  notes.txt ", DosName{2, NameStart::CurrentFolder, {part("  notes.txt", "notes.txt")}, {}, true, 2, 0},
       "C:\\WORK\\NOTES.TXT "},
      {" sub\\notes.txt  ",
       DosName{2, NameStart::CurrentFolder, {part(" sub", "sub"), part("notes.txt ", "notes.txt")}, bytesOf("\\"),
               true, 1, 1},
       "C:\\WORK\\SUB\\NOTES.TXT "},
      // In front of a drive or a root they could belong to no part.
      {" c:x ", DosName{2, NameStart::CurrentFolder, {part("x", "x")}, {}, true}, "C:\\WORK\\X "},
      {" \\x ", DosName{2, NameStart::Root, {part("x", "x")}, bytesOf("\\"), true}, "C:\\X "},
      {" ..\\x ", DosName{2, NameStart::CurrentFolder, {part("..", ".."), part("x", "x")}, bytesOf("\\"), true},
       "C:\\X "},
  };
  for (const ReadCase& c : cases) {
    const PreparedName prepared = std::get<PreparedName>(prepare(c.typed));
    EXPECT_EQ(prepared.name, c.given) << c.typed;
    EXPECT_EQ(textOf(prepared.canonicalName), c.canonical) << c.typed;
  }
}

// A host working directory can be far longer than the 64 bytes the old
// system kept; it counts as 64, so relative names have the same room as in
// a directory of exactly 64 bytes.
TEST_F(FileNamesTest, ADeepCurrentDirectoryCountsAsSixtyFourBytes) {
  const std::string fits = repeated("ABCDEFGH\\", 6) + "ABCDEFG";  // 61 bytes
  const std::string tooLong = fits + "H";
  for (std::size_t depth : {std::size_t{64}, std::size_t{65}, std::size_t{400}}) {
    machine.files.folder = ByteString(depth, 'd');
    const std::string prefix = "C:\\" + std::string(depth, 'D') + "\\";
    EXPECT_EQ(preparedText(fits), prefix + fits) << depth;
    EXPECT_EQ(preparedText(tooLong), "error 64") << depth;
    // Climbing out of it works as anywhere else.
    EXPECT_EQ(preparedText("..\\" + fits), "C:\\" + fits) << depth;
  }
}

TEST_F(FileNamesTest, ErrorsAreRaisedAtTheServiceCallSite) {
  runtime.callSite = CodeAddress{0x1234, 0x0042};
  try {
    prepareFileName(runtime, bytesOf("a;b"));
    FAIL() << "no error raised";
  } catch (const RaisedRunTimeError& raised) {
    EXPECT_EQ(raised.code, BAD_FILE_NAME);
    EXPECT_EQ(raised.address, runtime.callSite);
  }
}

// The program's file name always ends in a blank; a part in the old form is
// read as its blank-filled fields were, any other part is a host name.
TEST(SignificantName, DropsWhatTheOldSystemDroppedAndNothingElse) {
  const struct {
    const char* part;
    const char* significant;
  } cases[] = {
      {"NOTES ", "NOTES"},
      {"notes.txt ", "notes.txt"},
      {"ABCDEFGH. ", "ABCDEFGH"},
      {"A  .TX ", "A.TX"},
      {"notes.txt. . ", "notes.txt"},
      {"verylongname.txt ", "verylongname.txt"},
      {"archive.tar.gz ", "archive.tar.gz"},
      {"a long name .txt ", "a long name .txt"},  // not the old form: blanks stay
      {".profile ", ".profile"},
      {"..x", "..x"},
      {".", "."},
      {"..", ".."},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textOf(significantName(bytesOf(c.part))), c.significant) << '"' << c.part << '"';
  }
}

struct ClassifyCase {
  const char* typed;
  NameKind kind;
};

TEST(ClassifyFileName, FindsTheFourLetterDevicesWithTheirColon) {
  for (const ClassifyCase& c : {
           ClassifyCase{"com1: ", NameKind::ReservedDevice},
           ClassifyCase{"lpt2:", NameKind::ReservedDevice},
           ClassifyCase{"KyBd:anything", NameKind::ReservedDevice},
           ClassifyCase{"PIPE:", NameKind::ReservedDevice},
           ClassifyCase{"COM3:", NameKind::OrdinaryName},
           ClassifyCase{"ABCD:", NameKind::OrdinaryName},
           ClassifyCase{"COM1", NameKind::OrdinaryName},
           ClassifyCase{"com1x", NameKind::OrdinaryName},
           ClassifyCase{"xcom1:", NameKind::OrdinaryName},
           ClassifyCase{"c:com1:", NameKind::OrdinaryName},
       }) {
    EXPECT_EQ(classifyFileName(bytesOf(c.typed)), c.kind) << c.typed;
  }
}

}  // namespace
}  // namespace mgvl
