// The real program under an interactive shell's job control, in a real
// terminal: stopped with Ctrl-Z, continued in the background with bg, and
// brought to the front again with fg.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/ProcessWatch.hpp"
#include "support/ProgramRunner.hpp"
#include "support/TmuxSession.hpp"

namespace mgvl::testing {
namespace {

using namespace std::chrono_literals;

// Bytes that differ from block to block, so a block rewritten twice or
// not at all shows.
ByteString fileContents(std::size_t size) {
  ByteString bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<Byte>((i * 131) ^ (i >> 9));
  return bytes;
}

bool onScreen(const std::vector<std::string>& rows, const std::string& text) {
  return std::ranges::any_of(rows, [&](const std::string& row) {
    return row.find(text) != std::string::npos;
  });
}

class JobControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    session = std::make_unique<TmuxSession>(80, 25, folder.path().string(),
                                            TmuxSession::Shell::InteractiveBash);
    std::filesystem::copy_file(MGVL_PROGRAM_PATH, program);
  }

  // The shell takes keys again, and shows them as they are typed.
  void expectTheShellEchoesAgain() {
    EXPECT_TRUE(session->cursorVisible());
    session->run("echo typed-$((6*7))");
    EXPECT_TRUE(session->waitFor("$ echo typed-$((6*7))"));
    EXPECT_TRUE(session->waitFor("typed-42"));
  }

  TemporaryFolder folder;
  // A copy of the program of this test's own, so that the process found
  // is never another test's.
  const std::string program = (folder.path() / "mgvl").string();
  std::unique_ptr<TmuxSession> session;
};

// Ctrl-Z in the middle of a long run, then bg: the run goes on in the
// background to its end, with nothing on the terminal that stops it, and
// the same command restores the file.
TEST_F(JobControlTest, CtrlZAndBgDuringALongRunEndWithoutStopping) {
  const ByteString original = fileContents(300u << 20);
  folder.write("big.bin", original);
  session->run(program + " big.bin 1234 5678 9");
  ASSERT_GT(processOf(program), 0);
  session->pressKey("C-z");
  ASSERT_TRUE(session->waitFor("Stopped")) << "the run ended before Ctrl-Z came";
  session->run("bg");
  session->run("wait %1; echo bg-exit-$?");
  ASSERT_TRUE(session->waitFor("bg-exit-0", 60s));
  session->run("jobs; echo jobs-listed");
  ASSERT_TRUE(session->waitFor("jobs-listed"));
  const auto rows = session->screen();
  const auto jobs = std::ranges::find(rows, "$ jobs; echo jobs-listed");
  ASSERT_NE(jobs, rows.end());
  EXPECT_EQ(jobs[1], "jobs-listed") << "a job is left: " << jobs[1];
  expectTheShellEchoesAgain();

  ProgramOptions options;
  options.workingDirectory = folder.path();
  EXPECT_EQ(runProgram({"big.bin", "1234", "5678", "9"}, options).exitCode, 0);
  EXPECT_TRUE(folder.read("big.bin") == original);
}

// Stopped while its output waits for a reader, sent to the background and
// brought back with fg: the run is the terminal's again, draws its picture
// whole over what the shell printed meanwhile, and hands the terminal back
// at its end; its output is all there.
TEST_F(JobControlTest, FgAfterBgTakesTheTerminalAgain) {
  const ByteString original = fileContents(40u << 20);
  folder.write("data.bin", original);
  StalledOutput output(folder.path() / "out.fifo");
  session->run(program + " data.bin 7 >out.fifo");
  ASSERT_TRUE(output.waitUntilFull());
  session->pressKey("C-z");
  ASSERT_TRUE(session->waitFor("Stopped"));
  session->run("bg");
  session->run("jobs; echo jobs-listed");
  ASSERT_TRUE(session->waitFor("jobs-listed"));
  EXPECT_TRUE(onScreen(session->screen(), "Running"));
  session->run("fg");
  ASSERT_TRUE(session->waitFor("$ fg"));
  const ByteString printed = output.drain();
  ASSERT_TRUE(session->waitFor("$"));
  // The picture the run drew (the cleared screen) is drawn again: what the
  // shell printed is in the scrollback.
  const auto rows = session->screen();
  EXPECT_FALSE(onScreen(rows, "jobs-listed"));
  EXPECT_TRUE(onScreen(session->scrollback(), "jobs-listed"));
  expectTheShellEchoesAgain();

  ProgramOptions options;
  options.workingDirectory = folder.path();
  const ProgramRun restore = runProgram({"data.bin", "7"}, options);
  EXPECT_EQ(restore.exitCode, 0);
  EXPECT_EQ(printed, restore.output);
  EXPECT_TRUE(folder.read("data.bin") == original);
}

// Stopped while it waits for a key after a report: brought back with fg,
// it shows its report again and waits on; sent on with bg, it ends without
// a key, as a run in the background does.
TEST_F(JobControlTest, AStopDuringTheKeyWait) {
  session->run("clear; " + program + " missing.txt 1");
  ASSERT_TRUE(session->waitFor("Hit any key to return to system"));
  pid_t process = processOf(program);
  ASSERT_GT(process, 0);
  ::kill(process, SIGTSTP);
  ASSERT_TRUE(session->waitFor("Stopped"));
  session->run("fg");
  bool redrawn = false;
  for (int attempt = 0; attempt < 100 && !redrawn; ++attempt) {
    const auto rows = session->screen();
    redrawn = rows[0] == "Magister Vell at your service. Control = VL6, modified 930305" &&
              rows[5] == "Hit any key to return to system" && !onScreen(rows, "Stopped");
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(redrawn) << session->screen()[0];
  EXPECT_FALSE(session->cursorVisible());
  // Keys typed before the wait begins are discarded, so keep pressing
  // until the program has handed the terminal back.
  bool ended = false;
  for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
    session->pressKey("q");
    for (int look = 0; look < 10 && !ended; ++look) {
      std::this_thread::sleep_for(50ms);
      ended = session->cursorVisible();
    }
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(session->waitFor("$"));
  EXPECT_EQ(session->screen()[6], "$");
  expectTheShellEchoesAgain();

  session->run("clear; " + program + " missing.txt 1");
  ASSERT_TRUE(session->waitFor("Hit any key to return to system"));
  process = processOf(program);
  ASSERT_GT(process, 0);
  ::kill(process, SIGTSTP);
  ASSERT_TRUE(session->waitFor("Stopped"));
  session->run("bg; wait %1; echo bg-exit-$?");
  EXPECT_TRUE(session->waitFor("bg-exit-2")) << [&] {
    std::string shown;
    for (const std::string& row : session->screen()) shown += row + "\n";
    return shown;
  }();
  expectTheShellEchoesAgain();
}

// Stopped while the pens are asked for: brought back with fg, it takes the
// pens typed then; sent on with bg, it reads nothing out of the foreground
// and ends as without pens.
TEST_F(JobControlTest, AStopWhileThePensAreAskedFor) {
  const ByteString original = bytesOf("asked for\r\n");
  folder.write("notes.txt", original);
  session->run("clear; " + program + " --ask notes.txt");
  ASSERT_TRUE(session->waitFor("Pens:"));
  pid_t process = processOf(program);
  ASSERT_GT(process, 0);
  ::kill(process, SIGTSTP);
  ASSERT_TRUE(session->waitFor("Stopped"));
  session->run("fg");
  ASSERT_TRUE(session->waitFor("--ask notes.txt"));
  std::this_thread::sleep_for(200ms);
  session->run("1234");
  session->run("1234");
  ASSERT_TRUE(session->waitFor("\u03a9\u03a9"));
  expectTheShellEchoesAgain();
  EXPECT_NE(folder.read("notes.txt"), original);
  ProgramOptions options;
  options.workingDirectory = folder.path();
  EXPECT_EQ(runProgram({"notes.txt", "1234"}, options).exitCode, 0);
  EXPECT_EQ(folder.read("notes.txt"), original);

  session->run("clear; " + program + " --ask notes.txt");
  ASSERT_TRUE(session->waitFor("Pens:"));
  process = processOf(program);
  ASSERT_GT(process, 0);
  ::kill(process, SIGTSTP);
  ASSERT_TRUE(session->waitFor("Stopped"));
  session->run("bg; wait %1; echo bg-exit-$?");
  EXPECT_TRUE(session->waitFor("bg-exit-1"));
  expectTheShellEchoesAgain();
  EXPECT_EQ(folder.read("notes.txt"), original);
}

}  // namespace
}  // namespace mgvl::testing
