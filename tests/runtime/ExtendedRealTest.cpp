/*
 * Checks the extended format's conversions, product, comparison and rounding in two ways. Tables
 * of literal bit patterns pin the edge cases: ties, carries into the next binade, subnormals,
 * overflow and signed zeros. On x86-64, random operands are also run through the host's long
 * double, with hostValue() and fromHost() carrying the bits across, and the results must agree bit
 * for bit. The generators have fixed seeds, so a failure comes back on the next run.
 */
#include "runtime/ExtendedReal.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>

namespace mgvl {
namespace {

// The leading bit is stored, not implied, so this significand alone stands for 1.0, and with
// exponent 0x3FFF the value is exactly 1.
constexpr std::uint64_t TOP = ExtendedReal::LEADING_BIT;

// Serves both widths: binary32 patterns sit in the low half of bits and are narrowed at the call.
struct ConversionCase {
  std::uint64_t bits;
  ExtendedReal expected;
};

TEST(ExtendedReal, ConvertsUnsignedIntegersExactly) {
  EXPECT_EQ(ExtendedReal::fromUnsigned(0), ExtendedReal{});
  EXPECT_EQ(ExtendedReal::fromUnsigned(1), (ExtendedReal{TOP, 0x3FFF}));
  // 10 is 1.25 x 2^3: the significand is 1.25 x 2^63 and the exponent 0x3FFF + 3.
  EXPECT_EQ(ExtendedReal::fromUnsigned(10), (ExtendedReal{0xA000000000000000, 0x4002}));
  // A 60-bit number: it moves up 4 places to bring its top bit to bit 63, and the exponent is
  // 0x3FFF + 59.
  EXPECT_EQ(ExtendedReal::fromUnsigned(999999999999999999),
            (ExtendedReal{0xDE0B6B3A763FFFF0, 0x403A}));
  EXPECT_EQ(ExtendedReal::fromUnsigned(~std::uint64_t{0}),
            (ExtendedReal{~std::uint64_t{0}, 0x403E}));
}

TEST(ExtendedReal, WidensBinary64Exactly) {
  // Subnormals come out normalized, since the wider exponent has room for them. The largest has 52
  // one bits, which move up 12 places; its top bit is worth 2^-1023, so the exponent is 0x3FFF -
  // 1023 = 0x3C00.
  constexpr ConversionCase cases[] = {
      {0x3FF0000000000000, {TOP, 0x3FFF}},
      {0xBFF8000000000000, {0xC000000000000000, 0x3FFF, true}},
      {0x7FEFFFFFFFFFFFFF, {0xFFFFFFFFFFFFF800, 0x43FE}},
      {0x0010000000000000, {TOP, 0x3C01}},                 // 2^-1022, the smallest normal
      {0x000FFFFFFFFFFFFF, {0xFFFFFFFFFFFFF000, 0x3C00}},  // the largest subnormal
      {0x0000000000000001, {TOP, 0x3BCD}},                 // 2^-1074
      {0x8000000000000000, {0, 0, true}},
      {0x7FF0000000000000, {TOP, 0x7FFF}},
  };
  for (const ConversionCase& c : cases) {
    // Names the failing row by its pattern, printed in decimal.
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(ExtendedReal::fromBinary64Bits(c.bits), c.expected);
  }
}

TEST(ExtendedReal, WidensBinary32Exactly) {
  // The same edges with a 23-bit fraction: the smallest subnormal has the exponent 0x3FFF - 149 =
  // 0x3F6A.
  constexpr ConversionCase cases[] = {
      {0x3F800000, {TOP, 0x3FFF}},
      {0xC0200000, {0xA000000000000000, 0x4000, true}},
      {0x7F7FFFFF, {0xFFFFFF0000000000, 0x407E}},
      {0x00800000, {TOP, 0x3F81}},                 // 2^-126
      {0x007FFFFF, {0xFFFFFE0000000000, 0x3F80}},  // the largest subnormal
      {0x00000001, {TOP, 0x3F6A}},                 // 2^-149
      {0x80000000, {0, 0, true}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(ExtendedReal::fromBinary32Bits(static_cast<std::uint32_t>(c.bits)), c.expected);
  }
}

struct ProductCase {
  ExtendedReal a;
  ExtendedReal b;
  ExtendedReal product;
};

TEST(ExtendedReal, MultipliesRoundingToNearestEven) {
  // The all-ones square shows the steps: (2^64 - 1)^2 = 2^128 - 2^65 + 1, whose upper 64 bits are
  // 2^64 - 2. The rest is 1, far below half, so the result ends in E, and the exponent rises by
  // one because the product is at least 2.
  constexpr ProductCase cases[] = {
      // (2^63 + 1) x 1.5: the 65th bit is exactly half; the kept bits are
      // odd, so the tie goes up to even.
      {{TOP + 1, 0x3FFF}, {0xC000000000000000, 0x3FFF}, {0xC000000000000002, 0x3FFF}},
      // (2^63 + 3) x 1.5 = ...4.5: tie, the kept bits are even, so down.
      {{TOP + 3, 0x3FFF}, {0xC000000000000000, 0x3FFF}, {0xC000000000000004, 0x3FFF}},
      // Just above and below the half: no tie.
      {{TOP + 1, 0x3FFF}, {0xC000000000000001, 0x3FFF}, {0xC000000000000003, 0x3FFF}},
      // A product of 2 or more moves one binade up.
      {{0xC000000000000000, 0x3FFF}, {0xC000000000000000, 0x3FFF}, {0x9000000000000000, 0x4000}},
      {{0xFFFFFFFFFFFFFFFF, 0x3FFF}, {0xFFFFFFFFFFFFFFFF, 0x3FFF}, {0xFFFFFFFFFFFFFFFE, 0x4000}},
      // 2 + 2^-63 - 2^-126: just below the half of the last place.
      {{0xFFFFFFFFFFFFFFFF, 0x3FFF}, {TOP + 1, 0x3FFF}, {TOP, 0x4000}},
      // 2 - 2^-125 rounds up to 2: the carry moves it into the next binade.
      {{0xFFFFFFFFFFFFFFFE, 0x3FFF}, {TOP + 1, 0x3FFF}, {TOP, 0x4000}},
      // Signs.
      {{TOP, 0x3FFF, true}, {TOP, 0x4000}, {TOP, 0x4000, true}},
      {{TOP, 0x3FFF, true}, {TOP, 0x4000, true}, {TOP, 0x4000}},
      {{0, 0, true}, {TOP, 0x4000}, {0, 0, true}},
  };
  for (const ProductCase& c : cases) {
    SCOPED_TRACE(c.a.significand);
    EXPECT_EQ(multiply(c.a, c.b), c.product);
    // Swapping the operands must not change the rounding or the sign.
    EXPECT_EQ(multiply(c.b, c.a), c.product);
  }
}

TEST(ExtendedReal, ComparesValues) {
  const ExtendedReal one{TOP, 0x3FFF};
  const ExtendedReal two{TOP, 0x4000};
  const ExtendedReal nextAboveOne{TOP + 1, 0x3FFF};
  const ExtendedReal minusTwo{TOP, 0x4000, true};
  const ExtendedReal zero{};
  const ExtendedReal minusZero{0, 0, true};
  EXPECT_EQ(compareValues(one, nextAboveOne), std::weak_ordering::less);
  // Two has the smaller significand here, so the exponent has to decide before the significand
  // does.
  EXPECT_EQ(compareValues(two, nextAboveOne), std::weak_ordering::greater);
  EXPECT_EQ(compareValues(minusTwo, one), std::weak_ordering::less);
  // Between negative values the order of the magnitudes is reversed.
  EXPECT_EQ(compareValues(minusTwo, ExtendedReal{TOP, 0x3FFF, true}), std::weak_ordering::less);
  // The zeros are equivalent in value though their sign bits differ, which a weak ordering allows.
  EXPECT_EQ(compareValues(zero, minusZero), std::weak_ordering::equivalent);
  EXPECT_EQ(compareValues(minusZero, one), std::weak_ordering::less);
  EXPECT_EQ(compareValues(minusTwo, zero), std::weak_ordering::less);
  EXPECT_EQ(compareValues(one, one), std::weak_ordering::equivalent);
}

// The binary64 field also holds the expected binary32 pattern in the second table.
struct RoundingCase {
  ExtendedReal value;
  std::uint64_t binary64;
};

TEST(ExtendedReal, RoundsToBinary64WithGradualUnderflow) {
  // A normal result keeps 53 of the 64 bits, so 0x800 is the last kept place and 0x400 is half of
  // it. A subnormal keeps fewer: at exponent 0x3C00 twelve bits go and the half is 0x800, which is
  // why ...F7FF stays subnormal and ...F800 ties up to the smallest normal.
  constexpr RoundingCase cases[] = {
      {{TOP | 0x400, 0x3FFF}, 0x3FF0000000000000},         // 1 + 2^-53: tie, to even
      {{TOP | 0xC00, 0x3FFF}, 0x3FF0000000000002},         // 1 + 3 x 2^-53: tie, to even
      {{TOP | 0x401, 0x3FFF}, 0x3FF0000000000001},         // above the tie
      {{0xFFFFFFFFFFFFFBFF, 0x43FE}, 0x7FEFFFFFFFFFFFFF},  // below 2^1024 - 2^970
      {{0xFFFFFFFFFFFFFC00, 0x43FE}, 0x7FF0000000000000},  // from 2^1024 - 2^970 on
      {{TOP, 0x4400}, 0x7FF0000000000000},                 // 2^1025
      {{TOP, 0x3C01, true}, 0x8010000000000000},           // -2^-1022
      {{0xFFFFFFFFFFFFF800, 0x3C00}, 0x0010000000000000},  // 2^-1022 - 2^-1075: up to normal
      {{0xFFFFFFFFFFFFF7FF, 0x3C00}, 0x000FFFFFFFFFFFFF},
      {{TOP, 0x3BCD}, 0x0000000000000001},                 // 2^-1074
      {{0xC000000000000000, 0x3BCD}, 0x0000000000000002},  // 1.5 x 2^-1074: tie, to even
      {{TOP, 0x3BCC}, 0x0000000000000000},                 // 2^-1075: tie, to zero
      {{TOP + 1, 0x3BCC}, 0x0000000000000001},
      {{TOP + 1, 0x3BCC, true}, 0x8000000000000001},
      {{0xFFFFFFFFFFFFFFFF, 0x3BCB, true}, 0x8000000000000000},  // below half: -0
      {{TOP, 0x0001}, 0x0000000000000000},                       // far below the range
      {{0, 0, true}, 0x8000000000000000},
  };
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(c.value.significand);
    EXPECT_EQ(toBinary64Bits(c.value), c.binary64);
  }
}

TEST(ExtendedReal, RoundsToBinary32WithGradualUnderflow) {
  // Here 40 bits go from a normal result, so the half is 2^39. At exponent 0x3F80 it is 41 bits
  // and 2^40: 0xFFFFFF0000000000 is then a tie over odd kept bits and carries into the exponent
  // field.
  constexpr RoundingCase cases[] = {
      {{0x8000008000000000, 0x3FFF}, 0x3F800000},  // 1 + 2^-24: tie, to even
      {{0x8000018000000000, 0x3FFF}, 0x3F800002},
      {{0xFFFFFF7FFFFFFFFF, 0x407E}, 0x7F7FFFFF},  // below 2^128 - 2^103
      {{0xFFFFFF8000000000, 0x407E}, 0x7F800000},  // 2^128 - 2^103
      {{TOP, 0x3F6A}, 0x00000001},                 // 2^-149
      {{TOP, 0x3F69}, 0x00000000},                 // 2^-150: tie, to zero
      {{0xC000000000000000, 0x3F69}, 0x00000001},  // 1.5 x 2^-150
      {{0xFFFFFE0000000000, 0x3F80}, 0x007FFFFF},  // the largest subnormal
      {{0xFFFFFEFFFFFFFFFF, 0x3F80}, 0x007FFFFF},
      {{0xFFFFFF0000000000, 0x3F80}, 0x00800000},  // tie, up to the smallest normal
  };
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(c.value.significand);
    EXPECT_EQ(toBinary32Bits(c.value), static_cast<std::uint32_t>(c.binary64));
  }
}

#if defined(__x86_64__)

// The host's 80-bit format, for comparison only: the program never
// computes this way.
long double hostValue(ExtendedReal x) {
  // The type takes more room than the ten bytes that hold the value; the padding is zeroed so that
  // no indeterminate bytes are copied.
  unsigned char bytes[sizeof(long double)] = {};
  // The sign sits above the 15 exponent bits: -1 gives 0xBFFF.
  const std::uint16_t signAndExponent =
      static_cast<std::uint16_t>(x.biasedExponent | (x.negative ? 0x8000 : 0));
  std::memcpy(bytes, &x.significand, 8);
  std::memcpy(bytes + 8, &signAndExponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Reads only the ten value bytes, so padding cannot affect a comparison. A double or float
// argument is first widened by the host, which is the conversion WidensLikeTheHost compares
// against.
ExtendedReal fromHost(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  ExtendedReal x;
  std::uint16_t signAndExponent;
  std::memcpy(&x.significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  x.biasedExponent = signAndExponent & 0x7FFF;
  x.negative = (signAndExponent & 0x8000) != 0;
  return x;
}

// Random operands: dense significands, and sparse ones whose products are
// often exact or exactly half-way.
class RandomOperands {
 public:
  explicit RandomOperands(int exponentSpread) : exponent_(-exponentSpread, exponentSpread) {}

  ExtendedReal next() {
    std::uint64_t significand = random_();
    if ((random_() & 1) != 0) {
      // Each bit survives with a chance of 1 in 16, leaving about four of the 64.
      significand &= random_() & random_() & random_();
    }
    // Setting the leading bit keeps every operand normalized and nonzero. The braces evaluate in
    // order, so the exponent is drawn before the sign.
    return ExtendedReal{
        significand | ExtendedReal::LEADING_BIT,
        static_cast<std::uint16_t>(ExtendedReal::EXPONENT_BIAS + exponent_(random_)),
        (random_() & 1) != 0};
  }

 private:
  std::mt19937_64 random_{0x6D67766C};
  std::uniform_int_distribution<int> exponent_;
};

TEST(ExtendedRealOnHost, MultipliesLikeTheHost) {
  // Exponents of a product stay within about 8001 of the bias, well inside the 15-bit range, so
  // this run does not reach overflow or underflow.
  RandomOperands operands(4000);
  for (int i = 0; i < 500000; ++i) {
    const ExtendedReal a = operands.next();
    const ExtendedReal b = operands.next();
    const ExtendedReal expected = fromHost(hostValue(a) * hostValue(b));
    // ASSERT stops at the first mismatch instead of reporting up to half a million.
    ASSERT_EQ(multiply(a, b), expected) << std::hex << a.significand << " x " << b.significand;
  }
}

TEST(ExtendedRealOnHost, RoundsToBinary64AndBinary32LikeTheHost) {
  // Exponents from far below the subnormals to beyond the largest values.
  RandomOperands operands(1100);
  for (int i = 0; i < 500000; ++i) {
    const ExtendedReal x = operands.next();
    const long double host = hostValue(x);
    ASSERT_EQ(toBinary64Bits(x), std::bit_cast<std::uint64_t>(static_cast<double>(host)))
        << std::hex << x.significand << " " << x.biasedExponent;
    // Converted straight from the long double: going through double would round twice and could
    // differ in the last bit. Only about one operand in eight falls in the range of binary32; the
    // others check overflow and underflow to zero.
    ASSERT_EQ(toBinary32Bits(x), std::bit_cast<std::uint32_t>(static_cast<float>(host)))
        << std::hex << x.significand << " " << x.biasedExponent;
  }
}

TEST(ExtendedRealOnHost, WidensLikeTheHost) {
  std::mt19937_64 random(1987);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    // Random bits give a zero exponent field only once in 2048, so every fourth pattern has it
    // cleared, keeping the sign and fraction.
    if ((i & 3) == 0) {
      bits &= 0x800FFFFFFFFFFFFF;  // subnormals and zeros
    }
    const double wide = std::bit_cast<double>(bits);
    if (wide != wide) {
      continue;  // NaNs: the host quiets them
    }
    ASSERT_EQ(ExtendedReal::fromBinary64Bits(bits), fromHost(wide)) << std::hex << bits;
    // Reuses the upper half. With the mask below and the one above, five of every eight patterns
    // have a zero binary32 exponent.
    std::uint32_t narrowBits = static_cast<std::uint32_t>(bits >> 32);
    if ((i & 4) == 0) {
      narrowBits &= 0x807FFFFF;
    }
    const float narrow = std::bit_cast<float>(narrowBits);
    if (narrow == narrow) {
      ASSERT_EQ(ExtendedReal::fromBinary32Bits(narrowBits), fromHost(narrow))
          << std::hex << narrowBits;
    }
  }
}

#else

// The same names are kept on other hosts, so the tests show up as skipped rather than vanish from
// the list.
TEST(ExtendedRealOnHost, MultipliesLikeTheHost) { GTEST_SKIP() << "x86-64 only"; }
TEST(ExtendedRealOnHost, RoundsToBinary64AndBinary32LikeTheHost) { GTEST_SKIP() << "x86-64 only"; }
TEST(ExtendedRealOnHost, WidensLikeTheHost) { GTEST_SKIP() << "x86-64 only"; }

#endif

}  // namespace
}  // namespace mgvl
