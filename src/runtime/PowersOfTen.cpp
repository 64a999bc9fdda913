/*
 * Holds the rounded powers of ten behind decimal scaling and finds the one that belongs to an
 * octal digit of a scale. A caller splits the magnitude of a scale into octal digits, lets its
 * sign choose the direction, and asks powerOfTenEntry once for each nonzero digit. Both tables
 * keep the same order, group by group and digit by digit, so one index serves either direction; an
 * entry moved in one table alone would scale wrongly without raising an error.
 */
#include "runtime/PowersOfTen.hpp"

#include <stdexcept>

namespace mgvl {

// The two tables were printed by tools/generate_powers_of_ten.py, which
// computes each power as an exact rational number and rounds it once, to
// nearest with ties to even, at 64 significand bits. Each line gives the
// significand (leading bit explicit) and the exponent biased by 16383.

const std::array<ExtendedReal, POWER_TABLE_SIZE> POWERS_OF_TEN_UP = {{
    ExtendedReal{0xA000000000000000, 0x4002},  // 10^1
    ExtendedReal{0xC800000000000000, 0x4005},  // 10^2
    ExtendedReal{0xFA00000000000000, 0x4008},  // 10^3
    ExtendedReal{0x9C40000000000000, 0x400C},  // 10^4
    ExtendedReal{0xC350000000000000, 0x400F},  // 10^5
    ExtendedReal{0xF424000000000000, 0x4012},  // 10^6
    ExtendedReal{0x9896800000000000, 0x4016},  // 10^7
    ExtendedReal{0xBEBC200000000000, 0x4019},  // 10^8
    ExtendedReal{0x8E1BC9BF04000000, 0x4034},  // 10^16
    ExtendedReal{0xD3C21BCECCEDA100, 0x404E},  // 10^24
    ExtendedReal{0x9DC5ADA82B70B59E, 0x4069},  // 10^32
    ExtendedReal{0xEB194F8E1AE525FD, 0x4083},  // 10^40
    ExtendedReal{0xAF298D050E4395D7, 0x409E},  // 10^48
    ExtendedReal{0x82818F1281ED44A0, 0x40B9},  // 10^56
    ExtendedReal{0xC2781F49FFCFA6D5, 0x40D3},  // 10^64
    ExtendedReal{0x93BA47C980E98CE0, 0x41A8},  // 10^128
    ExtendedReal{0xE070F78D3927556B, 0x427C},  // 10^192
    ExtendedReal{0xAA7EEBFB9DF9DE8E, 0x4351},  // 10^256
    ExtendedReal{0x81842F29F2CCE376, 0x4426},  // 10^320
}};

// No negative power of ten is a finite binary fraction, so every entry here is inexact. For 10^-1
// the exponent 0x3FFB is 16379, and 16379 - 16383 = -4, so the value is 1.6 x 2^-4; the final D in
// a row of Cs is the rounding up.
const std::array<ExtendedReal, POWER_TABLE_SIZE> POWERS_OF_TEN_DOWN = {{
    ExtendedReal{0xCCCCCCCCCCCCCCCD, 0x3FFB},  // 10^-1
    ExtendedReal{0xA3D70A3D70A3D70A, 0x3FF8},  // 10^-2
    ExtendedReal{0x83126E978D4FDF3B, 0x3FF5},  // 10^-3
    ExtendedReal{0xD1B71758E219652C, 0x3FF1},  // 10^-4
    ExtendedReal{0xA7C5AC471B478423, 0x3FEE},  // 10^-5
    ExtendedReal{0x8637BD05AF6C69B6, 0x3FEB},  // 10^-6
    ExtendedReal{0xD6BF94D5E57A42BC, 0x3FE7},  // 10^-7
    ExtendedReal{0xABCC77118461CEFD, 0x3FE4},  // 10^-8
    ExtendedReal{0xE69594BEC44DE15B, 0x3FC9},  // 10^-16
    ExtendedReal{0x9ABE14CD44753B53, 0x3FAF},  // 10^-24
    ExtendedReal{0xCFB11EAD453994BA, 0x3F94},  // 10^-32
    ExtendedReal{0x8B61313BBABCE2C6, 0x3F7A},  // 10^-40
    ExtendedReal{0xBB127C53B17EC159, 0x3F5F},  // 10^-48
    ExtendedReal{0xFB158592BE068D2F, 0x3F44},  // 10^-56
    ExtendedReal{0xA87FEA27A539E9A5, 0x3F2A},  // 10^-64
    ExtendedReal{0xDDD0467C64BCE4A1, 0x3E55},  // 10^-128
    ExtendedReal{0x91FF83775423CC06, 0x3D81},  // 10^-192
    ExtendedReal{0xC0314325637A193A, 0x3CAC},  // 10^-256
    ExtendedReal{0xFD00B897478238D1, 0x3BD7},  // 10^-320
}};

const ExtendedReal& powerOfTenEntry(PowerDirection direction, int group, int digit) {
  // The group is tested first because it indexes POWER_GROUP_DIGITS in the last test. Digit 0 is
  // refused too: 10^0 has no entry, so callers skip zero digits.
  if (group < 0 || group >= POWER_GROUPS || digit < 1 || digit > POWER_GROUP_DIGITS[group]) {
    throw std::out_of_range("no power of ten for this octal digit");
  }
  std::size_t index = static_cast<std::size_t>(digit - 1);
  // Skips the entries of the lower groups. Group 1, digit 3 starts at 2 and adds 7, giving index
  // 9, which is 10^24 or 10^-24; group 2, digit 5 gives 4 + 7 + 7 = 18, the last entry.
  for (int earlier = 0; earlier < group; ++earlier) {
    index += static_cast<std::size_t>(POWER_GROUP_DIGITS[earlier]);
  }
  return direction == PowerDirection::Up ? POWERS_OF_TEN_UP[index] : POWERS_OF_TEN_DOWN[index];
}

}  // namespace mgvl
