// The pens asked for rather than given on the command line: from a pipe,
// and typed twice in a real terminal. Whatever the pens, the run is the one
// the same pens on the command line give.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/ProgramRunner.hpp"
#include "support/TmuxSession.hpp"

namespace mgvl::testing {
namespace {

const std::string CONTENTS = "A ledger of debts, line by line.\n";

ByteString bytes(const std::string& text) { return ByteString(text.begin(), text.end()); }

struct Outcome {
  int exitCode = -1;
  std::string output;
  ByteString file;
};

Outcome runIn(const TemporaryFolder& folder, const std::vector<std::string>& arguments,
              std::optional<std::string> input = std::nullopt) {
  folder.write("ledger.dat", bytes(CONTENTS));
  ProgramOptions options;
  options.workingDirectory = folder.path();
  options.standardInput = std::move(input);
  const ProgramRun run = runProgram(arguments, options);
  return Outcome{run.exitCode, run.text(), folder.read("ledger.dat")};
}

// One line of a pipe is the pens as typed after the file name: the same
// file, output and exit code as the command line with that text after the
// name, for pens taken, refused, too many, unreadable, and none at all.
TEST(AskedPens, ALineFromAPipeIsThePensOfTheCommandLine) {
  const struct {
    const char* line;     // as the pipe holds it
    const char* pens;     // the same text on the command line; nothing: no pens
    int exitCode;
  } cases[] = {
      {"3 4\n", "3 4", 0},
      {"3 4", "3 4", 0},
      {"  12.5E3   &H1F  \r\n", "  12.5E3   &H1F  \r", 0},
      {"7\nsecond line, not read\n", "7", 0},
      {"0\n", "0", 1},
      {"1 2 3 4 5 6 7 8 9 10 11\n", "1 2 3 4 5 6 7 8 9 10 11", 1},
      {"1E99\n", "1E99", 2},
      {"", nullptr, 1},
      {"\n", nullptr, 1},
  };
  TemporaryFolder folder;
  for (const auto& c : cases) {
    std::vector<std::string> plain = {"ledger.dat"};
    if (c.pens != nullptr) plain.push_back(c.pens);
    const Outcome expected = runIn(folder, plain);
    const Outcome asked = runIn(folder, {"--ask", "ledger.dat"}, c.line);
    EXPECT_EQ(asked.exitCode, c.exitCode) << c.line;
    EXPECT_EQ(asked.exitCode, expected.exitCode) << c.line;
    EXPECT_EQ(asked.output, expected.output) << c.line;
    EXPECT_EQ(asked.file, expected.file) << c.line;
    if (c.exitCode == 0) {
      EXPECT_NE(asked.file, bytes(CONTENTS)) << c.line;
    }
  }
}

// A name with blanks is the name whole after the word, as it is first on
// the command line; without a name nothing is asked and nothing read.
TEST(AskedPens, TheNameAfterTheWordIsTheFirstArgument) {
  TemporaryFolder folder;
  folder.write("my ledger.dat", bytes(CONTENTS));
  ProgramOptions options;
  options.workingDirectory = folder.path();
  options.standardInput = "5\n";
  const ProgramRun asked = runProgram({"--ask", "my ledger.dat"}, options);
  const ByteString scrambled = folder.read("my ledger.dat");
  folder.write("my ledger.dat", bytes(CONTENTS));
  options.standardInput.reset();
  const ProgramRun plain = runProgram({"my ledger.dat", "5"}, options);
  EXPECT_EQ(asked.exitCode, 0);
  EXPECT_EQ(asked.output, plain.output);
  EXPECT_EQ(scrambled, folder.read("my ledger.dat"));

  options.standardInput = "5\n";
  const ProgramRun alone = runProgram({"--ask"}, options);
  options.standardInput.reset();
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_EQ(alone.output, runProgram({}, options).output);
}

// A line longer than any command line (a file without line ends, say) is
// no line of pens: nothing is opened.
TEST(AskedPens, AnEndlessLineIsRefused) {
  TemporaryFolder folder;
  const Outcome asked = runIn(folder, {"--ask", "ledger.dat"}, std::string(100000, '7'));
  EXPECT_EQ(asked.exitCode, 1);
  EXPECT_EQ(asked.output, "");
  EXPECT_EQ(asked.file, bytes(CONTENTS));
}

// A terminal of its own for each run, so that what one shows is not in
// the other's history.
struct Terminal {
  explicit Terminal(const std::string& folder) : session(80, 25, folder) {}

  // Every line the terminal showed, the scrolled-away ones too.
  std::string everythingShown() {
    std::string text;
    for (const auto& rows : {session.scrollback(), session.screen()}) {
      for (const std::string& row : rows) text += row + "\n";
    }
    return text;
  }

  // The screen once the mark is shown and the shell's prompt is back.
  std::vector<std::string> screenAfter(const std::string& mark) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const auto rows = session.screen();
      const auto done = std::find(rows.begin(), rows.end(), mark);
      if (done != rows.end() && done + 1 != rows.end() && done[1] == "$") return rows;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return session.screen();
  }

  // The terminal echoes what is typed again: the program gave its modes
  // back. The mark is made by the shell, so the command line does not hold it.
  bool echoesAgain() {
    session.run("echo \"echo-is-$(stty -a | grep -q ' echo ' && echo on || echo off)\"");
    return session.waitFor("echo-is-on", std::chrono::seconds(5));
  }

  TmuxSession session;
};

// Typed twice alike, the pens rewrite the file as on the command line (the
// same pens restore what the command line scrambled), and the screen is the
// one that command leaves; the erase key mends a slip; the pens are never
// shown, and the terminal echoes again afterwards.
TEST(AskedPensAtTheTerminal, TypedTwiceAlikeTheyAreThePensOfTheCommandLine) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TemporaryFolder folder;
  folder.write("ledger.dat", bytes(CONTENTS));
  std::vector<std::string> plainScreen;
  {
    Terminal plain(folder.path().string());
    plain.session.run(MGVL_PROGRAM_PATH " ledger.dat 31.25 '&HBEE'; echo exit-$?");
    plainScreen = plain.screenAfter("exit-0");
  }
  ASSERT_NE(folder.read("ledger.dat"), bytes(CONTENTS));

  Terminal asked(folder.path().string());
  asked.session.run(MGVL_PROGRAM_PATH " --ask ledger.dat; echo exit-$?");
  ASSERT_TRUE(asked.session.waitFor("Pens:"));
  asked.session.pressKey("-l '31.25 &HBEX'");
  asked.session.pressKey("BSpace");
  asked.session.run("E");
  ASSERT_TRUE(asked.session.waitFor("Again:"));
  asked.session.run("31.25 &HBEE");
  EXPECT_EQ(asked.screenAfter("exit-0"), plainScreen);
  EXPECT_EQ(folder.read("ledger.dat"), bytes(CONTENTS));
  const std::string shown = asked.everythingShown();
  EXPECT_EQ(shown.find("31.25"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("HBE"), std::string::npos) << shown;
  EXPECT_TRUE(asked.echoesAgain());
}

// Two typings that differ, and the interrupt key at either prompt, open
// nothing: the file named is missing, and its error never comes.
TEST(AskedPensAtTheTerminal, DifferingOrInterruptedNothingIsOpened) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* what;
    std::vector<std::string> keys;  // after the first prompt; "" waits for the second
    const char* shown;
  } cases[] = {
      {"differing", {"-l 5", "Enter", "", "-l 6", "Enter"},
       "The pens typed twice differ. Nothing done."},
      {"interrupted first", {"-l 5", "C-c"}, nullptr},
      {"interrupted again", {"-l 5", "Enter", "", "-l 5", "C-c"}, nullptr},
  };
  int number = 0;
  for (const auto& c : cases) {
    TemporaryFolder folder;
    Terminal terminal(folder.path().string());
    const std::string mark = "case-" + std::to_string(++number) + "-exit-1";
    terminal.session.run(MGVL_PROGRAM_PATH " --ask missing.dat; echo case-" +
                         std::to_string(number) + "-exit-$?");
    ASSERT_TRUE(terminal.session.waitFor("Pens:")) << c.what;
    for (const std::string& key : c.keys) {
      if (key.empty()) {
        ASSERT_TRUE(terminal.session.waitFor("Again:")) << c.what;
      } else {
        terminal.session.pressKey(key);
      }
    }
    ASSERT_TRUE(terminal.session.waitFor(mark)) << c.what << "\n" << terminal.everythingShown();
    const std::string shown = terminal.everythingShown();
    if (c.shown != nullptr) {
      EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << shown;
    }
    EXPECT_EQ(shown.find("File not found"), std::string::npos) << c.what << shown;
    EXPECT_EQ(shown.find("Magister"), std::string::npos) << c.what << shown;
    EXPECT_TRUE(terminal.echoesAgain()) << c.what;
  }
}

// A job started in the background reads nothing from the terminal (the
// system would stop it, and what is typed then would be echoed): its
// input ends at once, and no pens give the usage outcome.
TEST(AskedPensAtTheTerminal, ABackgroundJobAsksNothing) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TemporaryFolder folder;
  folder.write("ledger.dat", bytes(CONTENTS));
  Terminal terminal(folder.path().string());
  terminal.session.run("set -m; " MGVL_PROGRAM_PATH " --ask ledger.dat >out.txt & wait $!; echo bg-exit-$?");
  ASSERT_TRUE(terminal.session.waitFor("bg-exit-1")) << terminal.everythingShown();
  EXPECT_EQ(terminal.everythingShown().find("Pens:"), std::string::npos);
  EXPECT_EQ(folder.read("ledger.dat"), bytes(CONTENTS));
  const ByteString output = folder.read("out.txt");
  EXPECT_NE(std::string(output.begin(), output.end()).find("You have given me impropper"),
            std::string::npos);
}

}  // namespace
}  // namespace mgvl::testing
