// Signals that come while the real program runs: in the middle of a pass,
// after the file is closed, from a terminal that goes away, and the limit
// on the size of a file.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/ProcessWatch.hpp"
#include "support/ProgramRunner.hpp"
#include "support/TmuxSession.hpp"

namespace mgvl::testing {
namespace {

// Bytes that differ from block to block, so a block rewritten twice or
// not at all shows.
ByteString fileContents(std::size_t size) {
  ByteString bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<Byte>((i * 131) ^ (i >> 9));
  return bytes;
}

// The progress line of a run of this size gathers well over 64 KiB of
// output, so the first time the gathered output is written falls in the
// middle of the pass.
constexpr std::size_t LARGE_FILE = 40u << 20;
// Its whole output is below 64 KiB and above a page: it is written only at
// the end, once the file is closed.
constexpr std::size_t MIDDLE_FILE = 10u << 20;

class SignalTest : public ::testing::Test {
 protected:
  // What the same command prints and leaves when nothing disturbs it: it
  // is run on the file the disturbed run left, which it must restore.
  void expectRestoredWithTheSameOutput(const ByteString& original, const ByteString& output,
                                       const std::string& where,
                                       const std::vector<std::string>& pens = {"7"}) {
    ProgramOptions options;
    options.workingDirectory = folder.path();
    std::vector<std::string> arguments = {"data.bin"};
    arguments.insert(arguments.end(), pens.begin(), pens.end());
    const ProgramRun restore = runProgram(arguments, options);
    EXPECT_EQ(restore.exitCode, 0) << where;
    EXPECT_EQ(output, restore.output) << where;
    EXPECT_TRUE(folder.read("data.bin") == original) << where;
  }

  TemporaryFolder folder;
};

// A signal in the middle of a pass waits until the file is closed: the
// end marks are printed, every byte of output arrives, and then the program
// ends as the signal asks, with a file that the same command restores.
TEST_F(SignalTest, SignalsInTheMiddleOfAPassWaitUntilTheFileIsClosed) {
  const ByteString original = fileContents(LARGE_FILE);
  for (int signal : {SIGHUP, SIGTERM, SIGUSR1, SIGALRM, SIGXCPU, SIGPWR}) {
    const std::string where = ::strsignal(signal);
    folder.write("data.bin", original);
    StalledOutput output(folder.path() / ("out-" + std::to_string(signal)));
    const pid_t child = startProgram(folder.path(), {"data.bin", "7"}, output.openForWriting());
    ASSERT_TRUE(output.waitUntilFull()) << where;
    ::kill(child, signal);
    const ByteString printed = output.drain();
    const int status = waitForStatus(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << where << ", status " << status;
    EXPECT_EQ(WTERMSIG(status), signal) << where;
    expectRestoredWithTheSameOutput(original, printed, where);
  }
}

// The same with every pen going through the file at once: with three pens
// from their tables, with ten over a longer file from their combined
// period.
TEST_F(SignalTest, SignalsWaitWhenEveryPenGoesAtOnce) {
  const struct {
    std::vector<std::string> pens;
    std::size_t size;
  } runs[] = {{{"7", "8", "9.5"}, LARGE_FILE},
              {{"7", "8", "9.5", "1", "2", "3", "4", "5", "6", "10"}, 96u << 20}};
  for (const auto& [pens, size] : runs) {
    const std::string where = std::to_string(pens.size()) + " pens";
    const ByteString original = fileContents(size);
    folder.write("data.bin", original);
    StalledOutput output(folder.path() / ("out-" + std::to_string(pens.size())));
    std::vector<std::string> arguments = {"data.bin"};
    arguments.insert(arguments.end(), pens.begin(), pens.end());
    const pid_t child = startProgram(folder.path(), arguments, output.openForWriting());
    ASSERT_TRUE(output.waitUntilFull()) << where;
    ::kill(child, SIGTERM);
    const ByteString printed = output.drain();
    const int status = waitForStatus(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << where << ", status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << where;
    expectRestoredWithTheSameOutput(original, printed, where, pens);
  }
}

// Once the file is closed a signal ends the program without waiting for the
// end, but not in the middle of the write of its gathered output: nothing
// printed is lost or written twice.
TEST_F(SignalTest, SignalAfterTheFileIsClosedKeepsEveryByteOfOutput) {
  const ByteString original = fileContents(MIDDLE_FILE);
  folder.write("data.bin", original);
  StalledOutput output(folder.path() / "out");
  const pid_t child = startProgram(folder.path(), {"data.bin", "7"}, output.openForWriting());
  ASSERT_TRUE(output.waitUntilFull());
  ::kill(child, SIGTERM);
  const ByteString printed = output.drain();
  const int status = waitForStatus(child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  const std::string text(printed.begin(), printed.end());
  EXPECT_TRUE(text.ends_with("\xea\xea\r\n")) << text.substr(text.size() - 20);
  expectRestoredWithTheSameOutput(original, printed, "SIGTERM");
}

// Over the limit on the size of a file a write fails as on a full disk.
TEST_F(SignalTest, FileSizeLimitIsAFullDisk) {
  folder.write("data.bin", fileContents(2u << 20));
  ProgramOptions options;
  options.workingDirectory = folder.path();
  options.program = "/bin/sh";
  const ProgramRun run = runProgram(
      {"-c", "ulimit -f 1000 && exec " MGVL_PROGRAM_PATH " data.bin 7; echo not-run"}, options);
  EXPECT_EQ(run.exitCode, 2) << run.text();
  EXPECT_NE(run.text().find("\r\nDisk full in module MGVL     at address "), std::string::npos)
      << run.text();
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "data.bin"), 2u << 20);
}

// In a real terminal: the signals leave the terminal's modes as they were,
// and the shell sees the signal as the program's end.
TEST_F(SignalTest, TerminalModesComeBackAfterASignalInThePass) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session(80, 25, folder.path().string());
  const ByteString original = fileContents(LARGE_FILE);
  for (int signal : {SIGHUP, SIGTERM, SIGUSR1, SIGALRM, SIGXCPU}) {
    const std::string name = std::to_string(signal);
    folder.write("data.bin", original);
    StalledOutput output(folder.path() / ("out-" + name));
    const std::string program = (folder.path() / ("mgvl-" + name)).string();
    std::filesystem::copy_file(MGVL_PROGRAM_PATH, program);
    session.run("ulimit -c 0; stty -g > before-" + name + "; " + program + " data.bin 7 > out-" +
                name + "; echo ended-" + name + "-$?; stty -g > after-" + name);
    const pid_t process = processOf(program);
    ASSERT_GT(process, 0) << name;
    ASSERT_TRUE(output.waitUntilFull()) << name;
    ::kill(process, signal);
    const ByteString printed = output.drain();
    ASSERT_TRUE(session.waitFor("ended-" + name + "-" + std::to_string(128 + signal))) << name;
    ASSERT_TRUE(waitUntilGone(process));
    EXPECT_TRUE(session.waitFor("$"));
    EXPECT_EQ(folder.read("before-" + name), folder.read("after-" + name)) << name;
    EXPECT_TRUE(session.cursorVisible()) << name;
    expectRestoredWithTheSameOutput(original, printed, name);
  }
}

// The terminal's window closed in the middle of a pass: the terminal is
// gone, but the file is finished and the output complete.
TEST_F(SignalTest, LostTerminalDoesNotStopTheRewrite) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session(80, 25, folder.path().string());
  const ByteString original = fileContents(LARGE_FILE);
  folder.write("data.bin", original);
  StalledOutput output(folder.path() / "out");
  const std::string program = (folder.path() / "mgvl-hung-up").string();
  std::filesystem::copy_file(MGVL_PROGRAM_PATH, program);
  session.run(program + " data.bin 7 > out");
  const pid_t process = processOf(program);
  ASSERT_GT(process, 0);
  ASSERT_TRUE(output.waitUntilFull());
  session.closeTerminal();
  ASSERT_TRUE(waitUntilWithoutTerminal(process));
  const ByteString printed = output.drain();
  ASSERT_TRUE(waitUntilGone(process));
  expectRestoredWithTheSameOutput(original, printed, "hung up");
}

}  // namespace
}  // namespace mgvl::testing
