// The real program in a real terminal, as a user sees it: 80 x 25, and
// the widest and tallest terminals.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/ProcessWatch.hpp"
#include "support/ProgramRunner.hpp"
#include "support/TmuxSession.hpp"

namespace mgvl::testing {
namespace {

// The command lines of the running mgvl processes, as other users' process
// listings read them. A process that ends while it is read is passed over:
// reading its command line then fails (and libstdc++ throws).
std::vector<std::string> runningCommandLines() {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    try {
      std::ifstream file(entry.path() / "cmdline", std::ios::binary);
      std::string line(std::istreambuf_iterator<char>(file), {});
      if (line.starts_with(MGVL_PROGRAM_PATH)) lines.push_back(line);
    } catch (const std::ios_base::failure&) {
    }
  }
  return lines;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    session = std::make_unique<TmuxSession>(80, 25, folder.path().string());
  }

  TemporaryFolder folder;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(TerminalTest, UsageOnAClearedScreenAndThePromptBackAfterwards) {
  session->run("ls / > /dev/null; " MGVL_PROGRAM_PATH "; echo exit-$?");
  ASSERT_TRUE(session->waitFor("exit-1"));
  const auto rows = session->screen();
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Magister Vell at your service. Control = VL6, modified 930305");
  EXPECT_EQ(rows[1], "Licensed to Orrin Traders, built 930818");
  EXPECT_EQ(rows[2], "You have given me impropper information. Try again.");
  EXPECT_EQ(rows[3],
            "I will encrypt (or decrypt) and OVERWRITE your original file. Backup accordingly");
  EXPECT_EQ(rows[11], "Questions and more: man mgvl");
  EXPECT_EQ(rows[12], "exit-1");
  EXPECT_EQ(rows[13], "$");
  EXPECT_TRUE(session->cursorVisible());
  EXPECT_EQ(session->cursorRow(), 14);
}

// The version line and the help are a shell's output like any other: on
// the line after what was on the screen, not over the top corner, with
// nothing cleared.
TEST_F(TerminalTest, VersionAndHelpLandWhereTheShellsOutputDoes) {
  const struct {
    const char* word;
    const char* first;
    const char* last;
  } cases[] = {
      {"--version", "mgvl 1.0.0", "mgvl 1.0.0"},
      {"-h", "Usage: mgvl FILE PEN1 [PEN2 ... PEN10]", "mgvl-recover (man mgvl-recover)."},
  };
  for (const auto& c : cases) {
    // The word in the mark: neither the command line as typed nor the case
    // before holds it.
    const std::string done = std::string(c.word) + "-exit-0";
    session->run(std::string("clear; printf 'one\\ntwo\\nthree\\n'; ") + MGVL_PROGRAM_PATH + " " +
                 c.word + "; echo " + c.word + "-exit-$?");
    ASSERT_TRUE(session->waitFor(done)) << c.word;
    const auto rows = session->screen();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0], "one") << c.word;
    EXPECT_EQ(rows[1], "two") << c.word;
    EXPECT_EQ(rows[2], "three") << c.word;
    EXPECT_EQ(rows[3], c.first) << c.word;
    const auto last = std::find(rows.begin(), rows.end(), c.last);
    ASSERT_NE(last, rows.end()) << c.word;
    EXPECT_EQ(last[1], done) << c.word;
    EXPECT_TRUE(session->cursorVisible()) << c.word;
  }
}

// A job started in the background leaves the terminal alone, whatever its
// streams: it is not stopped for the terminal, draws nothing on it and
// waits for no key, and rewrites its file (or reports its error) to the
// end. What it prints on the terminal comes as the lines a redirected run
// writes, its glyphs as the terminal shows them; a terminal that stops
// background output gets nothing.
TEST_F(TerminalTest, BackgroundJobRunsToTheEndAndLeavesTheTerminalAlone) {
  const std::vector<std::string> none;
  const std::vector<std::string> rewritten = {
      "Magister Vell at your service. Control = VL6, modified 930305",
      "Licensed to Orrin Traders, built 930818",
      "Please read before you rely on this program.",
  };
  const std::vector<std::string> missing = {
      "Magister Vell at your service. Control = VL6, modified 930305",
      "Licensed to Orrin Traders, built 930818",
      "",
      "File not found in module MGVL     at address ",
  };
  const struct {
    const char* before;
    const char* command;
    const char* exit;
    const std::vector<std::string>& lines;
    const char* last;
  } cases[] = {
      {"", " bg.txt 7 >out.txt 2>&1 </dev/null", "exit-0", none, nullptr},
      {"", " bg.txt 7 >/dev/null", "exit-0", none, nullptr},
      {"", " bg.txt 7", "exit-0", rewritten, "Busy flipping bits in file BG.TXT \u03b1\u2195\u03a9\u03a9"},
      {"", " missing.txt 7", "exit-2", missing, nullptr},
      {"stty tostop; ", " bg.txt 7", "exit-0", none, nullptr},
      {"stty tostop; ", " missing.txt 7", "exit-2", none, nullptr},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string original = "background";
    folder.write("bg.txt", ByteString(original.begin(), original.end()));
    // Each case's own mark, which neither the command line as typed nor an
    // earlier case's output holds.
    const std::string mark = "case-" + std::to_string(++number) + "-";
    const auto where = ::testing::Message() << c.before << c.command;
    session->run("clear; set -m; " + std::string(c.before) + "echo before; " MGVL_PROGRAM_PATH +
                 c.command + " & wait $!; echo " + mark + "exit-$?; stty -tostop");
    ASSERT_TRUE(session->waitFor(mark + c.exit)) << where << ": " << session->screen()[1];
    const auto rows = session->screen();
    EXPECT_EQ(rows[0], "before") << where << ": the background job drew on the terminal";
    const auto end = std::find(rows.begin(), rows.end(), mark + c.exit);
    ASSERT_NE(end, rows.end()) << where;
    const std::vector<std::string> printed(rows.begin() + 1, end);
    if (c.last) {
      ASSERT_FALSE(printed.empty()) << where;
      EXPECT_EQ(printed.back(), c.last) << where;
    }
    ASSERT_GE(printed.size(), c.lines.size()) << where;
    for (std::size_t line = 0; line < c.lines.size(); ++line) {
      EXPECT_TRUE(printed[line].starts_with(c.lines[line])) << where << ": " << printed[line];
    }
    if (c.lines.empty()) {
      EXPECT_EQ(printed, none) << where;
    }
    EXPECT_EQ(std::count(printed.begin(), printed.end(), "Hit any key to return to system"), 0)
        << where;
    const ByteString content = folder.read("bg.txt");
    EXPECT_EQ(content.size(), original.size()) << where;
    if (std::string_view(c.exit) == "exit-0") {
      EXPECT_NE(content, ByteString(original.begin(), original.end())) << where;
    }
    EXPECT_TRUE(session->cursorVisible()) << where;
  }
}

// A script that runs the program under timeout, which puts it in a process
// group of its own, out of the terminal's foreground: the report and the
// version line still reach the terminal, and the exit codes are the same.
TEST_F(TerminalTest, ARunUnderTimeoutStillPrints) {
  folder.write("script.sh",
               bytesOf("timeout 5 " MGVL_PROGRAM_PATH " missing.txt 1; echo missing-exit-$?\n"
                       "timeout 5 " MGVL_PROGRAM_PATH " --version; echo version-exit-$?\n"));
  session->run("clear; sh script.sh");
  ASSERT_TRUE(session->waitFor("version-exit-0"));
  const auto rows = session->screen();
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[0], "Magister Vell at your service. Control = VL6, modified 930305");
  EXPECT_EQ(rows[1], "Licensed to Orrin Traders, built 930818");
  EXPECT_EQ(rows[2], "");
  EXPECT_TRUE(rows[3].starts_with("File not found in module MGVL     at address ")) << rows[3];
  EXPECT_EQ(rows[4], "missing-exit-2");
  EXPECT_EQ(rows[5], "mgvl 1.0.0");
  EXPECT_EQ(rows[6], "version-exit-0");
  EXPECT_TRUE(session->cursorVisible());
}

// Standard output is the file named: the output meant for it is shown on
// the terminal, the file gets none of it, and there is no key to wait for.
TEST_F(TerminalTest, OutputThatWouldGoIntoTheFileIsShownOnTheTerminal) {
  {
    std::ofstream file(folder.path() / "log.txt", std::ios::binary);
    file << "an earlier line of the log\n";
  }
  session->run("ls / > /dev/null; " MGVL_PROGRAM_PATH " log.txt 7 >>log.txt; echo exit-$?");
  ASSERT_TRUE(session->waitFor("exit-2"));
  const auto rows = session->screen();
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0], "Magister Vell at your service. Control = VL6, modified 930305");
  EXPECT_EQ(rows[1], "Licensed to Orrin Traders, built 930818");
  EXPECT_TRUE(rows[3].starts_with("Permission denied in module MGVL     at address ")) << rows[3];
  EXPECT_EQ(rows[4], "exit-2");
  std::ifstream file(folder.path() / "log.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "an earlier line of the log\n");
}

// The screen once the run has ended and the shell's prompt is back.
std::vector<std::string> screenAfterTheRun(TmuxSession& session) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto rows = session.screen();
    const auto done = std::find(rows.begin(), rows.end(), "exit-0");
    if (done != rows.end() && done + 1 != rows.end() && done[1] == "$") return rows;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return session.screen();
}

// What the terminal showed before the run (a script's lines, the command
// that started it) is scrolled up into the scrollback before the program
// draws, whether or not the terminal keeps the lines an erase takes away,
// and the picture after the run is the one a run on an empty terminal
// leaves, cell for cell.
TEST(TerminalScrollback, WhatWasShownIsKeptAndThePictureIsTheSame) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* scrollOnClear;
    const char* redirection;
  } cases[] = {{"on", ""}, {"off", ""}, {"off", " >/dev/null"}};
  const ByteString contents(1300, 0x41);
  for (const auto& c : cases) {
    const auto where = ::testing::Message()
                       << "scroll-on-clear " << c.scrollOnClear << ", '" << c.redirection << "'";
    const std::string run =
        std::string(MGVL_PROGRAM_PATH) + " notes.txt 7" + c.redirection + "; echo exit-$?";

    TemporaryFolder emptyFolder;
    emptyFolder.write("notes.txt", contents);
    TmuxSession empty(80, 25, emptyFolder.path().string());
    empty.setWindowOption("scroll-on-clear", c.scrollOnClear);
    empty.run("clear");
    empty.run(run);
    const auto picture = screenAfterTheRun(empty);

    TemporaryFolder folder;
    folder.write("notes.txt", contents);
    TmuxSession session(80, 25, folder.path().string());
    session.setWindowOption("scroll-on-clear", c.scrollOnClear);
    session.run("for f in A.DAT B.DAT; do echo \"FAILED: $f\"; done; seq 1 30; " + run);
    EXPECT_EQ(screenAfterTheRun(session), picture) << where;
    std::vector<std::string> expected = {"FAILED: A.DAT", "FAILED: B.DAT"};
    for (int line = 1; line <= 30; ++line) expected.push_back(std::to_string(line));
    const auto history = session.scrollback();
    ASSERT_GE(history.size(), expected.size()) << where;
    EXPECT_EQ(std::vector<std::string>(history.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                       history.end()),
              expected)
        << where;
  }
}

TEST_F(TerminalTest, ReportWaitsForAKeyThatIsNotShown) {
  session->run(MGVL_PROGRAM_PATH " missing.txt 1234.5678; echo exit-$?");
  ASSERT_TRUE(session->waitFor("Hit any key to return to system"));
  // While it waits, the pen cannot be read from the process listing.
  const auto commandLines = runningCommandLines();
  ASSERT_FALSE(commandLines.empty());
  for (const std::string& line : commandLines) {
    EXPECT_EQ(line.find("1234.5678"), std::string::npos);
  }
  auto rows = session->screen();
  EXPECT_EQ(rows[2], "");
  EXPECT_TRUE(rows[3].starts_with("File not found in module MGVL     at address ")) << rows[3];
  EXPECT_EQ(rows[4], "");
  EXPECT_EQ(rows[5], "Hit any key to return to system");
  EXPECT_FALSE(session->cursorVisible());
  // Keys typed before the wait begins are discarded, so keep pressing.
  bool ended = false;
  for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
    session->pressKey("q");
    ended = session->waitFor("exit-2", std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(ended);
  rows = session->screen();
  EXPECT_EQ(rows[5], "Hit any key to return to system");
  EXPECT_EQ(rows[6], "exit-2");
  EXPECT_TRUE(session->cursorVisible());
}

TEST_F(TerminalTest, LongProgressLineWrapsAndScrollsWithinTheWindow) {
  // 98 blocks and a tail, three pens: 297 glyphs after the 37 columns of
  // the head, so the progress line takes five rows. With the two banner
  // lines, the 18 notice lines and the empty line after the end marks that
  // is 26 lines: the 24-row window scrolls twice, and the shell's output
  // comes after it.
  ByteString contents(98 * 512 + 100, 0x41);
  folder.write("data.bin", contents);
  session->run(MGVL_PROGRAM_PATH " data.bin 1 2 3; echo exit-$?");
  ASSERT_TRUE(session->waitFor("exit-0"));
  const auto rows = session->screen();
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Please read before you rely on this program.");
  EXPECT_EQ(rows[17], "Working on your file now.");
  EXPECT_TRUE(rows[18].starts_with("Busy flipping bits in file DATA.BIN \u03b1\u2191\u2193\u2191"))
      << rows[18];
  // The 44th glyph is a down arrow, and the first pass ends on this row.
  EXPECT_TRUE(rows[19].starts_with("\u2193\u2191\u2193")) << rows[19];
  EXPECT_NE(rows[19].find("\u2195"), std::string::npos) << rows[19];
  EXPECT_TRUE(rows[22].ends_with("\u2193\u2195\u03a9\u03a9")) << rows[22];
  EXPECT_EQ(rows[23], "exit-0");
  EXPECT_EQ(rows[24], "$");
  EXPECT_TRUE(session->cursorVisible());
}

// Characters of a row of the screen, each glyph one, however many bytes
// of UTF-8 it takes.
std::size_t glyphCount(const std::string& row) {
  return static_cast<std::size_t>(std::count_if(
      row.begin(), row.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Terminals of 255 columns or rows and beyond: the display is 255 at most,
// so the usage fits as on any terminal, and a progress line of 600 blocks
// (the head, 600 arrows and the marks: 639 glyphs) fills rows of 255 glyphs
// exactly, or of 80 on a tall terminal, and wraps to the next row.
TEST(LargeTerminal, UsageAndAWrappingProgressLine) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    int columns, rows;
    std::size_t width;
  } cases[] = {{255, 30, 255}, {256, 30, 255}, {80, 255, 80}};
  for (const auto& c : cases) {
    const auto where = ::testing::Message() << c.columns << " x " << c.rows;
    TemporaryFolder folder;
    folder.write("data.bin", ByteString(600 * 512, 0x5A));
    TmuxSession session(c.columns, c.rows, folder.path().string());

    session.run(MGVL_PROGRAM_PATH "; echo exit-$?");
    ASSERT_TRUE(session.waitFor("exit-1")) << where;
    auto rows = session.screen();
    EXPECT_EQ(rows[0], "Magister Vell at your service. Control = VL6, modified 930305") << where;
    EXPECT_EQ(rows[2], "You have given me impropper information. Try again.") << where;
    EXPECT_EQ(rows[12], "exit-1") << where;
    EXPECT_TRUE(session.cursorVisible()) << where;

    session.run(MGVL_PROGRAM_PATH " data.bin 7; echo exit-$?");
    ASSERT_TRUE(session.waitFor("exit-0")) << where;
    rows = session.screen();
    const auto head = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
      return row.starts_with("Busy flipping bits in file DATA.BIN \u03b1\u2191\u2193");
    });
    ASSERT_NE(head, rows.end()) << where;
    std::size_t glyphs = 0;
    auto row = head;
    for (; row != rows.end() && !row->ends_with("\u03a9\u03a9"); ++row) {
      EXPECT_EQ(glyphCount(*row), c.width) << where << ", row " << (row - rows.begin() + 1);
      glyphs += glyphCount(*row);
    }
    ASSERT_NE(row, rows.end()) << where;
    glyphs += glyphCount(*row);
    EXPECT_EQ(glyphs, 639u) << where;
    ASSERT_NE(row + 1, rows.end());
    EXPECT_EQ(row[1], "exit-0") << where;
    EXPECT_TRUE(session.cursorVisible()) << where;
  }
}

// A program that a signal ends still leaves the terminal as it was: its
// cursor shown and the keys typed at the prompt echoed again.
TEST_F(TerminalTest, SignalsThatEndTheProgramLeaveTheTerminalUsable) {
  const struct {
    int signal;
    const char* exit;
    const char* shown;
  } cases[] = {
      {SIGFPE, "exit-2", "Division by zero in module MGVL     at address "},
      {SIGTERM, "exit-143", nullptr},
  };
  for (const auto& c : cases) {
    const std::string program = (folder.path() / ("mgvl-" + std::to_string(c.signal))).string();
    std::filesystem::copy_file(MGVL_PROGRAM_PATH, program);
    session->run("clear; " + program + " missing.txt 1; echo exit-$?");
    ASSERT_TRUE(session->waitFor("Hit any key to return to system"));
    const pid_t process = processOf(program);
    ASSERT_GT(process, 0);
    ::kill(process, c.signal);
    ASSERT_TRUE(session->waitFor(c.exit)) << c.exit;
    if (c.shown) {
      EXPECT_TRUE(session->waitFor(c.shown));
    }
    EXPECT_TRUE(session->cursorVisible());
    session->run("echo typed-$((6*7))");
    EXPECT_TRUE(session->waitFor("$ echo typed-$((6*7))"));  // the shell's input is echoed
    EXPECT_TRUE(session->waitFor("typed-42"));
  }
}

}  // namespace
}  // namespace mgvl::testing
