// The Windows program asking for the pens, under wine: at the console,
// inside tmux, and from a pipe. The file ends as the Linux program with the
// same pens on its command line leaves it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRunner.hpp"
#include "support/TmuxSession.hpp"
#include "wine/WineEnvironment.hpp"

namespace mgvl::testing {
namespace {

namespace fs = std::filesystem;

const std::string CONTENTS = "A ledger of debts, line by line.\n";

ByteString bytes(const std::string& text) { return ByteString(text.begin(), text.end()); }

std::string wineCommand() {
  std::string command;
  for (const std::string& setting : wineEnvironment()) {
    const std::size_t equals = setting.find('=');
    command += setting.substr(0, equals + 1) + "'" + setting.substr(equals + 1) + "' ";
  }
  return command + MGVL_WINE_RUN + " " + MGVL_WINDOWS_PROGRAM;
}

// The file as the Linux program leaves it with the pens on its command line.
ByteString scrambledOnLinux(const std::vector<std::string>& pens) {
  TemporaryFolder folder;
  folder.write("ledger.dat", bytes(CONTENTS));
  ProgramOptions options;
  options.workingDirectory = folder.path();
  std::vector<std::string> arguments = {"ledger.dat"};
  arguments.insert(arguments.end(), pens.begin(), pens.end());
  EXPECT_EQ(runProgram(arguments, options).exitCode, 0);
  return folder.read("ledger.dat");
}

// Every line the terminal showed, the scrolled-away ones too.
std::string shownOn(TmuxSession& session) {
  std::string shown;
  for (const auto& rows : {session.scrollback(), session.screen()}) {
    for (const std::string& row : rows) shown += row + "\n";
  }
  return shown;
}

TEST(WindowsAskedPens, ALineFromAPipe) {
  if (!fs::exists(MGVL_WINDOWS_PROGRAM)) {
    GTEST_SKIP() << "no Windows build of the program at " << MGVL_WINDOWS_PROGRAM;
  }
  TemporaryFolder folder;
  folder.write("ledger.dat", bytes(CONTENTS));
  ProgramOptions options;
  options.workingDirectory = folder.path();
  options.program = MGVL_WINE_RUN;
  options.environment = wineEnvironment();
  options.standardInput = "31.25 &HBEE\r\n";
  const ProgramRun run = runProgram({MGVL_WINDOWS_PROGRAM, "--ask", "ledger.dat"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.text();
  EXPECT_EQ(folder.read("ledger.dat"), scrambledOnLinux({"31.25", "&HBEE"}));
}

// Typed twice alike at the console, nothing shown of them; differing, or
// the interrupt key, and the file is left alone.
TEST(WindowsAskedPens, TypedAtTheConsole) {
  if (!fs::exists(MGVL_WINDOWS_PROGRAM)) {
    GTEST_SKIP() << "no Windows build of the program at " << MGVL_WINDOWS_PROGRAM;
  }
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* what;
    std::vector<std::string> keys;  // after the first prompt; "" waits for the second
    int exitCode;
    const char* shown;
  } cases[] = {
      {"alike", {"-l '31.25 &HBEX'", "BSpace", "-l E", "Enter", "", "-l '31.25 &HBEE'", "Enter"},
       0, "Busy flipping bits in file LEDGER.DAT"},
      {"differing", {"-l 5", "Enter", "", "-l 6", "Enter"}, 1,
       "The pens typed twice differ. Nothing done."},
      {"interrupted", {"-l 5", "C-c"}, 1, nullptr},
  };
  const ByteString scrambled = scrambledOnLinux({"31.25", "&HBEE"});
  int number = 0;
  for (const auto& c : cases) {
    TemporaryFolder folder;
    folder.write("ledger.dat", bytes(CONTENTS));
    TmuxSession session(80, 25, folder.path().string());
    const std::string mark = "case-" + std::to_string(++number) + "-exit-";
    session.run(wineCommand() + " --ask ledger.dat; echo " + mark + "$?");
    ASSERT_TRUE(session.waitFor("Pens:", std::chrono::seconds(60))) << c.what;
    for (const std::string& key : c.keys) {
      if (key.empty()) {
        ASSERT_TRUE(session.waitFor("Again:", std::chrono::seconds(30))) << c.what;
      } else {
        session.pressKey(key);
      }
    }
    ASSERT_TRUE(session.waitFor(mark + std::to_string(c.exitCode), std::chrono::seconds(60)))
        << c.what << "\n" << shownOn(session);
    const std::string shown = shownOn(session);
    if (c.shown != nullptr) {
      EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << "\n" << shown;
    }
    EXPECT_EQ(shown.find("31.25"), std::string::npos) << c.what << "\n" << shown;
    EXPECT_EQ(folder.read("ledger.dat"), c.exitCode == 0 ? scrambled : bytes(CONTENTS)) << c.what;
  }
}

}  // namespace
}  // namespace mgvl::testing
