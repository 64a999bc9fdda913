// Sentences of the README and the manual that a user counts on, tried as a
// user would: how long a name may be, counted as the README counts it, and
// what a pen word without a digit does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ProgramRunner.hpp"

namespace mgvl::testing {
namespace {

namespace fs = std::filesystem;

bool refusedAsBadName(const ProgramRun& run) {
  return run.text().find("\r\nBad file name in module MGVL") != std::string::npos;
}

// A name padded to the length asked for, in the folder, with a file of
// that name there.
std::string paddedName(const TemporaryFolder& folder, const fs::path& in, std::size_t length,
                       std::size_t lengthBefore) {
  const std::string name(length - lengthBefore, 'n');
  folder.write((in / name).lexically_relative(folder.path()).string(), ByteString{'x', 'y'});
  return name;
}

// "a name typed from the root may hold 126 bytes, and a relative one 124
// bytes less the length of the working directory without its first /";
// "a working directory deeper than DOS kept counts as 64 bytes, so a
// relative name of up to 60 bytes works from any folder".
TEST(ReadmeClaims, ANamesLengthAsTheUserCountsIt) {
  TemporaryFolder folder;
  const fs::path deep = folder.path() / std::string(90, 'd');
  fs::create_directories(deep);
  const std::size_t rootedBefore = folder.path().string().size() + 1;  // "/tmp/x/"
  const std::size_t workingLength = folder.path().string().size() - 1;  // without its first /
  const struct {
    const char* what;
    fs::path workingDirectory;
    bool rooted;
    std::size_t length;
    bool fits;
  } cases[] = {
      {"from the root, at the limit", folder.path(), true, 126, true},
      {"from the root, one over", folder.path(), true, 127, false},
      {"relative, at the limit", folder.path(), false, 124 - workingLength, true},
      {"relative, one over", folder.path(), false, 125 - workingLength, false},
      {"relative in a deep folder, at the limit", deep, false, 60, true},
      {"relative in a deep folder, one over", deep, false, 61, false},
  };
  for (const auto& c : cases) {
    const std::string name =
        paddedName(folder, c.workingDirectory, c.length, c.rooted ? rootedBefore : 0);
    const std::string typed = c.rooted ? (folder.path() / name).string() : name;
    ASSERT_EQ(typed.size(), c.length) << c.what;
    ProgramOptions options;
    options.workingDirectory = c.workingDirectory;
    const ProgramRun run = runProgram({typed, "7"}, options);
    EXPECT_EQ(refusedAsBadName(run), !c.fits) << c.what << ": " << run.text();
    EXPECT_EQ(run.exitCode, c.fits ? 0 : 2) << c.what;
    fs::remove(c.workingDirectory / name);
  }
}

// "a pen word without any digit reads as 0 and is refused ...; but &H, &O
// or & with no digit after it reads as 4599, ... and a % or & type mark
// with no digit before it ends the run with "Type mismatch"".
TEST(ReadmeClaims, APenWordWithoutADigit) {
  TemporaryFolder folder;
  const ByteString original = {'l', 'e', 'd', 'g', 'e', 'r'};
  ProgramOptions options;
  options.workingDirectory = folder.path();
  folder.write("f", original);
  ASSERT_EQ(runProgram({"f", "4599"}, options).exitCode, 0);
  const ByteString as4599 = folder.read("f");
  const struct {
    const char* word;
    const char* outcome;  // "refused", "4599" or "mismatch"
  } cases[] = {
      {".", "refused"},   {"+", "refused"},   {"E", "refused"},    {"x", "refused"},
      {"&H", "4599"},     {"&O", "4599"},     {"&", "4599"},       {"&h!", "4599"},
      {"%", "mismatch"},  {"&%", "mismatch"},
  };
  for (const auto& c : cases) {
    folder.write("f", original);
    const ProgramRun run = runProgram({"f", c.word}, options);
    const std::string outcome = c.outcome;
    if (outcome == "refused") {
      EXPECT_EQ(run.exitCode, 1) << c.word;
      EXPECT_NE(run.text().find("Illegal personal encryption number of  0 \r\n"), std::string::npos)
          << c.word << ": " << run.text();
      EXPECT_EQ(folder.read("f"), original) << c.word;
    } else if (outcome == "4599") {
      EXPECT_EQ(run.exitCode, 0) << c.word;
      EXPECT_EQ(folder.read("f"), as4599) << c.word;
    } else {
      EXPECT_EQ(run.exitCode, 2) << c.word;
      EXPECT_NE(run.text().find("\r\nType mismatch in module MGVL"), std::string::npos)
          << c.word << ": " << run.text();
      EXPECT_EQ(folder.read("f"), original) << c.word;
    }
  }
}

}  // namespace
}  // namespace mgvl::testing
