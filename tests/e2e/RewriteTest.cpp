// The whole job, run as the real program with its output redirected: the
// exact console bytes and the file's bytes afterwards.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "command/Driver.hpp"
#include "support/ProgramRunner.hpp"

namespace mgvl::testing {
namespace {

namespace fs = std::filesystem;

const std::string BANNER =
    "Magister Vell at your service. Control = VL6, modified 930305\r\n"
    "Licensed to Orrin Traders, built 930818\r\n";

std::string notice() {
  std::string text;
  for (std::string_view line : noticeLines(LINUX_TEXTS)) text += std::string(line) + "\r\n";
  return text;
}

// The notice when the pens cancel each other: its last line says so.
std::string cancellingNotice() {
  const std::vector<std::string_view> lines = noticeLines(LINUX_TEXTS);
  std::string text;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) text += std::string(lines[i]) + "\r\n";
  return text + "Your pens cancel each other out: the file will not change. Working on it now.\r\n";
}

// Text that a regular expression matches as it stands.
std::string literal(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

const std::string ALPHA = "\xE0";
const std::string OMEGAS = "\xEA\xEA";

std::string arrows(int count) {
  std::string glyphs;
  for (int i = 0; i < count; ++i) glyphs += i % 2 == 0 ? '\x18' : '\x19';
  return glyphs;
}

ByteString patterned(std::size_t length) {
  ByteString bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<Byte>((i * 131) ^ (i >> 9));
  return bytes;
}

std::string runTimeError(const std::string& message) {
  return "\r\n" + message + " in module MGVL     at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

class RewriteTest : public ::testing::Test {
 protected:
  ProgramRun mgvl(const std::vector<std::string>& arguments, bool unprivileged = false) {
    ProgramOptions options;
    options.workingDirectory = folder.path();
    options.unprivileged = unprivileged;
    return runProgram(arguments, options);
  }

  ProgramRun mgvlWithClosed(const std::vector<std::string>& arguments,
                            std::vector<int> closedDescriptors) {
    ProgramOptions options;
    options.workingDirectory = folder.path();
    options.closedDescriptors = std::move(closedDescriptors);
    return runProgram(arguments, options);
  }

  TemporaryFolder folder;
};

TEST_F(RewriteTest, ProgressLineIsBrokenByTheFitRule) {
  // 100 whole blocks and a tail: 101 glyphs. The head (27 bytes), the name
  // with its blank (9) and α take 37 columns, so 43 glyphs fill the first
  // line; the other 58 and ΩΩ make the second.
  const ByteString original = patterned(100 * 512 + 7);
  folder.write("data.bin", original);
  const ProgramRun run = mgvl({"data.bin", "1234"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string glyphs = arrows(100) + "\x12";
  EXPECT_EQ(run.text(), BANNER + notice() + "Busy flipping bits in file DATA.BIN " + ALPHA +
                            glyphs.substr(0, 43) + "\r\n" + glyphs.substr(43) + OMEGAS + "\r\n");
  EXPECT_NE(folder.read("data.bin"), original);
  EXPECT_EQ(folder.read("data.bin").size(), original.size());
  EXPECT_EQ(mgvl({"DATA.BIN", "1234"}).exitCode, 0);
  EXPECT_EQ(folder.read("data.bin"), original);
}

TEST_F(RewriteTest, KnownBytesOfPenOne) {
  // Worked out by hand from the generator's constants: pen 1 gives the key
  // bytes 09 16 2A first.
  folder.write("three", ByteString{0, 0, 0});
  EXPECT_EQ(mgvl({"three", "1"}).exitCode, 0);
  EXPECT_EQ(folder.read("three"), (ByteString{0x09, 0x16, 0x2A}));
}

TEST_F(RewriteTest, PensInAnyOrderAndTwiceTheSame) {
  const ByteString original = patterned(1300);
  folder.write("a", original);
  folder.write("b", original);
  mgvl({"a", "3", "0.001", "&HFF"});
  mgvl({"b", "&hff", "1e-3", "3"});
  EXPECT_EQ(folder.read("a"), folder.read("b"));
  EXPECT_NE(folder.read("a"), original);

  folder.write("c", original);
  const ProgramRun twice = mgvl({"c", "77", "77"});
  EXPECT_EQ(folder.read("c"), original);
  EXPECT_TRUE(twice.text().ends_with("C " + ALPHA + "\x18\x19\x12\x18\x19\x12" + OMEGAS + "\r\n"));
}

// Pens whose seeds pair off leave the file as it was, and the notice says
// so instead of promising a change; the passes run all the same. 1 and
// 3.9999998 (0x407FFFFF) differ but reseed the generator alike.
TEST_F(RewriteTest, PensThatCancelSayTheFileWillNotChange) {
  const ByteString original = patterned(1300);
  const std::string passes = ALPHA + "\x18\x19\x12\x18\x19\x12";
  const struct {
    std::vector<std::string> pens;
    bool cancel;
    std::string glyphs;
  } cases[] = {
      {{"1234", "1234"}, true, passes},
      {{"2", "2.0"}, true, passes},
      {{"1", "3.9999998"}, true, passes},
      {{"5", "7", "7", "5"}, true, passes + "\x18\x19\x12\x18\x19\x12"},
      {{"1", "3.9999995"}, false, passes},  // 0x407FFFFE: the next seed down
      {{"1234", "1234", "1234"}, false, passes + "\x18\x19\x12"},
  };
  for (const auto& c : cases) {
    folder.write("f.bin", original);
    std::vector<std::string> arguments{"f.bin"};
    arguments.insert(arguments.end(), c.pens.begin(), c.pens.end());
    const ProgramRun run = mgvl(arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.text(), BANNER + (c.cancel ? cancellingNotice() : notice()) +
                              "Busy flipping bits in file F.BIN " + c.glyphs + OMEGAS + "\r\n")
        << c.pens[1];
    EXPECT_EQ(folder.read("f.bin") == original, c.cancel) << c.pens[1];
  }
}

TEST_F(RewriteTest, EmptyFileAndNameInSmallLettersFoundInAnotherCase) {
  folder.write("EMPTY.DAT", ByteString{});
  const ProgramRun run = mgvl({"empty.dat", "5"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.text().ends_with("Busy flipping bits in file EMPTY.DAT " + ALPHA + OMEGAS + "\r\n"));
  EXPECT_TRUE(fs::exists(folder.path() / "EMPTY.DAT"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(RewriteTest, RefusedPensEndWithTheirMessage) {
  const ByteString original = patterned(600);
  folder.write("f", original);
  const struct {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {{"f", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
       "Too many pens. Encryption aborted.\r\n"},
      {{"f", "0"}, "Illegal personal encryption number of  0 \r\n"},
      {{"f", "5", "-2.5"}, "Illegal personal encryption number of -2.5 \r\n"},
      {{"f", "abc"}, "Illegal personal encryption number of  0 \r\n"},
      {{"f", "-1e-40"}, "Illegal personal encryption number of -9.999946E-41 \r\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = mgvl(c.arguments);
    EXPECT_EQ(run.text(), BANNER + c.line);
    EXPECT_EQ(run.exitCode, 1);
  }
  EXPECT_EQ(folder.read("f"), original);
}

TEST_F(RewriteTest, PensTheReaderCannotTakeAreRunTimeErrors) {
  folder.write("f", patterned(10));
  const struct {
    const char* pen;
    const char* message;
  } cases[] = {{"1E39", "Overflow"}, {"1E309", "Overflow"}, {"1.5%", "Type mismatch"}};
  for (const auto& c : cases) {
    const ProgramRun run = mgvl({"f", c.pen});
    EXPECT_TRUE(std::regex_match(run.text(),
                                 std::regex(BANNER + "\r\n" + c.message +
                                            " in module MGVL     at address "
                                            "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << run.text();
    EXPECT_EQ(run.exitCode, 2);
  }
  EXPECT_EQ(folder.read("f"), patterned(10));
}

TEST_F(RewriteTest, ReadOnlyFileFailsAtTheFirstWriteAndStaysAsItWas) {
  const ByteString original = patterned(3000);
  const fs::path file = folder.write("locked.txt", original);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(folder.path(), fs::perms::all);
  const ProgramRun run = mgvl({"locked.txt", "9"}, /*unprivileged=*/true);
  EXPECT_TRUE(std::regex_match(
      run.text(), std::regex(literal(BANNER + notice() + "Busy flipping bits in file LOCKED.TXT " +
                                     ALPHA + "\x18\r\nPath/File access error") +
                             " in module MGVL     at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << run.text();
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(folder.read("locked.txt"), original);

  folder.write("empty.txt", ByteString{});
  fs::permissions(folder.path() / "empty.txt", fs::perms::owner_read | fs::perms::others_read);
  EXPECT_EQ(mgvl({"empty.txt", "9"}, true).exitCode, 0);
}

// Started with its standard streams closed, the program must not take
// their numbers for the file: its console bytes would be written into it.
// The console's bytes go out in chunks of 64 KiB, so the file has more
// blocks than that: a glyph each.
TEST_F(RewriteTest, ClosedStandardStreamsLeaveTheFileToThePasses) {
  const ByteString original = patterned(70'000 * 512 + 3);
  folder.write("c.bin", original);
  for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
    EXPECT_EQ(mgvlWithClosed({"c.bin", "4"}, closed).exitCode, 0);
    EXPECT_NE(folder.read("c.bin"), original);
    EXPECT_EQ(mgvlWithClosed({"c.bin", "4"}, closed).exitCode, 0);
    EXPECT_EQ(folder.read("c.bin"), original) << "closed: " << closed.size();
  }
}

// Names are the host's: the one typed is the one rewritten, whatever its
// twins in other cases, its length or its dots; the progress line shows
// it in capitals.
TEST_F(RewriteTest, TheFileRewrittenIsTheFileNamed) {
  const ByteString original = patterned(700);
  for (const char* name : {"notes.txt", "NOTES.TXT", "Report.doc", "report.doc", "projects.old",
                           "archive.tar.gz", ".profile"}) {
    folder.write(name, original);
  }
  const ProgramRun small = mgvl({"notes.txt", "77"});
  EXPECT_EQ(small.exitCode, 0);
  EXPECT_TRUE(small.text().ends_with("Busy flipping bits in file NOTES.TXT " + ALPHA +
                                     "\x18\x12" + OMEGAS + "\r\n"))
      << small.text();
  EXPECT_NE(folder.read("notes.txt"), original);
  EXPECT_EQ(folder.read("NOTES.TXT"), original);

  EXPECT_EQ(mgvl({"archive.tar.gz", "1"}).exitCode, 0);
  EXPECT_EQ(mgvl({".profile", "1"}).exitCode, 0);
  EXPECT_NE(folder.read("archive.tar.gz"), original);
  EXPECT_NE(folder.read(".profile"), original);

  // Twins in other cases and no exact name; a name the old system would
  // have cut to another file's: nothing is rewritten.
  for (const char* typed : {"Notes.txt", "REPORT.DOC", "projectsold"}) {
    const ProgramRun run = mgvl({typed, "77"});
    EXPECT_TRUE(std::regex_match(run.text(), std::regex(BANNER + runTimeError("File not found"))))
        << typed << ": " << run.text();
  }
  EXPECT_EQ(folder.read("Report.doc"), original);
  EXPECT_EQ(folder.read("report.doc"), original);
  EXPECT_EQ(folder.read("projects.old"), original);
}

TEST_F(RewriteTest, ADeviceNameBehindAFolderThatIsNotThereIsPathNotFound) {
  folder.write("data.bin", patterned(10));
  for (const char* typed : {"nosub/nul", "data.bin/nul", "nosub\\con.txt"}) {
    const ProgramRun run = mgvl({typed, "5"});
    EXPECT_TRUE(std::regex_match(run.text(), std::regex(BANNER + runTimeError("Path not found"))))
        << typed << ": " << run.text();
    EXPECT_EQ(run.exitCode, 2);
  }
  fs::create_directory(folder.path() / "sub");
  EXPECT_EQ(mgvl({"sub/nul", "5"}).exitCode, 0);
  EXPECT_EQ(folder.read("data.bin"), patterned(10));
}

// The bytes a file holds after the command, run on a copy of it under a
// plain name in a folder of its own: what the file named must hold.
ByteString rewrittenAlone(const ByteString& original, const std::vector<std::string>& pens) {
  TemporaryFolder alone;
  alone.write("alone.bin", original);
  std::vector<std::string> arguments{"alone.bin"};
  arguments.insert(arguments.end(), pens.begin(), pens.end());
  ProgramOptions options;
  options.workingDirectory = alone.path();
  EXPECT_EQ(runProgram(arguments, options).exitCode, 0);
  return alone.read("alone.bin");
}

// A name is what the host makes of it: a twin of the working directory in
// another case, reached with either separator, relative or from the root;
// `..` past a symbolic link, as `cat` takes it; the entry whose name ends in
// a dot. The file named is rewritten as the same pens rewrite it anywhere,
// and every other file stays as it was.
TEST_F(RewriteTest, TheFileRewrittenIsTheOneTheHostsNameLeadsTo) {
  struct NameCase {
    const char* title;
    std::vector<std::string> files;
    const char* workIn;                   // below the test's folder
    // "{root}" stands for the folder from the root, "{root\\}" the same
    // with backslashes.
    std::vector<std::string> arguments;
    const char* rewritten;
  };
  const NameCase cases[] = {
      {"twin, backslashes", {"case/Work/notes.txt", "case/WORK/notes.txt"}, "case/Work",
       {"..\\WORK\\notes.txt", "7"}, "case/WORK/notes.txt"},
      {"twin, slashes", {"case/Work/notes.txt", "case/WORK/notes.txt"}, "case/Work",
       {"../WORK/notes.txt", "7"}, "case/WORK/notes.txt"},
      {"twin from the root, backslashes", {"case/Work/notes.txt", "case/WORK/notes.txt"},
       "case/Work", {"{root\\}\\case\\WORK\\notes.txt", "7"}, "case/WORK/notes.txt"},
      {"twin from the root, slashes", {"case/Work/notes.txt", "case/WORK/notes.txt"}, "case/Work",
       {"{root}/case/WORK/notes.txt", "7"}, "case/WORK/notes.txt"},
      {"the working directory itself", {"case/Work/notes.txt", "case/WORK/notes.txt"},
       "case/Work", {"..\\Work\\notes.txt", "7"}, "case/Work/notes.txt"},
      {"past a link", {"real/t.txt", "t.txt", "real/sub/x"}, ".", {"link/../t.txt", "77"},
       "real/t.txt"},
      {"a dot at the end", {"notes.", "notes"}, ".", {"notes.", "77"}, "notes."},
      {"a dot at the end, alone", {"notes."}, ".", {"notes.", "77"}, "notes."},
      {"a dot at the end of a name that has none", {"notes"}, ".", {"notes.", "77"}, "notes"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.title);
    TemporaryFolder tree;
    std::vector<ByteString> originals;
    for (const std::string& file : c.files) {
      fs::create_directories((tree.path() / file).parent_path());
      originals.push_back(patterned(600 + 37 * originals.size()));
      tree.write(file, originals.back());
    }
    fs::create_directory_symlink("real/sub", tree.path() / "link");
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
      std::string treeRoot = tree.path().string();
      if (argument.starts_with("{root\\}")) {
        std::ranges::replace(treeRoot, '/', '\\');
        argument.replace(0, 7, treeRoot);
      } else if (argument.starts_with("{root}")) {
        argument.replace(0, 6, treeRoot);
      }
      arguments.push_back(argument);
    }
    ProgramOptions options;
    options.workingDirectory = tree.path() / c.workIn;
    const ProgramRun run = runProgram(arguments, options);
    EXPECT_EQ(run.exitCode, 0) << run.text();
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const ByteString expected =
          c.files[i] == c.rewritten
              ? rewrittenAlone(originals[i], {arguments.begin() + 1, arguments.end()})
              : originals[i];
      EXPECT_EQ(tree.read(c.files[i]), expected) << c.files[i];
    }
  }
}

// The file name is the first argument whole, a blank inside it included;
// the pens are the arguments after it. Without a pen after it, the name
// is no pen: the usage lines.
TEST_F(RewriteTest, ANameWithABlankIsOneArgument) {
  const ByteString original = patterned(700);
  for (const char* name : {"notes 2.txt", "notes", "2.txt"}) folder.write(name, original);
  const ProgramRun run = mgvl({"notes 2.txt", "5"});
  EXPECT_EQ(run.exitCode, 0) << run.text();
  EXPECT_TRUE(run.text().ends_with("Busy flipping bits in file NOTES 2.TXT " + ALPHA + "\x18\x12" +
                                   OMEGAS + "\r\n"))
      << run.text();
  EXPECT_EQ(folder.read("notes 2.txt"), rewrittenAlone(original, {"5"}));
  EXPECT_EQ(folder.read("notes"), original);
  EXPECT_EQ(folder.read("2.txt"), original);

  EXPECT_EQ(mgvl({"", "  ", "  notes 2.txt ", "5"}).exitCode, 0);
  EXPECT_EQ(folder.read("notes 2.txt"), original);

  const ProgramRun alone = mgvl({"notes 2.txt"});
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_TRUE(alone.text().find("Useage;->  MGVL filename.ext") != std::string::npos) << alone.text();
  for (const char* name : {"notes 2.txt", "notes", "2.txt"}) EXPECT_EQ(folder.read(name), original);
}

// Command lines whose arguments hold no blank inside keep what they did:
// blanks around the words and empty arguments change nothing, and a tab is
// no blank.
TEST_F(RewriteTest, ArgumentsWithoutABlankInsideKeepTheirMeaning) {
  const ByteString original = patterned(900);
  folder.write("data.bin", original);
  const ProgramRun plain = mgvl({"data.bin", "5"});
  folder.write("data.bin", original);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"  data.bin  ", " 5 "},
        std::vector<std::string>{"", "data.bin", "", "5"}}) {
    const ProgramRun run = mgvl(arguments);
    EXPECT_EQ(run.text(), plain.text());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(folder.read("data.bin"), rewrittenAlone(original, {"5"}));
    folder.write("data.bin", original);
  }
  const ProgramRun oneWord = mgvl({"data.bin\t5"});
  EXPECT_EQ(oneWord.exitCode, 1);
  EXPECT_TRUE(oneWord.text().find("Useage;->  MGVL filename.ext") != std::string::npos);
  const ProgramRun tab = mgvl({"data\t.bin", "5"});
  EXPECT_TRUE(std::regex_match(tab.text(), std::regex(BANNER + runTimeError("Bad file name"))))
      << tab.text();
  EXPECT_EQ(folder.read("data.bin"), original);
}

// Blanks at either end of the first argument are the name's own: the
// entry of exactly that name is the one rewritten, and without one, the
// name the old system read. The progress line shows the name as the old
// system's command line gave it, in every case.
TEST_F(RewriteTest, BlanksAtTheEndsOfTheNameAreTyped) {
  const struct {
    const char* typed;
    std::vector<std::string> files;
    const char* rewritten;
  } cases[] = {
      {"notes.txt ", {"notes.txt", "notes.txt "}, "notes.txt "},
      {"notes.txt ", {"notes.txt"}, "notes.txt"},
      {" notes.txt", {"notes.txt", " notes.txt"}, " notes.txt"},
      {" notes.txt", {"notes.txt"}, "notes.txt"},
      {" notes.txt  ", {"notes.txt", " notes.txt  ", "notes.txt  "}, " notes.txt  "},
      {"notes.txt", {"notes.txt", "notes.txt ", " notes.txt"}, "notes.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.typed + "'");
    TemporaryFolder tree;
    std::vector<ByteString> originals;
    // Of one length, so that every run shows the same progress line.
    for (const std::string& file : c.files) {
      originals.push_back(patterned(700));
      originals.back().front() = static_cast<Byte>(originals.size());
      tree.write(file, originals.back());
    }
    ProgramOptions options;
    options.workingDirectory = tree.path();
    const ProgramRun run = runProgram({c.typed, "7"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.text();
    EXPECT_TRUE(run.text().ends_with("Busy flipping bits in file NOTES.TXT " + ALPHA + "\x18\x12" + OMEGAS +
                                     "\r\n"))
        << run.text();
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const ByteString expected = c.files[i] == c.rewritten ? rewrittenAlone(originals[i], {"7"}) : originals[i];
      EXPECT_EQ(tree.read(c.files[i]), expected) << "'" << c.files[i] << "'";
    }
  }
}

// On Linux a file may have a name that the old system kept for a device:
// that file is rewritten like any other, however the name reaches it; a
// device's name with no such file there is still the device, and leaves
// every file alone.
TEST_F(RewriteTest, AFileNamedLikeADeviceIsRewritten) {
  const ByteString secret = bytesOf("secret ledger\n");
  const ByteString rewritten = rewrittenAlone(secret, {"1234"});
  for (const std::string name :
       {"aux.dat", "nul", "CON.TXT", "com1.bin", "clock$.txt", "lpt1", "prn.log", "Aux", "nul.tar.gz"}) {
    for (const std::string& typed : {name, "./" + name, (folder.path() / name).string()}) {
      folder.write(name, secret);
      const ProgramRun run = mgvl({typed, "1234"});
      EXPECT_EQ(run.exitCode, 0) << typed << ": " << run.text();
      EXPECT_EQ(folder.read(name), rewritten) << typed;
    }
    fs::remove(folder.path() / name);
  }
  // Found in another case, as any name is.
  folder.write("aux.dat", secret);
  EXPECT_EQ(mgvl({"AUX.DAT", "1234"}).exitCode, 0);
  EXPECT_EQ(folder.read("aux.dat"), rewritten);
  // No such file: the null device, which takes the passes and keeps nothing.
  folder.write("other.dat", secret);
  const ProgramRun device = mgvl({"nul", "1234"});
  EXPECT_EQ(device.exitCode, 0) << device.text();
  EXPECT_EQ(folder.read("other.dat"), secret);
  EXPECT_FALSE(fs::exists(folder.path() / "nul"));
}

}  // namespace
}  // namespace mgvl::testing
