// mgvl-recover.exe under wine, on files that the Linux mgvl scrambled: it
// finds the pen, prints a command that mgvl takes (the name quoted as cmd
// and PowerShell read it), leaves the file as it was, and gives no sure
// answer where no pen fits. Without a Windows build it is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRunner.hpp"
#include "support/TmuxSession.hpp"
#include "wine/WineEnvironment.hpp"

namespace mgvl::testing {
namespace {

namespace fs = std::filesystem;

ByteString letter() {
  std::string text;
  for (int line = 0; line < 40; ++line) {
    text += "Line " + std::to_string(line) + " of the minutes: the ledgers were checked and found in order.\r\n";
  }
  text += "\x1A";
  return ByteString(text.begin(), text.end());
}

class WineRecoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(MGVL_WINDOWS_RECOVER)) {
      GTEST_SKIP() << "no Windows build of mgvl-recover at " << MGVL_WINDOWS_RECOVER;
    }
  }

  // Scrambled in place by the Linux mgvl.
  void scramble(const std::string& name, const ByteString& original, const std::string& pen) {
    folder.write(name, original);
    ProgramOptions options;
    options.workingDirectory = folder.path();
    ASSERT_EQ(runProgram({name, pen}, options).exitCode, 0);
  }

  ProgramRun recover(const std::vector<std::string>& arguments) {
    ProgramOptions options;
    options.workingDirectory = folder.path();
    options.program = MGVL_WINE_RUN;
    options.environment = wineEnvironment();
    std::vector<std::string> command{MGVL_WINDOWS_RECOVER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, options);
  }

  TemporaryFolder folder;
};

// The pen of the report's restoring command, "  mgvl NAME PEN" with the
// name as printed; empty where there is none.
std::string penAfter(const std::string& report, const std::string& printedName) {
  const std::string head = "  mgvl " + printedName + " ";
  const std::size_t at = report.find(head);
  if (at == std::string::npos) return "";
  const std::size_t start = at + head.size();
  return report.substr(start, report.find_first_of("\r\n ", start) - start);
}

TEST_F(WineRecoverTest, FindsThePenOfALetterAndLeavesTheFile) {
  const ByteString original = letter();
  const struct {
    std::string name;
    std::string printed;
  } cases[] = {
      {"MINUTES.TXT", "MINUTES.TXT"},
      {"my notes.txt", "\"my notes.txt\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scramble(c.name, original, "1234.5");
    const ByteString scrambled = folder.read(c.name);
    const ProgramRun run = recover({c.name});
    EXPECT_EQ(run.exitCode, 0) << run.text();
    EXPECT_NE(run.text().find("Assumed: the original is a text.\r\n"), std::string::npos) << run.text();
    const std::string pen = penAfter(run.text(), c.printed);
    ASSERT_FALSE(pen.empty()) << run.text();
    EXPECT_EQ(folder.read(c.name), scrambled);
    // The pen printed restores the file (it may be another pen of the same
    // keystream than the one given).
    folder.write("COPY.TXT", scrambled);
    ProgramOptions options;
    options.workingDirectory = folder.path();
    ASSERT_EQ(runProgram({"COPY.TXT", pen}, options).exitCode, 0);
    EXPECT_EQ(folder.read("COPY.TXT"), original) << pen;
  }
}

TEST_F(WineRecoverTest, NoSureAnswerWhereNoPenFits) {
  std::mt19937 random(21);
  ByteString noise(4096);
  for (Byte& byte : noise) byte = static_cast<Byte>(random());
  folder.write("NOISE.BIN", noise);
  const ProgramRun run = recover({"--text", "NOISE.BIN"});
  EXPECT_TRUE(run.exitCode == 1 || run.exitCode == 6) << run.exitCode << "\n" << run.text();
  EXPECT_EQ(run.text().find("Restore the file with"), std::string::npos) << run.text();
  EXPECT_EQ(folder.read("NOISE.BIN"), noise);
}

// Windows' own word for help, as --help; the report's lines end with CR
// LF, as a Windows text file's do, each of at most 79 columns; and a
// --known text is not said to be typed in UTF-8, which Windows never
// hands over.
TEST_F(WineRecoverTest, HelpForSlashQuestionMarkInWindowsLines) {
  const ProgramRun help = recover({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  const ProgramRun asked = recover({"/?"});
  EXPECT_EQ(asked.exitCode, 0);
  EXPECT_EQ(asked.text(), help.text());
  const std::string text = help.text();
  EXPECT_TRUE(text.starts_with("Usage: mgvl-recover [OPTION]... FILE...\r\n")) << text;
  EXPECT_NE(text.find("  -h, --help, /?           show this help and exit\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("UTF-8"), std::string::npos) << text;
  std::size_t lines = 0;
  for (std::size_t start = 0; start < text.size(); ++lines) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a line without CR LF";
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_LE(line.size(), 79U) << line;
    start = end + 2;
  }
  EXPECT_LT(lines, 40U);
}

// A letter that begins with the text given: the rest of it is the
// minutes, long enough for the text score.
ByteString letterStartingWith(std::string_view start) {
  ByteString text(start.begin(), start.end());
  const ByteString rest = letter();
  text.insert(text.end(), rest.begin(), rest.end());
  return text;
}

// --known's text as the user typed it, letters outside ASCII and box
// drawing included: Windows hands it over in UTF-16, and it is taken in
// code page 437, where the file holds it. A character that code page
// lacks is refused, as on Linux.
TEST_F(WineRecoverTest, KnownTextOutsideAsciiAsTyped) {
  const struct {
    const char* typed;
    std::string_view inFile;  // code page 437
  } cases[] = {
      {"0=Caf\u00e9 au lait", "Caf\x82 au lait"},
      {"0=\u00dcber die B\u00fccher", "\x9a" "ber die B\x81" "cher"},
      {"0=\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2557", "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xbb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Eight known bytes or more, and a pen whose keystream no text alone
    // would give away: the known bytes must be read right.
    scramble("LETTER.TXT", letterStartingWith(c.inFile), "77");
    const ProgramRun run = recover({"--known", c.typed, "LETTER.TXT"});
    EXPECT_EQ(run.exitCode, 0) << run.text();
    EXPECT_NE(run.text().find("Assumed: the original holds the known bytes given"), std::string::npos)
        << run.text();
    const std::string pen = penAfter(run.text(), "LETTER.TXT");
    ASSERT_FALSE(pen.empty()) << run.text();
    folder.write("COPY.TXT", folder.read("LETTER.TXT"));
    ProgramOptions options;
    options.workingDirectory = folder.path();
    ASSERT_EQ(runProgram({"COPY.TXT", pen}, options).exitCode, 0);
    EXPECT_EQ(folder.read("COPY.TXT"), letterStartingWith(c.inFile)) << pen;
  }
  const ProgramRun refused = recover({"--known", "0=\u20ac5", "LETTER.TXT"});
  EXPECT_EQ(refused.exitCode, 2);
}

// A name outside ASCII reaches the file as typed, and the redirected
// report gives it in code page 437, as mgvl's own output would: the byte
// of é there is 130, not the ANSI code page's 233.
TEST_F(WineRecoverTest, ANameOutsideAsciiInCodePage437) {
  scramble("caf\u00e9.txt", letter(), "1234.5");
  const ProgramRun run = recover({"caf\u00e9.txt"});
  EXPECT_EQ(run.exitCode, 0) << run.text();
  EXPECT_TRUE(run.text().starts_with("caf\x82.txt: ")) << run.text();
  EXPECT_NE(run.text().find("  mgvl \"caf\x82.txt\" "), std::string::npos) << run.text();
  EXPECT_EQ(run.text().find("\xe9"), std::string::npos) << run.text();
}

// A name with %: the command printed for cmd, typed into cmd as printed,
// reaches mgvl with the name as it is (no variable put in for %PATH%),
// and restores the file; PowerShell gets a line of its own.
TEST_F(WineRecoverTest, ANameWithPercentRestoredByTheCommandTypedInCmd) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (!fs::exists(MGVL_WINDOWS_PROGRAM)) GTEST_SKIP() << "no Windows build of mgvl";
  const std::string name = "p%PATH%q.txt";
  scramble(name, letter(), "555");
  const ProgramRun run = recover({name});
  ASSERT_EQ(run.exitCode, 0) << run.text();
  const std::string head = "Restore the file with:\r\n  ";
  const std::size_t at = run.text().find(head);
  ASSERT_NE(at, std::string::npos) << run.text();
  const std::size_t start = at + head.size();
  const std::string command = run.text().substr(start, run.text().find("\r\n", start) - start);
  EXPECT_TRUE(command.starts_with("mgvl \"p%\"\"PATH%\"\"q.txt\" ")) << command;
  EXPECT_NE(run.text().find("In PowerShell:\r\n  mgvl 'p%PATH%q.txt' "), std::string::npos) << run.text();

  TmuxSession session(80, 25, folder.path().string());
  std::string wine = "LANG=C.UTF-8 ";
  if (const char* prefix = std::getenv("MGVL_WINEPREFIX")) wine += "MGVL_WINEPREFIX='" + std::string(prefix) + "' ";
  session.run(wine + MGVL_WINE_RUN + " cmd");
  // Each line typed once cmd waits for it: what the echo prints is not
  // what was typed.
  ASSERT_TRUE(session.waitFor("Microsoft Windows", std::chrono::seconds(60)));
  session.run("echo cmd-started-%errorlevel%");
  ASSERT_TRUE(session.waitFor("cmd-started-0", std::chrono::seconds(30)));
  std::string windowsFolder = "Z:" + fs::path(MGVL_WINDOWS_PROGRAM).parent_path().string();
  std::replace(windowsFolder.begin(), windowsFolder.end(), '/', '\\');
  session.run("set PATH=" + windowsFolder + ";%PATH%");
  session.run(command + " > mgvl.log");
  session.run("echo mgvl-ended-%errorlevel%");
  const bool ended = session.waitFor("mgvl-ended-0", std::chrono::seconds(60));
  std::string screen;
  for (const std::string& row : session.screen()) screen += row + "\n";
  ASSERT_TRUE(ended) << screen;
  session.run("exit");
  EXPECT_EQ(folder.read(name), letter());
}

// A name too long for mgvl from the working folder: the report goes to the
// file's own folder with pushd, and its lines, run by cmd as a user pastes
// them, restore the file.
TEST_F(WineRecoverTest, ALongNameIsRestoredFromItsOwnFolder) {
  const ByteString original = letter();
  std::string relative;
  for (char c : std::string("abcd")) relative += std::string(30, c) + "/";
  fs::create_directories(folder.path() / relative);
  folder.write(relative + "LONG.TXT", original);
  ProgramOptions inFolder;
  inFolder.workingDirectory = folder.path() / relative;  // the name is too long from the top
  ASSERT_EQ(runProgram({"LONG.TXT", "5"}, inFolder).exitCode, 0);
  const ProgramRun run = recover({relative + "LONG.TXT"});
  ASSERT_EQ(run.exitCode, 0) << run.text();
  const std::string lead = "Restore the file with:\r\n";
  const std::size_t at = run.text().find(lead);
  ASSERT_NE(at, std::string::npos) << run.text();
  const std::string lines = run.text().substr(at + lead.size());
  EXPECT_TRUE(lines.starts_with("  pushd Z:")) << lines;
  EXPECT_NE(lines.find("\r\n  mgvl LONG.TXT 5\r\n  popd\r\n"), std::string::npos) << lines;
  std::string batch = "@set PATH=Z:" + fs::path(MGVL_WINDOWS_RECOVER).parent_path().string() + ";%PATH%\r\n" + lines;
  for (char& c : batch) if (c == '/') c = '\\';
  folder.write("PASTED.BAT", ByteString(batch.begin(), batch.end()));
  ProgramOptions options;
  options.workingDirectory = folder.path();
  options.program = MGVL_WINE_RUN;
  options.environment = wineEnvironment();
  ASSERT_EQ(runProgram({"cmd", "/c", "PASTED.BAT"}, options).exitCode, 0);
  EXPECT_EQ(folder.read(relative + "LONG.TXT"), original);
}

TEST_F(WineRecoverTest, ARefusedCommandLineIsStatusTwo) {
  const ProgramRun run = recover({"--pens"});
  EXPECT_EQ(run.exitCode, 2) << run.text();
}

}  // namespace
}  // namespace mgvl::testing
