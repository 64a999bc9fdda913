// The Windows program's window closed around the start of the passes,
// under wine: the close probe (tests/windows/probe/CloseProbe.cpp) starts
// the program and sends the close as Windows sends it, at moments spread
// over the program's start and crowded where the passes begin. Whatever
// the moment, the file is left untouched or wholly rewritten, never half.
// Without a Windows build of the probe the test is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRunner.hpp"
#include "wine/WineEnvironment.hpp"

namespace mgvl::testing {
namespace {

namespace fs = std::filesystem;

// How Windows ends a console program that a control event ended.
constexpr long long ENDED_BY_CONSOLE_EVENT = 0xC000013A;

const std::vector<std::string> PENS{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

// A Linux path as the Windows program reaches it, on wine's drive Z:.
std::string onDriveZ(const fs::path& path) {
  std::string name = "Z:" + fs::absolute(path).string();
  std::ranges::replace(name, '/', '\\');
  return name;
}

ByteString patterned(std::size_t length) {
  ByteString bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<Byte>((i * 131) ^ (i >> 9));
  return bytes;
}

// What the probe saw of one run.
struct Seen {
  long long exitCode = -1;
  long long alpha = -1;  // microseconds from the start; -1: none
  long long end = -1;
  std::string close;     // none, sent, late
};

Seen seenIn(const std::string& line) {
  Seen seen;
  std::string word;
  std::istringstream words(line);
  words >> word >> seen.exitCode >> word >> seen.alpha >> word >> seen.end >> word >> seen.close;
  return seen;
}

class WindowsEnding : public ::testing::Test {
 protected:
  Seen closeAfter(long long microseconds) {
    ProgramOptions options;
    options.workingDirectory = folder_.path();
    options.program = MGVL_WINE_RUN;
    options.environment = wineEnvironment();
    std::vector<std::string> arguments{MGVL_WINDOWS_CLOSE_PROBE, std::to_string(microseconds),
                                       onDriveZ(MGVL_WINDOWS_PROGRAM), "data.bin"};
    arguments.insert(arguments.end(), PENS.begin(), PENS.end());
    const ProgramRun run = runProgram(arguments, options);
    EXPECT_EQ(run.exitCode, 0) << run.text();
    return seenIn(run.text());
  }

  TemporaryFolder folder_;
};

TEST_F(WindowsEnding, AWindowClosedAsThePassesBeginLeavesTheFileUntouchedOrWhole) {
  if (!fs::exists(MGVL_WINDOWS_CLOSE_PROBE) || !fs::exists(MGVL_WINDOWS_PROGRAM)) {
    GTEST_SKIP() << "no Windows build of the program and the close probe at "
                 << MGVL_WINDOWS_CLOSE_PROBE;
  }
  // Large enough that the passes take a while after they begin.
  const ByteString original = patterned(16 << 20);
  folder_.write("whole.bin", original);
  ASSERT_EQ(runProgram([&] {
              std::vector<std::string> arguments{(folder_.path() / "whole.bin").string()};
              arguments.insert(arguments.end(), PENS.begin(), PENS.end());
              return arguments;
            }()).exitCode, 0);
  const ByteString whole = folder_.read("whole.bin");
  ASSERT_NE(whole, original);

  // Where the passes begin: the soonest of three runs without a close (the
  // first start of the program is much slower than the rest).
  long long alpha = -1;
  for (int run = 0; run < 3; ++run) {
    folder_.write("data.bin", original);
    const Seen seen = closeAfter(-1);
    ASSERT_EQ(seen.exitCode, 0);
    ASSERT_GT(seen.alpha, 0);
    alpha = alpha < 0 ? seen.alpha : std::min(alpha, seen.alpha);
  }

  std::vector<long long> moments;
  for (int k = 0; k < 8; ++k) moments.push_back(alpha * k / 4);            // 0 to 1.75 alpha
  for (int k = 0; k < 16; ++k) moments.push_back(alpha * (80 + k) / 100);  // 0.8 to 0.95 alpha
  int untouched = 0;
  int heldToTheEnd = 0;
  for (const long long moment : moments) {
    SCOPED_TRACE("closed after " + std::to_string(moment) + " microseconds");
    folder_.write("data.bin", original);
    const Seen seen = closeAfter(moment);
    const ByteString left = folder_.read("data.bin");
    if (left == original) {
      ++untouched;
      // Ended by the close, before the passes: by the program's own end or,
      // before the program took the console's events, by Windows' (wine's
      // ends such a program with 0).
      EXPECT_NE(seen.close, "late");
      EXPECT_TRUE(seen.exitCode == ENDED_BY_CONSOLE_EVENT || seen.exitCode == 0) << seen.exitCode;
    } else {
      ASSERT_EQ(left, whole) << "the file is half rewritten";
      // The close waited for the end of the passes and then ended the
      // program; or it came when the program was ending by itself.
      if (seen.exitCode == ENDED_BY_CONSOLE_EVENT) {
        ++heldToTheEnd;
      } else {
        EXPECT_EQ(seen.exitCode, 0);
      }
    }
  }
  // The moments reached both sides of the start of the passes.
  EXPECT_GT(untouched, 0);
  EXPECT_GT(heldToTheEnd, 0);
}

}  // namespace
}  // namespace mgvl::testing
