#include "command/Driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/Console.hpp"
#include "runtime/Runtime.hpp"
#include "support/TestMachine.hpp"

namespace mgvl {
namespace {

// The texts as a script that redirects the output receives them.
class DriverTextsTest : public ::testing::Test {
 protected:
  // Follows the order of the real start-up, display first and redirection second. A failed
  // ASSERT_TRUE here makes GoogleTest skip the test body, so no text is compared on a console that
  // was not set up.
  void SetUp() override {
    ASSERT_TRUE(initConsoleDisplay(runtime));
    initConsoleRedirection(runtime);
  }
  std::string output() { return machine.redirectedText(); }

  // Must stay declared before runtime, which keeps a reference to this machine's platform: members
  // are built in this order and destroyed in reverse.
  testing::TestMachine machine{testing::withOutputRedirected()};
  Runtime runtime{machine.platform};
};

// Compared byte for byte, so the odd spellings and the CR LF line ends are part of what is
// expected; changing them here alone fails both usage tests.
const std::string OLD_USAGE =
    "You have given me impropper information. Try again.\r\n"
    "I will encrypt (or decrypt) and OVERWRITE your original file. Backup accordingly\r\n"
    "Note that DOS does not really destroy a deleted file until it is overwritten\r\n"
    "Useage;->  MGVL filename.ext pen1 [pen2 [pen3 [etc]]]\r\n"
    "where pen1 pen2 etc are one to ten personal encryption numbers each\r\n"
    "between  0.000000000000000000000000000000000000000000001401299 (1.401298E-45)\r\n"
    "and  340282356234567890123456789012345678901 (3.402823E+38)\r\n"
    "Quirks: encrypt and decrypt are exactly the same!  No commas allowed\r\n"
    "no embedded spaces allowed in exponential notation.  More info in MGVL.DOX\r\n";

const std::string NOTICE_START =
    "Please read before you rely on this program.\r\n"
    "\r\n"
    "Your file is rewritten in place: each byte is combined with a keystream. It\r\n"
    "keeps its length, and it is never copied, renamed or deleted.\r\n"
    "The same command with the same pens restores the file. The order in which\r\n"
    "the pens are given does not matter, and a pen given twice cancels out.\r\n"
    "Keep your pens safe: without every one of them the file cannot be restored.\r\n";

// Opens with the blank line that follows the system's own paragraph. Its last line holds for pens
// that do not cancel out; CancellingPensEndTheWindowsNoticeToo covers the other ending.
const std::string NOTICE_END =
    "\r\n"
    "A plain warning: this scrambling exists so that files of the old program\r\n"
    "can still be read and written. It is not strong encryption. Its generator\r\n"
    "has only 16,777,216 keystreams, which a modern computer tries in seconds.\r\n"
    "Do not rely on it to keep a secret from anyone who wants to read the file.\r\n"
    "\r\n"
    "Working on your file now.\r\n";

TEST_F(DriverTextsTest, LinuxUsageNamesTheManualPage) {
  // Comparing the whole output also catches anything printed before or after the usage text.
  printUsage(runtime, LINUX_TEXTS);
  EXPECT_EQ(output(), OLD_USAGE + "Questions and more: man mgvl\r\n");
}

TEST_F(DriverTextsTest, WindowsUsageNamesTheManualInTheZip) {
  printUsage(runtime, WINDOWS_TEXTS);
  EXPECT_EQ(output(), OLD_USAGE + "Questions and more: mgvl.txt, next to mgvl.exe\r\n");
}

TEST_F(DriverTextsTest, LinuxNoticeNamesRecoverAndSignals) {
  // The last argument tells whether the pens cancel each other out; false asks for the ordinary
  // ending.
  printNotice(runtime, LINUX_TEXTS, false);
  EXPECT_EQ(output(),
            NOTICE_START +
                "A lost pen can often be found again from the file itself with mgvl-recover.\r\n"
                "Keep a backup of the file until you have seen that it restores.\r\n"
                "Signals wait until the file is done. SIGKILL (kill -9) and a power cut cannot:\r\n"
                "each block then holds every pen or none; the same command does not restore it.\r\n" +
                NOTICE_END);
}

// mgvl-recover ships for Windows too, but Windows has no signals to speak
// of: what ends a run there is the window's close.
TEST_F(DriverTextsTest, WindowsNoticeNamesRecoverAndTheWindowsClose) {
  printNotice(runtime, WINDOWS_TEXTS, false);
  EXPECT_EQ(output(),
            NOTICE_START +
                "A lost pen can often be found again from the file itself with mgvl-recover.\r\n"
                "Keep a backup of the file until you have seen that it restores.\r\n"
                "A closed window waits a few seconds at most; End task and a power cut cannot:\r\n"
                "each block then holds every pen or none; the same command does not restore it.\r\n" +
                NOTICE_END);
}

// Pens that cancel each other change the notice's last line on either
// system, and nothing else.
TEST_F(DriverTextsTest, CancellingPensEndTheWindowsNoticeToo) {
  printNotice(runtime, WINDOWS_TEXTS, true);
  const std::string text = output();
  const std::string last =
      "\r\nYour pens cancel each other out: the file will not change. Working on it now.\r\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_EQ(text.find("Working on your file now."), std::string::npos);
  EXPECT_NE(text.find("A closed window waits"), std::string::npos);
}

// The notice is the old screen's 18 lines on either system, each of at
// most 79 columns (a line of 80 would wrap into a second row), so that the
// banner stays on a screen of 25 rows under a progress line of three.
TEST_F(DriverTextsTest, EveryNoticeIsEighteenLinesOfAtMost79Columns) {
  struct Case {
    const char* system;
    const SystemTexts& texts;
    bool cancelling;
  };
  const Case cases[] = {
      {"Linux", LINUX_TEXTS, false},
      {"Linux, cancelling pens", LINUX_TEXTS, true},
      {"Windows", WINDOWS_TEXTS, false},
      {"Windows, cancelling pens", WINDOWS_TEXTS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    const std::size_t before = output().size();
    printNotice(runtime, c.texts, c.cancelling);
    const std::string text = output().substr(before);
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
      const std::size_t end = text.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << "a line without its CR LF";
      const std::string line = text.substr(start, end - start);
      EXPECT_LE(line.size(), 79u) << line;
      for (char character : line) EXPECT_TRUE(character >= ' ' && character <= '~') << line;
      start = end + 2;
    }
    EXPECT_EQ(lines, 18u);
  }
}

// Help and version go to standard output with each line ended as the
// system's text files end their lines when that is a file or pipe, and by
// CR LF on the terminal or console.
TEST(DriverOwnLines, HelpAndVersionLinesEndAsTheSystemsTextFiles) {
  struct Case {
    const char* where;
    const SystemTexts& system;
    platform::host::StreamKind output;
    std::string lineEnd;
  };
  const Case cases[] = {
      {"Linux, redirected", LINUX_TEXTS, platform::host::StreamKind::File, "\n"},
      {"Linux, on the terminal", LINUX_TEXTS, platform::host::StreamKind::Console, "\r\n"},
      {"Windows, redirected", WINDOWS_TEXTS, platform::host::StreamKind::File, "\r\n"},
      {"Windows, on the console", WINDOWS_TEXTS, platform::host::StreamKind::Console, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    testing::HostSetup setup;
    setup.output = c.output;
    testing::TestMachine machine{setup};
    Runtime runtime{machine.platform};
    ASSERT_TRUE(initConsoleDisplay(runtime));
    initConsoleRedirection(runtime);
    printVersion(runtime, c.system);
    printHelp(runtime, c.system);
    const std::string redirected = machine.redirectedText();
    const ByteString& onScreen = machine.console.terminalText;
    const std::string written = c.output == platform::host::StreamKind::File
                                    ? redirected
                                    : std::string(onScreen.begin(), onScreen.end());
    // The version line: "mgvl" and the version, then the line end.
    const std::size_t versionEnd = written.find(c.lineEnd);
    ASSERT_NE(versionEnd, std::string::npos) << written;
    const std::string version = written.substr(0, versionEnd);
    EXPECT_TRUE(version.starts_with("mgvl ")) << version;
    EXPECT_EQ(version.find_first_of("\r\n"), std::string::npos) << version;
    const std::string help = written.substr(versionEnd + c.lineEnd.size());
    EXPECT_TRUE(help.starts_with("Usage: mgvl FILE PEN1 [PEN2 ... PEN10]" + c.lineEnd)) << help;
    EXPECT_TRUE(help.ends_with("mgvl-recover.txt)." + c.lineEnd) ||
                help.ends_with("(man mgvl-recover)." + c.lineEnd))
        << help;
    // Every line end is the one expected: as many as there are lines.
    std::size_t ends = 0;
    for (std::size_t at = help.find(c.lineEnd); at != std::string::npos;
         at = help.find(c.lineEnd, at + c.lineEnd.size())) {
      ++ends;
    }
    EXPECT_EQ(ends, c.system.helpLines.size());
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), static_cast<long>(ends));
  }
}

// The words of our own, as typed and alone; /? is Windows' word for help,
// and on Linux a file name like any other.
TEST(DriverOwnLines, OwnWordsOfEachSystem) {
  struct Case {
    const char* typed;
    OwnWord onLinux;
    OwnWord onWindows;
  };
  const Case cases[] = {
      {"--help", OwnWord::Help, OwnWord::Help},
      {"-h", OwnWord::Help, OwnWord::Help},
      {"/?", OwnWord::None, OwnWord::Help},
      {"--version", OwnWord::Version, OwnWord::Version},
      {"-V", OwnWord::Version, OwnWord::Version},
      {"-H", OwnWord::None, OwnWord::None},
      {"-v", OwnWord::None, OwnWord::None},
      {"/H", OwnWord::None, OwnWord::None},
      {"/?X", OwnWord::None, OwnWord::None},
      {"?", OwnWord::None, OwnWord::None},
      {"", OwnWord::None, OwnWord::None},
  };
  for (const Case& c : cases) {
    const std::string_view typed = c.typed;
    const ByteString bytes(typed.begin(), typed.end());
    EXPECT_EQ(ownWord(bytes, LINUX_TEXTS), c.onLinux) << c.typed;
    EXPECT_EQ(ownWord(bytes, WINDOWS_TEXTS), c.onWindows) << c.typed;
  }
}

// The Windows help fits an 80 x 24 console as the Linux one fits a
// terminal, and speaks of cmd's and PowerShell's quoting and of the manual
// beside the program, never of Linux's things.
TEST(WindowsHelp, FitsAConsoleAndNamesWindowsThings) {
  std::string help;
  for (std::string_view line : WINDOWS_TEXTS.helpLines) {
    EXPECT_LE(line.size(), 79u) << line;
    for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
    help += std::string(line) + "\n";
  }
  EXPECT_LT(WINDOWS_TEXTS.helpLines.size(), 24u);
  for (const char* needed : {"/? | --help", "--version", "--ask FILE", "\"FILE WITH BLANKS\"", "^&H1F", "'&H1F'", " 255 ",
                             "mgvl.txt", "mgvl-recover (mgvl-recover.txt)"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
  for (const char* linuxThing : {"man ", "shell"}) {
    EXPECT_EQ(help.find(linuxThing), std::string::npos) << linuxThing;
  }
}

}  // namespace
}  // namespace mgvl
