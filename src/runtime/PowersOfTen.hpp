#pragma once

// The constants that scale a number by a power of ten: two tables holding,
// for every octal digit d of a scale in group g, 10^(d x 8^g) and its
// reciprocal, so that any scale needs at most three multiplications (one
// per octal digit) and never a division. Shared by the number reader and
// the number printer.

#include <array>
#include <cstddef>

#include "runtime/ExtendedReal.hpp"

namespace mgvl {

// Groups 0 and 1 hold the digits 1 to 7, group 2 the digits 1 to 5:
// 10^1..10^7, 10^8..10^56, 10^64..10^320.
inline constexpr int POWER_GROUPS = 3;
inline constexpr std::array<int, POWER_GROUPS> POWER_GROUP_DIGITS = {7, 7, 5};
inline constexpr std::size_t POWER_TABLE_SIZE = 19;

// 10^p and 10^-p for p = 1..7, 8..56 in steps of 8, 64..320 in steps of 64,
// each rounded to nearest at 64 significand bits.
extern const std::array<ExtendedReal, POWER_TABLE_SIZE> POWERS_OF_TEN_UP;
extern const std::array<ExtendedReal, POWER_TABLE_SIZE> POWERS_OF_TEN_DOWN;

// The largest scale whose octal digits all have an entry: 5 x 64 + 7 x 8 + 7.
inline constexpr int LARGEST_TABLE_SCALE = 383;

enum class PowerDirection { Up, Down };

// The entry for octal digit 1..7 (1..5 in group 2) of group 0..2.
const ExtendedReal& powerOfTenEntry(PowerDirection direction, int group, int digit);

// The midpoint between the largest finite binary64 value, (2^53 - 1) x 2^971,
// and 2^1024: 2^1024 - 2^970 = (2^54 - 1) x 2^970. Its 54 one bits, shifted
// to the top of the significand, give 0xFFFFFFFFFFFFFC00; its leading bit
// is 2^1023, biased 1023 + 16383 = 0x43FE. Every value from here on rounds
// to an infinity in binary64.
inline constexpr ExtendedReal DOUBLE_OVERFLOW_THRESHOLD{0xFFFFFFFFFFFFFC00, 0x43FE};

// The scales a decimal number is limited to before it is scaled. Any
// nonzero 18-digit mantissa, 10^17 <= m < 10^18, times 10^315 or more is at
// least 10^332 and overflows; times 10^-347 or less it is below 10^-329,
// under half the smallest binary64 subnormal (about 4.9E-324), and reads as
// zero. So the limits keep the scale inside the tables and change no result.
inline constexpr int SCALE_MIN = -346;
inline constexpr int SCALE_MAX = 314;

}  // namespace mgvl
