// The Windows host's console calls in a real terminal of 80 x 25, under
// wine inside tmux, as a user of the Windows program would see them.
// Without a Windows build of the console probe the test is skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "command/Driver.hpp"
#include "support/ProgramRunner.hpp"
#include "support/TmuxSession.hpp"

namespace mgvl::testing {
namespace {

std::string wineCommand(const std::string& program) {
  std::string command;
  if (const char* prefix = std::getenv("MGVL_WINEPREFIX")) {
    command += "MGVL_WINEPREFIX='" + std::string(prefix) + "' ";
  } else if (const char* home = std::getenv("HOME")) {
    command += "HOME='" + std::string(home) + "' ";
  }
  return command + MGVL_WINE_RUN + " " + program;
}

TEST(WindowsConsole, CellsCursorBreakKeysAndTheKeyWait) {
  if (!std::filesystem::exists(MGVL_WINDOWS_CONSOLE_PROBE)) {
    GTEST_SKIP() << "no Windows build of the console probe at " << MGVL_WINDOWS_CONSOLE_PROBE;
  }
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TemporaryFolder folder;
  TmuxSession session(80, 25, folder.path().string());
  session.run("clear; " + wineCommand(MGVL_WINDOWS_CONSOLE_PROBE) + "; echo exit-$?");
  ASSERT_TRUE(session.waitFor("wait", std::chrono::seconds(60)));

  // The break key, before and during the key wait, must neither end the
  // program nor count as the key. (Keys typed ahead are discarded too, but
  // under wine only as long as its console takes the terminal's input in
  // promptly, which a loaded machine does not promise: not tested here.)
  session.pressKey("C-c");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  auto rows = session.screen();
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0], "size 80 x 25");
  EXPECT_EQ(rows[1], "    \u263a\u263b\u2665\u2591\u2592\u2593\u2588\u00e9\u00df\u25a0");
  EXPECT_EQ(rows[2], std::string(77, ' ') + "ABC");
  // Under wine the terminal itself echoes keys that the console has not
  // read yet, after the cursor; Windows never shows keys nobody read.
  EXPECT_TRUE(rows[3].starts_with("wait")) << rows[3];
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(session.cursorRow(), 4);
  EXPECT_EQ(rows[4], "") << "the break key ended the wait";
  session.pressKey("C-c");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(session.screen()[4], "") << "the break key ended the wait";

  session.pressKey("b");
  ASSERT_TRUE(session.waitFor("exit-0"));
  rows = session.screen();
  EXPECT_EQ(rows[4], "key read");
  EXPECT_EQ(rows[5], "exit-0");
}

// The program on a console of 80 x 25, as a Windows user sees it: the
// notice is the old screen's 18 lines, each in one row, so that under a
// long name, whose progress line takes three rows, the banner is still on
// the screen when the work is done.
TEST(WindowsConsole, TheNoticeLeavesTheBannerOnTheScreenUnderALongName) {
  if (!std::filesystem::exists(MGVL_WINDOWS_PROGRAM)) {
    GTEST_SKIP() << "no Windows build of the program at " << MGVL_WINDOWS_PROGRAM;
  }
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TemporaryFolder folder;
  // The head, the 46 letters of the name and its blank, the alpha, 101
  // arrows and two omegas: 178 glyphs, three rows.
  const std::string name = "A_LONG_NAME_OF_A_FILE_OF_LETTERS_FROM_1993.TXT";
  folder.write(name, ByteString(100 * 512 + 10, 0x41));
  TmuxSession session(80, 25, folder.path().string());
  session.run("clear; " + wineCommand(MGVL_WINDOWS_PROGRAM) + " " + name + " 7; echo exit-$?");
  ASSERT_TRUE(session.waitFor("exit-0", std::chrono::seconds(60)));
  const auto rows = session.screen();
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Magister Vell at your service. Control = VL6, modified 930305");
  EXPECT_EQ(rows[1], "Licensed to Orrin Traders, built 930818");
  const std::vector<std::string_view> notice = noticeLines(WINDOWS_TEXTS);
  ASSERT_EQ(notice.size(), 18u);
  for (std::size_t i = 0; i < notice.size(); ++i) {
    EXPECT_EQ(rows[2 + i], notice[i]) << "notice line " << i + 1;
  }
  EXPECT_TRUE(rows[20].starts_with("Busy flipping bits in file " + name + " \u03b1\u2191\u2193"))
      << rows[20];
  EXPECT_TRUE(rows[22].ends_with("\u2195\u03a9\u03a9")) << rows[22];
  EXPECT_EQ(rows[23], "exit-0");
}

}  // namespace
}  // namespace mgvl::testing
