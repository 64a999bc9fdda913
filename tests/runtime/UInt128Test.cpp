// The 128-bit integer of the number reader and printer: the portable form
// against known answers worked by hand, and against the compiler's own
// type, operation by operation, wherever the compiler has one.

#include "runtime/UInt128.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mgvl {
namespace {

using P = PortableUInt128;

constexpr std::uint64_t ALL = ~std::uint64_t{0};

TEST(PortableUInt128, KnownAnswers) {
  // (2^64 - 1)^2 = 2^128 - 2^65 + 1.
  EXPECT_EQ(P(ALL) * P(ALL), P::fromHalves(ALL - 1, 1));
  // (2^32 - 1)(2^64 - 2^32 + 1) = 2^96 - 2^65 + 2^33 - 1, whose middle sum
  // of 32-bit products carries.
  EXPECT_EQ(P(0xFFFF'FFFFu) * P(0xFFFF'FFFF'0000'0001u),
            P::fromHalves(0xFFFF'FFFEu, 0x1'FFFF'FFFFu));
  EXPECT_EQ(P(ALL) + P(1), P::fromHalves(1, 0));
  EXPECT_EQ(P::fromHalves(1, 0) - P(1), P(ALL));
  EXPECT_EQ(P(0) - P(1), P::fromHalves(ALL, ALL));
  EXPECT_EQ(P::fromHalves(ALL, ALL) + P(1), P(0));
  EXPECT_EQ(P(1) << 127, P::fromHalves(std::uint64_t{1} << 63, 0));
  EXPECT_EQ((P(1) << 127) >> 127, P(1));
  EXPECT_EQ(P(0x8000'0000'0000'0001u) << 1, P::fromHalves(1, 2));
  EXPECT_EQ(P::fromHalves(1, 2) >> 1, P(0x8000'0000'0000'0001u));
  EXPECT_EQ(P::fromHalves(0x1234, 0x5678) << 64, P::fromHalves(0x5678, 0));
  EXPECT_EQ(P::fromHalves(0x1234, 0x5678) >> 64, P(0x1234));
  // Ten times the largest fraction of 72 bits carries into the integer part.
  const P fraction = (P(1) << 72) - P(1);
  EXPECT_EQ((fraction * P(10)) >> 72, P(9));
  EXPECT_EQ(static_cast<std::uint64_t>(P::fromHalves(7, 42)), 42u);
  EXPECT_LT(P(ALL), P::fromHalves(1, 0));
  EXPECT_GT(P::fromHalves(1, 0), P::fromHalves(0, ALL));
  EXPECT_EQ(P::fromHalves(3, 5) & P::fromHalves(6, 4), P::fromHalves(2, 4));
}

#if defined(__SIZEOF_INT128__)

using C = CompilerUInt128;

C compilerOf(P value) { return (C{value.high()} << 64) | value.low(); }

// splitmix64: values spread over every bit, the same on every run.
std::uint64_t nextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E37'79B9'7F4A'7C15u);
  z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9u;
  z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBu;
  return z ^ (z >> 31);
}

std::vector<P> samples() {
  std::vector<P> values = {P(0), P(1), P(2), P(10), P(ALL), P::fromHalves(1, 0),
                           P::fromHalves(ALL, ALL), P(1) << 127, P::fromHalves(ALL, 0),
                           P(0xFFFF'FFFFu), P(0x1'0000'0000u)};
  std::uint64_t state = 2026;
  for (int i = 0; i < 200; ++i) {
    const std::uint64_t high = nextRandom(state);
    const std::uint64_t low = nextRandom(state);
    values.push_back(P::fromHalves(i % 4 == 0 ? 0 : high, low));
  }
  return values;
}

TEST(PortableUInt128, GivesWhatTheCompilersTypeGives) {
  const std::vector<P> values = samples();
  for (const P a : values) {
    const C ca = compilerOf(a);
    for (int shift = 0; shift < 128; ++shift) {
      ASSERT_EQ(compilerOf(a << shift), ca << shift) << shift;
      ASSERT_EQ(compilerOf(a >> shift), ca >> shift) << shift;
    }
    ASSERT_EQ(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(ca));
    for (const P b : values) {
      const C cb = compilerOf(b);
      ASSERT_EQ(compilerOf(a + b), ca + cb);
      ASSERT_EQ(compilerOf(a - b), ca - cb);
      ASSERT_EQ(compilerOf(a * b), ca * cb);
      ASSERT_EQ(compilerOf(a & b), ca & cb);
      ASSERT_EQ(a < b, ca < cb);
      ASSERT_EQ(a == b, ca == cb);
    }
  }
}

#endif

}  // namespace
}  // namespace mgvl
