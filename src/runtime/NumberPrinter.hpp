#pragma once

// The number printer: a binary32 value as console text. The number text is
// a sign position (a minus sign or a blank) and at most seven significant
// digits, in fixed notation without a zero before the point (.25) or in
// exponent notation (1.234568E+07). The digits come from sixteen decimal
// digits computed in ExtendedReal arithmetic and then rounded to seven, so
// the text is fixed to the byte for every binary32 value.

#include <cstdint>

#include "platform/ByteString.hpp"
#include "runtime/ExtendedReal.hpp"
#include "runtime/RunTimeError.hpp"

namespace mgvl {

struct Runtime;

// Decimal digits first worked out for a value, and how many of them are
// printed at most.
inline constexpr int CONVERSION_DIGITS = 16;
inline constexpr int SINGLE_PRINT_DIGITS = 7;

// Added to the scaled value before its sixteen digits are cut off. 922 x
// 2^-64 is 0.4998 of a unit of the sixteenth digit, so the cut rounds to
// nearest instead of truncating: for every binary32 value the sixteen
// digits are its exact value rounded half up.
inline constexpr std::uint64_t DIGIT_ROUNDING_BIAS = 922;  // units of 2^-64

// 1 - 922 x 2^-64: a scaled value from here on counts as having reached 1.
// (2^64 - 922) / 2^64 = 0xFFFFFFFFFFFFFC66 x 2^-64, leading bit 2^-1, so
// biased 16383 - 1 = 0x3FFE.
inline constexpr ExtendedReal DIGIT_CORRECTION_THRESHOLD{0xFFFFFFFFFFFFFC66, 0x3FFE};

// The number text of a value: 2 to 13 bytes for a finite value. Only a
// signalling NaN, which cannot even be widened, raises run-time error 6.
ByteString formatSingle(float value, CallSite site = CallSite::current());

// Prints the number text and one blank as one item, and ends the line.
void printNumberLine(Runtime& runtime, float value,
                     CallSite site = CallSite::current());

}  // namespace mgvl
