#include "keystream/KeystreamGenerator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace mgvl {
namespace {

constexpr std::uint64_t PERIOD = GENERATOR_MODULUS;

float floatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// The reference the fast path must equal: one advance per key byte.
std::vector<std::uint8_t> keyBytesOneAtATime(KeystreamGenerator& generator, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& byte : bytes) {
    byte = generator.nextKeyByte();
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// Known answers, worked out by hand from the constants
// a = 16,598,013 (0xFD43FD) and c = 12,820,163 (0xC39EC3), modulo 2^24.
//
// Pen 1.0 has the pattern 0x3F800000, its negation 0xBF800000: low 24 bits
// 0x800000, top byte 0xBF, so the seed is 0x8000BF = 8,388,799 = 2^23 + 191.
//
// First advance: a * 2^23 = 2^23 (mod 2^24, a is odd);
//   a * 191 = 3,170,220,483 = 188 * 2^24 + 16,103,875;
//   a * seed = 8,388,608 + 16,103,875 = 24,492,483 = 7,715,267 (mod 2^24);
//   + c = 20,535,430 = 3,758,214 = 0x395886 (mod 2^24).
// Its fraction 3,758,214 * 2^-24 lies in [2^-3, 2^-2): biased exponent 124,
//   fraction field (3,758,214 - 2^21) * 4 = 6,644,248 = 0x656218, so the
//   binary32 pattern is 0x3E656218.
// Second advance: a * 3,758,214 + c = 62,378,884,828,782 + 12,820,163
//   = 62,378,897,648,945 = 3,718,072 * 2^24 + 601,393, state 0x092D31,
//   key byte 0x09. The same way the next states are 0x161B30 and 0x2A0D33,
//   key bytes 0x16 and 0x2A.
//
// Negative zero seeds 128: a * 128 = 2,124,545,664 = 126 * 2^24 + 10,616,448;
//   + c = 23,436,611 = 6,659,395 = 0x659D43 (mod 2^24).
// From state 0 one advance gives c itself, 0xC39EC3, key byte 0xC3.
// ---------------------------------------------------------------------------

TEST(KeystreamKnownAnswers, NegatedPenOneSeedsAndDraws) {
  KeystreamGenerator generator;
  generator.seedFromBits(bitsOf(-1.0F));
  EXPECT_EQ(generator.state(), 0x8000BFU);

  KeystreamGenerator drawn;
  EXPECT_EQ(bitsOf(drawn.draw(-1.0F)), 0x3E656218U);
  EXPECT_EQ(drawn.state(), 0x395886U);
  EXPECT_EQ(keyBytesOneAtATime(drawn, 3), (std::vector<std::uint8_t>{0x09, 0x16, 0x2A}));
  EXPECT_EQ(drawn.state(), 0x2A0D33U);
}

TEST(KeystreamKnownAnswers, NegativeZeroReseedsTo128) {
  KeystreamGenerator seeded(0x123456);
  seeded.seedFromBits(bitsOf(-0.0F));
  EXPECT_EQ(seeded.state(), 128U);

  KeystreamGenerator drawn(0x123456);
  drawn.draw(-0.0F);
  EXPECT_EQ(drawn.state(), 0x659D43U);
}

TEST(KeystreamKnownAnswers, FirstAdvanceFromZeroIsTheIncrement) {
  KeystreamGenerator generator(0);
  EXPECT_EQ(generator.nextKeyByte(), 0xC3);
  EXPECT_EQ(generator.state(), GENERATOR_INCREMENT);
}

TEST(KeystreamGenerator, ConstructorKeepsOnlyTwentyFourBits) {
  EXPECT_EQ(KeystreamGenerator(0xAB123456).state(), 0x123456U);
}

// ---------------------------------------------------------------------------
// Reseeding: the top byte of the pattern is added to its low 24 bits, and a
// carry out of the 24 bits is dropped.

struct SeedCase {
  std::uint32_t bits;
  std::uint32_t seed;
};

TEST(KeystreamSeedFromBits, AddsTopByteToLowBitsAndDropsCarry) {
  const SeedCase cases[] = {
      {0x00000000, 0x000000},  // +0
      {0x80000000, 0x000080},  // -0
      {0xBF800000, 0x8000BF},  // -1.0
      {0x00FFFFFF, 0xFFFFFF},  // no top byte, largest low part
      {0x01FFFFFF, 0x000000},  // 0xFFFFFF + 1: the carry is dropped
      {0xFFFFFFFF, 0x0000FE},  // 0xFFFFFF + 0xFF = 0x10000FE
  };
  for (const SeedCase& c : cases) {
    KeystreamGenerator generator(0x5A5A5A);
    generator.seedFromBits(c.bits);
    EXPECT_EQ(generator.state(), c.seed) << std::hex << "bits 0x" << c.bits;
  }
}

// ---------------------------------------------------------------------------
// draw reads the binary32 pattern of its argument.

constexpr std::uint32_t SOME_STATE = 0x3C0FFE;

TEST(KeystreamDraw, PositiveZeroTwiceLeavesStateAlone) {
  KeystreamGenerator generator(SOME_STATE);
  const float first = generator.draw(0.0F);
  const float second = generator.draw(0.0F);
  EXPECT_EQ(bitsOf(first), bitsOf(second));
  EXPECT_EQ(bitsOf(first), bitsOf(KeystreamGenerator(SOME_STATE).currentFraction()));
  EXPECT_EQ(generator.state(), SOME_STATE);
}

TEST(KeystreamDraw, TiniestPositiveSubnormalsLeaveStateAlone) {
  // Patterns whose upper 16 bits are zero: +0 and the subnormals below 2^-133.
  for (const std::uint32_t bits : {0x00000001U, 0x00008000U, 0x0000FFFFU}) {
    KeystreamGenerator generator(SOME_STATE);
    const float fraction = generator.draw(floatFromBits(bits));
    EXPECT_EQ(generator.state(), SOME_STATE) << std::hex << "bits 0x" << bits;
    EXPECT_EQ(bitsOf(fraction), bitsOf(generator.currentFraction()));
  }
}

TEST(KeystreamDraw, PositiveArgumentDoesWhatDrawNextDoes) {
  const std::uint32_t patterns[] = {
      0x00010000,  // 2^-133, the smallest pattern that advances
      0x00800000,  // smallest normal
      0x3F800000,  // 1.0
      0x7F7FFFFF,  // largest finite
      0x7F800000,  // +infinity
      0x7FC00000,  // a positive quiet NaN
  };
  for (const std::uint32_t bits : patterns) {
    KeystreamGenerator drawn(SOME_STATE);
    KeystreamGenerator stepped(SOME_STATE);
    const float viaDraw = drawn.draw(floatFromBits(bits));
    const float viaDrawNext = stepped.drawNext();
    EXPECT_EQ(bitsOf(viaDraw), bitsOf(viaDrawNext)) << std::hex << "bits 0x" << bits;
    EXPECT_EQ(drawn.state(), stepped.state()) << std::hex << "bits 0x" << bits;
    EXPECT_NE(drawn.state(), SOME_STATE);
  }
}

TEST(KeystreamDraw, NegativeArgumentReturnsFractionOneAdvancePastTheSeed) {
  const std::uint32_t patterns[] = {
      0x80000001,  // the tiniest negative subnormal: the sign bit alone reseeds
      0xBF800000,  // -1.0
      0xC2F6E979,  // -123.456
      0xFF800000,  // -infinity
  };
  for (const std::uint32_t bits : patterns) {
    KeystreamGenerator expected(SOME_STATE);
    expected.seedFromBits(bits);
    const float seedFraction = expected.currentFraction();
    expected.advance();

    KeystreamGenerator drawn(SOME_STATE);
    const float fraction = drawn.draw(floatFromBits(bits));
    EXPECT_EQ(bitsOf(fraction), bitsOf(expected.currentFraction())) << std::hex << bits;
    EXPECT_NE(bitsOf(fraction), bitsOf(seedFraction)) << std::hex << bits;
    EXPECT_EQ(drawn.state(), expected.state()) << std::hex << bits;

    // The first key byte after the reseed comes from the second state after
    // the seed.
    expected.advance();
    EXPECT_EQ(drawn.nextKeyByte(), expected.state() >> 16) << std::hex << bits;
  }
}

TEST(KeystreamDraw, DifferentPensWithTheSameSeedGiveTheSameKeystream) {
  // 1.0 is 0x3F800000 and 3.9999998 is 0x407FFFFF; negated, both seed to
  // 0x800000 + 0xBF = 0x7FFFFF + 0xC0 = 0x8000BF.
  const float penA = 1.0F;
  const float penB = floatFromBits(0x407FFFFF);
  ASSERT_NE(penA, penB);

  KeystreamGenerator a(0x000001);
  KeystreamGenerator b(0xFFFFFF);
  EXPECT_EQ(bitsOf(a.draw(-penA)), bitsOf(b.draw(-penB)));
  EXPECT_EQ(keyBytesOneAtATime(a, 1000), keyBytesOneAtATime(b, 1000));
}

// ---------------------------------------------------------------------------
// Fractions and the period.

TEST(KeystreamFraction, IsTheStateOverTwoToTheTwentyFourExactly) {
  struct FractionCase {
    std::uint32_t state;
    std::uint32_t bits;
  };
  const FractionCase cases[] = {
      {0x000000, 0x00000000},  // 0
      {0x000001, 0x33800000},  // 2^-24
      {0x800000, 0x3F000000},  // 0.5
      {0x395886, 0x3E656218},  // worked out above
      {0xFFFFFF, 0x3F7FFFFF},  // 1 - 2^-24, the largest: never 1
  };
  for (const FractionCase& c : cases) {
    EXPECT_EQ(bitsOf(KeystreamGenerator(c.state).currentFraction()), c.bits)
        << std::hex << "state 0x" << c.state;
  }
}

TEST(KeystreamPeriod, EveryStateComesBackAfterExactlyTheFullPeriod) {
  for (const std::uint32_t start : {0x000000U, 0x8000BFU}) {
    KeystreamGenerator generator(start);
    std::uint64_t steps = 0;
    do {
      generator.advance();
      ++steps;
      ASSERT_LT(generator.currentFraction(), 1.0F);
    } while (generator.state() != start && steps <= PERIOD);
    EXPECT_EQ(steps, PERIOD) << std::hex << "start 0x" << start;
  }
}

// ---------------------------------------------------------------------------
// Jump-ahead: a run of advances is one affine map.

TEST(KeystreamJumpAhead, AdvancesStepEqualsThatManyAdvances) {
  for (const std::uint64_t count : {0ULL, 1ULL, 2ULL, 63ULL, 64ULL, 65ULL, 1000ULL, 123457ULL}) {
    for (const std::uint32_t start : {0x000000U, 0x8000BFU, 0xFFFFFFU}) {
      KeystreamGenerator generator(start);
      for (std::uint64_t i = 0; i < count; ++i) {
        generator.advance();
      }
      EXPECT_EQ(advancesStep(count).apply(start), generator.state())
          << "count " << count << std::hex << " start 0x" << start;
    }
  }
}

TEST(KeystreamJumpAhead, FullPeriodIsTheIdentity) {
  const AffineStep period = advancesStep(PERIOD);
  EXPECT_EQ(period.multiplier, 1U);
  EXPECT_EQ(period.increment, 0U);
}

// ---------------------------------------------------------------------------
// fillKeyBytes and combineKeyBytes against the one-at-a-time reference.

TEST(KeystreamFillKeyBytes, EqualsOneAtATimeForManySeedsAndLengths) {
  const std::uint32_t starts[] = {0x000000, 0x000001, 0x000080, 0x8000BF,
                                  0x395886, 0xABCDEF, 0xFFFFFE, 0xFFFFFF};
  // Around every small multiple of a plausible lane count, one 512-byte
  // block, odd lengths and long runs.
  const std::size_t lengths[] = {0,   1,   2,   3,    7,    8,    9,     15,    16,
                                 17,  31,  32,  33,   63,   64,   65,    127,   128,
                                 129, 255, 256, 257,  511,  512,  513,   1000,  1023,
                                 1024, 1025, 4099, 65536, 65537, 100003, 262144 + 37};
  for (const std::uint32_t start : starts) {
    for (const std::size_t length : lengths) {
      KeystreamGenerator reference(start);
      const std::vector<std::uint8_t> expected = keyBytesOneAtATime(reference, length);

      KeystreamGenerator fast(start);
      std::vector<std::uint8_t> actual(length, 0x5A);
      fast.fillKeyBytes(actual);

      ASSERT_EQ(actual, expected) << std::hex << "start 0x" << start << std::dec
                                  << " length " << length;
      ASSERT_EQ(fast.state(), reference.state())
          << std::hex << "start 0x" << start << std::dec << " length " << length;

      // Combining into bytes that are already there goes the same way.
      KeystreamGenerator combining(start);
      std::vector<std::uint8_t> data(length);
      for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
      std::vector<std::uint8_t> combined = data;
      for (std::size_t i = 0; i < length; ++i) combined[i] ^= expected[i];
      combining.combineKeyBytes(data);
      ASSERT_EQ(data, combined) << std::hex << "start 0x" << start << std::dec << " length "
                                << length;
      ASSERT_EQ(combining.state(), reference.state());
    }
  }
}

TEST(KeystreamFillKeyBytes, ContinuesTheSequenceAcrossCalls) {
  // As the pass engine uses it: block after block, then a short tail.
  KeystreamGenerator reference(0x8000BF);
  const std::vector<std::uint8_t> expected = keyBytesOneAtATime(reference, 3 * 512 + 300);

  KeystreamGenerator fast(0x8000BF);
  std::vector<std::uint8_t> actual(expected.size());
  const std::span<std::uint8_t> all(actual);
  for (std::size_t offset = 0; offset < 3 * 512; offset += 512) {
    fast.fillKeyBytes(all.subspan(offset, 512));
  }
  fast.fillKeyBytes(all.subspan(3 * 512));
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(fast.state(), reference.state());
}

TEST(KeystreamFillKeyBytes, RunsOnAcrossTheReturnToTheStartState) {
  // A run longer than the period: it passes the point where the sequence
  // comes back to its start state and repeats itself from there.
  constexpr std::size_t EXTRA = 1000;
  constexpr std::uint32_t START = 0x2A0D33;
  KeystreamGenerator reference(START);
  const std::vector<std::uint8_t> expected = keyBytesOneAtATime(reference, PERIOD + EXTRA);

  KeystreamGenerator fast(START);
  std::vector<std::uint8_t> actual(PERIOD + EXTRA);
  fast.fillKeyBytes(actual);

  ASSERT_TRUE(actual == expected);
  EXPECT_EQ(fast.state(), reference.state());
  EXPECT_TRUE(std::equal(actual.begin(), actual.begin() + EXTRA, actual.begin() + PERIOD));
}

}  // namespace
}  // namespace mgvl
