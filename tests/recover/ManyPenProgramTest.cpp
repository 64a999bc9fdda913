// Three and four pens, found by the real mgvl-recover from known bytes and
// from the fixed bytes of a file kind, and restored by the real mgvl. Each
// search takes seconds to a minute or two on every core. Under the
// sanitizers they take far longer; there the lift is checked on narrow
// generators (LowBitLiftTest), by the very same code.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "recover/KindFixtures.hpp"
#include "recover/PenTexts.hpp"
#include "recover/RecoverRunner.hpp"
#include "support/ProgramRunner.hpp"

namespace mgvl::testing {
namespace {

using recover::penTextForSeed;

constexpr std::uint32_t TOP_SEED = (1U << 24) - 1;

std::string penOf(std::uint32_t seed) { return penTextForSeed(seed).text; }

std::string hexOf(const ByteString& bytes, std::size_t count) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < count; ++i) hex += std::string{DIGITS[bytes[i] >> 4], DIGITS[bytes[i] & 15]};
  return hex;
}

class ManyPenProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the whole searches take too long under the sanitizers";
#endif
    options.workingDirectory = folder.path();
  }

  void scramble(const std::string& name, const ByteString& original, std::vector<std::string> pens) {
    folder.write(name, original);
    pens.insert(pens.begin(), name);
    ASSERT_EQ(runProgram(pens, options).exitCode, 0);
  }

  // The run found so many pens, and the command it printed restores the file.
  void expectRestores(const RecoverRun& run, const std::string& found, const std::string& name,
                      const ByteString& original) {
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Found: " + found + "."), std::string::npos) << run.out;
    const auto commands = restoreCommands(run.out);
    ASSERT_EQ(commands.size(), 1U) << run.out;
    ASSERT_EQ(runProgram(commands.front(), options).exitCode, 0);
    EXPECT_EQ(folder.read(name), original) << run.out;
  }

  TemporaryFolder folder;
  ProgramOptions options;
};

TEST_F(ManyPenProgramTest, ThreePensFromKnownBytes) {
  std::mt19937 random(31);
  const ByteString original = randomBytes(6000, 31);
  const std::string lastSeedPen = penOf(static_cast<std::uint32_t>(random()) & TOP_SEED);
  scramble("LEDGER.DAT", original, {penOf(0), "27.1828", penOf(TOP_SEED)});
  const RecoverRun sixteen = runRecover(folder.path(), {"--pens", "3", "--known", "0:" + hexOf(original, 16), "LEDGER.DAT"});
  EXPECT_NE(sixteen.out.find("1 set of three seeds fitted the 128 known bits"), std::string::npos) << sixteen.out;
  EXPECT_NE(sixteen.out.find("three more sets of pens restore the file alike"), std::string::npos) << sixteen.out;
  expectRestores(sixteen, "three pens", "LEDGER.DAT", original);
  // Known bytes deep in the file, and one pen remembered of four.
  scramble("LEDGER.DAT", original, {"99", lastSeedPen, "0.5", "1000"});
  const RecoverRun deep = runRecover(folder.path(), {"--pens", "4", "--pen", "1000", "--known",
                                                     "3000:" + hexOf(ByteString(original.begin() + 3000, original.end()), 14),
                                                     "LEDGER.DAT"});
  expectRestores(deep, "three pens, with the pens remembered", "LEDGER.DAT", original);
}

// A dBASE table's fixed bytes are enough, its version byte naming the
// kind: with the number of pens not said, one pen and two fail, and three
// are tried.
TEST_F(ManyPenProgramTest, ThreePensOfAKindFoundAfterOneAndTwo) {
  const ByteString original = dbaseTable();
  scramble("ACCOUNTS.DBF", original, {"4.5", "1993", "0.001"});
  const RecoverRun run = runRecover(folder.path(), {"--known", "0:03", "ACCOUNTS.DBF"});
  EXPECT_NE(run.out.find("No pair of pens is sure; trying three pens"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Assumed: the original is a dBASE table (DBF), as the known bytes given say."),
            std::string::npos)
      << run.out;
  expectRestores(run, "three pens", "ACCOUNTS.DBF", original);
}

TEST_F(ManyPenProgramTest, FourPensFromKnownBytes) {
  const ByteString original = randomBytes(5000, 4);
  scramble("BOOKS.DAT", original, {"12", penOf(TOP_SEED), "7.25", penOf(0x400000)});
  const RecoverRun run = runRecover(folder.path(), {"--pens", "4", "--known", "0:" + hexOf(original, 40), "BOOKS.DAT"});
  EXPECT_NE(run.out.find("seven more sets of pens restore the file"), std::string::npos) << run.out;
  expectRestores(run, "four pens", "BOOKS.DAT", original);
}

// Four pens of which two are alike, or differ in the top bit of their
// seeds only, are two pens in effect, and found as two.
TEST_F(ManyPenProgramTest, FourPensTwoOfThemAlikeAreTwo) {
  const ByteString original = randomBytes(5000, 5);
  for (const std::vector<std::string>& pens : {std::vector<std::string>{"8.5", "300", "8.5", "77"},
                                              std::vector<std::string>{penOf(5), "300", penOf(5 + 0x800000), "77"}}) {
    scramble("TWO.DAT", original, pens);
    const RecoverRun run = runRecover(folder.path(), {"--pens", "4", "--known", "0:" + hexOf(original, 24), "TWO.DAT"});
    expectRestores(run, "two pens", "TWO.DAT", original);
  }
}

// Three pens are no pair: a two-pen search on what they scrambled calls
// nothing sure and prints no command.
TEST_F(ManyPenProgramTest, ThreePensSearchedAsTwoGiveNoSureAnswer) {
  const ByteString original = randomBytes(5000, 6);
  scramble("THREE.DAT", original, {"1", "2", "3"});
  const RecoverRun run = runRecover(folder.path(), {"--pens", "2", "--known", "0:" + hexOf(original, 16), "THREE.DAT"});
  EXPECT_NE(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("Found:"), std::string::npos) << run.out;
  EXPECT_TRUE(restoreCommands(run.out).empty()) << run.out;
}

}  // namespace
}  // namespace mgvl::testing
