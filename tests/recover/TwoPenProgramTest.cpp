// Two pens, found by the real mgvl-recover in seconds (more under the
// sanitizers): from eight known bytes, and from a text alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "recover/RecoverRunner.hpp"
#include "recover/ToolMadeFiles.hpp"
#include "support/ProgramRunner.hpp"

namespace mgvl::testing {
namespace {

TEST(TwoPenProgramTest, PensFoundFromAText) {
  TemporaryFolder folder;
  // Every 64-byte stretch holds glyphs (e with an acute or a circumflex
  // accent, in code page 437), so no stretch of top bits is all zero.
  std::string text;
  for (int line = 0; line < 20; ++line) {
    text += "Les comptes de la soci\x82t\x82 pour l'ann\x82" "e quatre-vingt-onze sont arr\x88t\x82s, ligne " +
            std::to_string(line) + ".\r\n";
  }
  const ByteString original(text.begin(), text.end());
  folder.write("ACCOUNTS.TXT", original);
  ProgramOptions options;
  options.workingDirectory = folder.path();
  ASSERT_EQ(runProgram({"ACCOUNTS.TXT", "99", "3.25"}, options).exitCode, 0);
  const RecoverRun run = runRecover(folder.path(), {"--pens", "2", "--text", "ACCOUNTS.TXT"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Found: two pens."), std::string::npos) << run.out;
  const auto commands = restoreCommands(run.out);
  ASSERT_EQ(commands.size(), 1U) << run.out;
  ASSERT_EQ(commands.front().size(), 3U);
  ASSERT_EQ(runProgram(commands.front(), options).exitCode, 0);
  EXPECT_EQ(folder.read("ACCOUNTS.TXT"), original);
}

// With nothing said, a short signature that one wrong seed meets by chance
// is no answer: pens 108 and 7 over this letter once made a "PCX image"
// fit one pen, and the pen printed did not restore the file.
TEST(TwoPenProgramTest, AChanceFitOfAShortSignatureIsNoAnswer) {
  TemporaryFolder folder;
  std::string text;
  for (int line = 1; line <= 200; ++line) {
    text += "Line " + std::to_string(line) + " of a letter written in 1993, with some words.\n";
  }
  const ByteString original(text.begin(), text.end());
  folder.write("LETTER.TXT", original);
  ProgramOptions options;
  options.workingDirectory = folder.path();
  ASSERT_EQ(runProgram({"LETTER.TXT", "108", "7"}, options).exitCode, 0);
  const RecoverRun run = runRecover(folder.path(), {"LETTER.TXT"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Found: two pens."), std::string::npos) << run.out;
  const auto commands = restoreCommands(run.out);
  ASSERT_FALSE(commands.empty()) << run.out;
  ASSERT_EQ(runProgram(commands.front(), options).exitCode, 0);
  EXPECT_EQ(folder.read("LETTER.TXT"), original);
}

TEST(TwoPenProgramTest, PensFoundFromEightKnownBytes) {
  TemporaryFolder folder;
  std::mt19937 random(11);
  ByteString original(4000);
  for (Byte& byte : original) byte = static_cast<Byte>(random());
  const std::string head = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  std::copy(head.begin(), head.end(), original.begin());
  folder.write("REPORT.DOC", original);
  ProgramOptions options;
  options.workingDirectory = folder.path();
  ASSERT_EQ(runProgram({"REPORT.DOC", "314159", "27.1828"}, options).exitCode, 0);
  const RecoverRun run = runRecover(folder.path(), {"--pens", "2", "--known", "0:d0cf11e0a1b11ae1", "REPORT.DOC"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("fitted the 64 known bits"), std::string::npos) << run.out;
  const auto commands = restoreCommands(run.out);
  ASSERT_FALSE(commands.empty()) << run.out;
  ASSERT_EQ(runProgram(commands.front(), options).exitCode, 0);
  EXPECT_EQ(folder.read("REPORT.DOC"), original) << run.out;
}

// A compound file that gsf made, two pens, and nothing said but that
// there are two: the header's fixed fields key the search, and its
// allocation table and root entry confirm the pair.
TEST(TwoPenProgramTest, PensOfACompoundFileFoundFromItsHeader) {
  TemporaryFolder folder;
  const ToolMadeFile* made = nullptr;
  for (const ToolMadeFile& file : toolMadeFiles()) {
    if (file.name == "REPORT.DOC") made = &file;
  }
  ASSERT_NE(made, nullptr);
  const std::optional<ByteString> original = makeWithTool(folder, *made);
  if (!original) {
    if (std::getenv("CI") != nullptr) FAIL() << "no gsf to make a compound file";
    GTEST_SKIP() << "no gsf to make a compound file";
  }
  ProgramOptions options;
  options.workingDirectory = folder.path();
  ASSERT_EQ(runProgram({"REPORT.DOC", "4242", "99.5"}, options).exitCode, 0);
  const RecoverRun run = runRecover(folder.path(), {"--pens", "2", "REPORT.DOC"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Assumed: the original is a Word or Excel file of Windows (compound file).\n"),
            std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Found: two pens."), std::string::npos) << run.out;
  const auto commands = restoreCommands(run.out);
  ASSERT_EQ(commands.size(), 1U) << run.out;
  ASSERT_EQ(runProgram(commands.front(), options).exitCode, 0);
  EXPECT_EQ(folder.read("REPORT.DOC"), *original) << run.out;
}

}  // namespace
}  // namespace mgvl::testing
