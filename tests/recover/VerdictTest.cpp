// The one judge at its bounds: the mark is the log2 of the keystreams
// tried and 16 bits; the best must reach it, no other answer may, and the
// best must stand 8 bits clear of the runner-up.

#include <gtest/gtest.h>

#include <vector>

#include "recover/Verdict.hpp"

namespace mgvl::recover {
namespace {

struct VerdictCase {
  const char* what;
  std::vector<double> evidence;
  double tried;
  VerdictKind kind;
  std::size_t best;
  double needed;
};

TEST(VerdictTest, TheMarkTheRunnerUpAndTheClearance) {
  using enum VerdictKind;
  const VerdictCase cases[] = {
      {"nothing weighed", {}, 24, Nothing, 0, 40},
      {"one keystream tried, best at the mark", {16}, 0, Sure, 0, 16},
      {"one keystream tried, just under the mark", {15.99}, 0, Candidates, 0, 16},
      {"2^24 tried, best exactly at the mark", {40}, 24, Sure, 0, 40},
      {"2^24 tried, best just under the mark", {39.9}, 24, Candidates, 0, 40},
      {"2^24 tried, the best given second", {10, 40}, 24, Sure, 1, 40},
      {"runner-up just under the mark, best at it", {40, 39.9}, 24, Candidates, 0, 40},
      {"runner-up just under the mark, best 8 above it", {47.9, 39.9}, 24, Sure, 0, 40},
      {"runner-up just under the mark, best 7.9 above it", {47.8, 39.9}, 24, Candidates, 0, 40},
      {"runner-up at the mark, best far above", {100, 40}, 24, Candidates, 0, 40},
      {"runner-up far under the mark", {40, 20, 31.9}, 24, Sure, 0, 40},
      {"two equal bests", {50, 50}, 24, Candidates, 0, 40},
      {"2^48 tried, best at the mark", {64}, 48, Sure, 0, 64},
      {"2^48 tried, 40 bits are not enough", {40}, 48, Candidates, 0, 64},
      {"2^48 tried, runner-up just under", {64, 63.5}, 48, Candidates, 0, 64},
      {"2^72 tried (three pens), best at the mark", {88, 30}, 72, Sure, 0, 88},
      {"2^72 tried, just under", {87.9}, 72, Candidates, 0, 88},
  };
  for (const VerdictCase& c : cases) {
    const Verdict verdict = verdictOf(c.evidence, c.tried);
    EXPECT_EQ(verdict.kind, c.kind) << c.what;
    EXPECT_EQ(verdict.best, c.best) << c.what;
    EXPECT_DOUBLE_EQ(verdict.neededBits, c.needed) << c.what;
  }
}

TEST(VerdictTest, TheRunnerUpIsNamed) {
  const std::vector<double> evidence{30, 70, 50, 10};
  const Verdict verdict = verdictOf(evidence, 24);
  EXPECT_EQ(verdict.best, 1U);
  EXPECT_EQ(verdict.runnerUp, std::optional<std::size_t>(2));
  EXPECT_EQ(verdictOf(std::vector<double>{70}, 24).runnerUp, std::nullopt);
}

}  // namespace
}  // namespace mgvl::recover
