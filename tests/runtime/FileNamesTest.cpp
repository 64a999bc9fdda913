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

// The file functions are given the drive and the rest as typed: the
// letters in their case, a relative name still relative (the system finds
// it in the current folder as it keeps it) and `..` still there (the
// system takes it from the folder reached). The canonical name is the full
// name in capitals.
TEST_F(FileNamesTest, TheFileFunctionsAreGivenTheNameAsTypedWithItsDrive) {
  struct CaseCase {
    const char* typed;
    const char* given;
    const char* canonical;
  };
  for (const CaseCase& c : {
           CaseCase{"Notes.Txt ", "C:Notes.Txt ", "C:\\WORK\\NOTES.TXT "},
           CaseCase{"c:Sub/../Data.bin", "C:Sub/../Data.bin", "C:\\WORK\\DATA.BIN"},
           CaseCase{"..\\Work\\.\\x", "C:..\\Work\\.\\x", "C:\\WORK\\X"},
           CaseCase{"\\home\\Ann\\.profile", "C:\\home\\Ann\\.profile",
                    "C:\\HOME\\ANN\\.PROFILE"},
           CaseCase{"d:\\x\\Y\xe9", "D:\\x\\Y\xe9", "D:\\X\\Y\xe9"},
           CaseCase{"notes 2.txt ", "C:notes 2.txt ", "C:\\WORK\\NOTES 2.TXT "}}) {
    const PreparedName prepared = std::get<PreparedName>(prepare(c.typed));
    EXPECT_EQ(textOf(prepared.typedName), c.given) << c.typed;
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
