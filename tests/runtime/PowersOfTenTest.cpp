/*
 * Checks the stored extended-precision powers of ten against exact big-integer arithmetic rather
 * than against the host's floating point. tablePowers rebuilds the decimal exponent of each table
 * position, bracketOf turns an entry into three integers that can be compared without rounding,
 * and the tests require the true power to lie strictly between the two midpoints around the entry.
 * The overflow threshold is checked the same way, and then through toBinary64Bits.
 */
#include "runtime/PowersOfTen.hpp"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "runtime/BigNatural.hpp"

namespace mgvl {
namespace {

using testing::BigNatural;

// p for each table position: the digits of group 0, 1, 2.
std::array<int, POWER_TABLE_SIZE> tablePowers() {
  std::array<int, POWER_TABLE_SIZE> powers{};
  // Positions run through group 0 first, then 1 and 2, with digit 0 left out because it needs no
  // multiplication. Index 7 is therefore group 1, digit 1: 1 x 8, the entry for 10^8.
  std::size_t index = 0;
  int groupUnit = 1;
  for (int group = 0; group < POWER_GROUPS; ++group, groupUnit *= 8) {
    for (int digit = 1; digit <= POWER_GROUP_DIGITS[group]; ++digit) {
      powers[index++] = digit * groupUnit;
    }
  }
  return powers;
}

TEST(PowersOfTen, HoldTheSampleEntries) {
  EXPECT_EQ(POWERS_OF_TEN_UP[0], (ExtendedReal{0xA000000000000000, 0x4002}));     // 10^1
  EXPECT_EQ(POWERS_OF_TEN_UP[7], (ExtendedReal{0xBEBC200000000000, 0x4019}));     // 10^8
  EXPECT_EQ(POWERS_OF_TEN_DOWN[0], (ExtendedReal{0xCCCCCCCCCCCCCCCD, 0x3FFB}));   // 10^-1
  EXPECT_EQ(POWERS_OF_TEN_UP[18], (ExtendedReal{0x81842F29F2CCE376, 0x4426}));    // 10^320
  EXPECT_EQ(POWERS_OF_TEN_DOWN[18], (ExtendedReal{0xFD00B897478238D1, 0x3BD7}));  // 10^-320
}

TEST(PowersOfTen, AreFoundByGroupAndDigit) {
  EXPECT_EQ(powerOfTenEntry(PowerDirection::Up, 0, 1), POWERS_OF_TEN_UP[0]);
  EXPECT_EQ(powerOfTenEntry(PowerDirection::Up, 1, 1), POWERS_OF_TEN_UP[7]);
  EXPECT_EQ(powerOfTenEntry(PowerDirection::Down, 1, 7), POWERS_OF_TEN_DOWN[13]);
  EXPECT_EQ(powerOfTenEntry(PowerDirection::Down, 2, 5), POWERS_OF_TEN_DOWN[18]);
  // Group 2 ends at digit 5 (10^320), digits start at 1 and groups at 0, so each of these lies one
  // step outside the table.
  EXPECT_THROW(powerOfTenEntry(PowerDirection::Up, 2, 6), std::out_of_range);
  EXPECT_THROW(powerOfTenEntry(PowerDirection::Up, 0, 0), std::out_of_range);
  EXPECT_THROW(powerOfTenEntry(PowerDirection::Up, 3, 1), std::out_of_range);
}

// m x 2^q is the value v rounded to nearest when
//   (2m - 1) x 2^q < 2v < (2m + 1) x 2^q;
// no power of ten in the tables lies exactly half-way. Both sides are made
// integers by multiplying with powers of two and ten as needed.
struct Bracket {
  BigNatural below;
  BigNatural value;
  BigNatural above;
};

Bracket bracketOf(const ExtendedReal& entry, int decimalPower) {
  // The significand is a 64-bit integer with its leading bit worth 2^63, hence the 63. For 10^1
  // the exponent 0x4002 gives q = 3 - 63 = -60, and 0xA000000000000000 x 2^-60 is 10.
  const int q = entry.biasedExponent - ExtendedReal::EXPONENT_BIAS - 63;
  Bracket bracket{BigNatural(entry.significand - 1).shiftLeft(1).add(BigNatural(1)),  // 2m - 1
                  BigNatural(2),                                                      // 2v
                  BigNatural(entry.significand).shiftLeft(1).add(BigNatural(1))};     // 2m + 1
  if (decimalPower >= 0) {
    bracket.value = bracket.value.times(BigNatural::powerOfTen(decimalPower));
  } else {
    // A negative power would make the value a fraction, so both bounds are multiplied by 10^-p
    // instead, which leaves the order of the three unchanged.
    bracket.below = bracket.below.times(BigNatural::powerOfTen(-decimalPower));
    bracket.above = bracket.above.times(BigNatural::powerOfTen(-decimalPower));
  }
  if (q < 0) {
    // A negative q is likewise moved to the other side: the value is multiplied by 2^-q instead of
    // dividing the bounds.
    bracket.value.shiftLeft(-q);
  } else {
    bracket.below.shiftLeft(q);
    bracket.above.shiftLeft(q);
  }
  return bracket;
}

TEST(PowersOfTen, AreTheExactPowersRoundedToNearest) {
  const auto powers = tablePowers();
  for (std::size_t i = 0; i < POWER_TABLE_SIZE; ++i) {
    for (const int sign : {1, -1}) {
      const int p = sign * powers[i];
      SCOPED_TRACE(p);
      const ExtendedReal& entry = sign > 0 ? POWERS_OF_TEN_UP[i] : POWERS_OF_TEN_DOWN[i];
      // The half-unit bracket proves correct rounding to 64 bits only for a normalized
      // significand.
      EXPECT_NE(entry.significand & ExtendedReal::LEADING_BIT, 0u);
      EXPECT_FALSE(entry.negative);
      const Bracket bracket = bracketOf(entry, p);
      EXPECT_LT(bracket.below, bracket.value);
      EXPECT_LT(bracket.value, bracket.above);
    }
  }
}

TEST(PowersOfTen, OverflowThresholdIsTheMidpointAboveTheLargestDouble) {
  // significand x 2^(1023 - 63) + 2^970 == 2^1024.
  const int q = DOUBLE_OVERFLOW_THRESHOLD.biasedExponent - ExtendedReal::EXPONENT_BIAS - 63;
  // Here q is 960. The largest double is 2^1024 - 2^971, so the midpoint between it and 2^1024 is
  // 2^1024 - 2^970.
  BigNatural threshold = BigNatural(DOUBLE_OVERFLOW_THRESHOLD.significand).shiftLeft(q);
  EXPECT_EQ(threshold.add(BigNatural::powerOfTwo(970)), BigNatural::powerOfTwo(1024));
  // And it is where binary64 rounding reaches the infinity.
  ExtendedReal justBelow = DOUBLE_OVERFLOW_THRESHOLD;
  // One unit less in the 64-bit significand falls below the tie, so rounding gives the largest
  // finite double instead of infinity.
  --justBelow.significand;
  EXPECT_EQ(toBinary64Bits(DOUBLE_OVERFLOW_THRESHOLD), 0x7FF0000000000000u);
  EXPECT_EQ(toBinary64Bits(justBelow), 0x7FEFFFFFFFFFFFFFu);
}

}  // namespace
}  // namespace mgvl
