#pragma once

// The number reader: a text becomes a binary64 value (readNumber), and a
// binary64 value becomes the binary32 value a pen is kept in
// (roundToSingle). A pen's binary32 bits seed the keystream, so every step
// here is fixed to the bit, double rounding included: the reader keeps 18
// significant digits, scales them by a table of powers of ten in
// ExtendedReal arithmetic, rounds to binary64, and only then may the value
// be rounded to binary32.
//
// Texts are bytes of code page 437; letters are compared without regard to
// case. Inside a decimal number blanks, tabs, line feeds and carriage
// returns are passed over as if absent. The first byte that cannot continue
// the number ends it quietly, so a text without a number reads as zero.

#include <cstdint>

#include "platform/ByteString.hpp"
#include "runtime/ExtendedReal.hpp"
#include "runtime/RunTimeError.hpp"

namespace mgvl {

// At most this many bytes of a text take part, counted from the first byte
// that is not a blank, tab or line feed (for a number written after "&",
// from the byte after the "&"); bytes beyond count as the end of the text.
inline constexpr std::size_t MAX_SCAN_LENGTH = 255;

// Significant digits kept; later digits are dropped without rounding.
inline constexpr int MANTISSA_DIGITS = 18;

// The largest exponent magnitude; larger exponents are held at it.
inline constexpr int EXPONENT_CEILING = 32767;

// What a number of its own type may be marked with after it.
struct WholeNumberFindings {
  bool wholeNumber = false;  // digits only: no decimal point, no exponent
  bool fits32 = false;       // and in -2147483648..2147483647
  bool fits16 = false;       // and in -32768..32767
};

// The working state of one decimal number while it is scanned.
struct NumberScan {
  bool negative = false;
  // The first 18 significant digits, padded on the right with zeros to
  // exactly 18 digits (0 for a text without a nonzero digit): below 10^18,
  // hence below 2^60, so it converts to ExtendedReal exactly.
  std::uint64_t mantissa = 0;
  int mantissaDigits = 0;
  // Where the decimal point stands relative to the 18-digit mantissa: the
  // number is mantissa x 10^(positionCounter + exponent).
  std::int16_t positionCounter = -MANTISSA_DIGITS;
  // The exponent after E or D, its sign applied, magnitude at most 32767.
  std::int16_t exponent = 0;
  bool decimalPointSeen = false;
  bool digitSeen = false;
  bool exponentLetterSeen = false;
  // The digits read as one decimal integer, held at 2^32 once it passes
  // that: enough to tell whether it fits 32 or 16 bits.
  std::uint64_t wholeMagnitude = 0;
};

double readNumber(ByteView text, CallSite site = CallSite::current());

// How many bytes of the text readNumber takes: the blanks before the
// number, the number, and the type mark after it; what follows is passed
// over. Nothing is raised.
std::size_t numberLength(ByteView text);

float roundToSingle(double value, CallSite site = CallSite::current());

// x times 10^s, -384 < s < 384: one rounded multiplication by a table entry
// for each nonzero octal digit of |s|, lowest digit first.
ExtendedReal scaleByPowerOfTen(ExtendedReal x, int s);

}  // namespace mgvl
