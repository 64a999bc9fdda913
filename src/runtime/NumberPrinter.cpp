#include "runtime/NumberPrinter.hpp"

#include <bit>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "runtime/NumberReader.hpp"
#include "runtime/PowersOfTen.hpp"
#include "runtime/RunTimeError.hpp"
#include "runtime/UInt128.hpp"

namespace mgvl {

static_assert(std::numeric_limits<float>::is_iec559, "values are taken apart as binary32 bits");

namespace {

using Wide = UInt128;

constexpr std::uint32_t SIGN_BIT = 0x80000000;
constexpr std::uint32_t EXPONENT_FIELD = 0x7F800000;
constexpr std::uint32_t FRACTION_FIELD = 0x007FFFFF;
constexpr std::uint32_t QUIET_BIT = 0x00400000;
// The NaN that widens to 0xFFF8000000000000: sign set, only the top bit of
// the significand field.
constexpr std::uint32_t INDEFINITE = 0xFFC00000;

// The estimate of the decimal exponent k, in units of 2^-16: per binade
// 19728 + 77/256 = 65536 x 0.30103 (log10 2); 154 per step of the top eight
// significand bits follows log10 across one binade; the offset takes out
// the exponent bias and places the estimate at or one below k.
constexpr std::int32_t ESTIMATE_PER_BINADE = 19728;
constexpr std::int32_t ESTIMATE_PER_256_BINADES = 77;
constexpr std::int32_t ESTIMATE_PER_TOP_BITS_STEP = 154;
constexpr std::int32_t ESTIMATE_OFFSET = 323162868;

// The scaled value as a fixed-point fraction. It lies in [0.1, 1) up to the
// rounding of the scaling, so its leading bit is 2^-4 or higher and its 64
// significand bits end at 2^-67 or higher: 72 fraction bits hold it exactly.
constexpr int FIXED_FRACTION_BITS = 72;

// Beyond this many digits before the point, or seven places after it, a
// number is written in exponent notation.
constexpr int LAYOUT_LIMIT = 7;

// The digits of a value, |value| ~ digits x 10^exponent.
struct DecimalDigits {
  std::uint64_t digits = 0;
  int count = 0;
  int exponent = 0;
};

std::uint64_t powerOfTen(int p) {
  std::uint64_t power = 1;
  for (int i = 0; i < p; ++i) {
    power *= 10;
  }
  return power;
}

// k with |value| = 0.d1d2d3... x 10^k, never too high, at most one too low.
int estimateDecimalExponent(ExtendedReal magnitude) {
  const std::int32_t biased = magnitude.biasedExponent;
  const auto topBits = static_cast<std::int32_t>(magnitude.significand >> 56);
  const std::int32_t estimate = ESTIMATE_PER_BINADE * biased +
                                ESTIMATE_PER_256_BINADES * (biased / 256) +
                                ESTIMATE_PER_TOP_BITS_STEP * topBits - ESTIMATE_OFFSET;
  return estimate >> 16;  // an arithmetic shift: the floor, also below zero
}

// floor((y + 922 x 2^-64) x 10^16), digit by digit: each multiplication by
// ten of a fraction below 1 with 72 fraction bits is exact in 128 bits.
std::uint64_t cutSixteenDigits(ExtendedReal y) {
  const int shift = y.unbiasedExponent() + FIXED_FRACTION_BITS - 63;
  const Wide oneMask = (Wide{1} << FIXED_FRACTION_BITS) - 1;
  Wide fraction =
      (Wide{y.significand} << shift) + (Wide{DIGIT_ROUNDING_BIAS} << (FIXED_FRACTION_BITS - 64));
  std::uint64_t digits = 0;
  for (int i = 0; i < CONVERSION_DIGITS; ++i) {
    fraction *= 10;
    digits = digits * 10 + static_cast<std::uint64_t>(fraction >> FIXED_FRACTION_BITS);
    fraction &= oneMask;
  }
  return digits;
}

void dropTrailingZeros(DecimalDigits& number) {
  while (number.count > 1 && number.digits % 10 == 0) {
    number.digits /= 10;
    --number.count;
    ++number.exponent;
  }
}

DecimalDigits sixteenDigits(ExtendedReal magnitude) {
  int k = estimateDecimalExponent(magnitude);
  ExtendedReal y = scaleByPowerOfTen(magnitude, -k);
  if (compareValues(y, DIGIT_CORRECTION_THRESHOLD) >= 0) {
    // The estimate was one too low.
    y = multiply(y, powerOfTenEntry(PowerDirection::Down, 0, 1));
    ++k;
  }
  DecimalDigits number{cutSixteenDigits(y), CONVERSION_DIGITS, k - CONVERSION_DIGITS};
  dropTrailingZeros(number);
  return number;
}

// Seven digits, the eighth rounding half up; digits after it play no part.
void roundToPrintDigits(DecimalDigits& number) {
  if (number.count <= SINGLE_PRINT_DIGITS) {
    return;
  }
  const int dropped = number.count - SINGLE_PRINT_DIGITS;
  const std::uint64_t eighthDigit = number.digits / powerOfTen(dropped - 1) % 10;
  number.digits /= powerOfTen(dropped);
  number.count = SINGLE_PRINT_DIGITS;
  number.exponent += dropped;
  if (eighthDigit >= 5) {
    ++number.digits;
    if (number.digits == powerOfTen(SINGLE_PRINT_DIGITS)) {
      number.digits = 1;
      number.count = 1;
      number.exponent += SINGLE_PRINT_DIGITS;
    }
  }
  dropTrailingZeros(number);
}

ByteString digitText(std::uint64_t digits, int count) {
  ByteString text(static_cast<std::size_t>(count), '0');
  for (auto place = text.rbegin(); place != text.rend(); ++place, digits /= 10) {
    *place = static_cast<Byte>('0' + digits % 10);
  }
  return text;
}

// The digit strings of an infinity and the NaNs, laid out like five digits
// with the point after the first.
struct SpecialDigits {
  std::string_view text;
  int exponent;
};

constexpr int SPECIAL_EXPONENT = -4;

SpecialDigits specialDigits(std::uint32_t bits) {
  if ((bits & FRACTION_FIELD) == 0) {
    return {"1#INF", SPECIAL_EXPONENT};
  }
  return {bits == INDEFINITE ? "1#IND" : "1#NAN", SPECIAL_EXPONENT};
}

// d1[.d2...dn]E+xx, xx being p - 1 in at least two digits.
// The text is built in a buffer reserved for its whole length: the digits,
// the point, the mark, the sign and at most three exponent digits.
ByteString exponentNotation(ByteView digits, int pointPlace) {
  ByteString text;
  text.reserve(digits.size() + 6);
  text.push_back(digits.front());
  if (digits.size() > 1) {
    text.push_back('.');
    append(text, digits.subspan(1));
  }
  const int exponent = pointPlace - 1;
  text.push_back('E');
  text.push_back(exponent >= 0 ? '+' : '-');
  const int magnitude = std::abs(exponent);
  append(text, digitText(static_cast<std::uint64_t>(magnitude), magnitude >= 100 ? 3 : 2));
  return text;
}

// Without a zero before the point, and without a point after a whole number.
ByteString fixedNotation(ByteView digits, int pointPlace) {
  const auto count = static_cast<int>(digits.size());
  ByteString text;
  text.reserve(digits.size() + static_cast<std::size_t>(std::abs(pointPlace)) + 1);
  if (pointPlace <= 0) {
    text.push_back('.');
    text.insert(text.end(), static_cast<std::size_t>(-pointPlace), '0');
    append(text, digits);
  } else if (pointPlace < count) {
    append(text, digits.first(static_cast<std::size_t>(pointPlace)));
    text.push_back('.');
    append(text, digits.subspan(static_cast<std::size_t>(pointPlace)));
  } else {
    append(text, digits);
    text.insert(text.end(), static_cast<std::size_t>(pointPlace - count), '0');
  }
  return text;
}

// The digits part of n digits whose last has the power of ten e; p = n + e
// digits stand before the point.
ByteString layOut(ByteView digits, int exponent) {
  const int pointPlace = static_cast<int>(digits.size()) + exponent;
  if (std::abs(exponent) > LAYOUT_LIMIT || pointPlace > LAYOUT_LIMIT) {
    return exponentNotation(digits, pointPlace);
  }
  return fixedNotation(digits, pointPlace);
}

ByteString digitsPart(std::uint32_t bits) {
  if ((bits & EXPONENT_FIELD) == EXPONENT_FIELD) {
    const SpecialDigits special = specialDigits(bits);
    return layOut(bytesOf(special.text), special.exponent);
  }
  DecimalDigits number = sixteenDigits(ExtendedReal::fromBinary32Bits(bits & ~SIGN_BIT));
  roundToPrintDigits(number);
  return layOut(digitText(number.digits, number.count), number.exponent);
}

bool isSignallingNaN(std::uint32_t bits) {
  return (bits & EXPONENT_FIELD) == EXPONENT_FIELD && (bits & FRACTION_FIELD) != 0 &&
         (bits & QUIET_BIT) == 0;
}

}  // namespace

ByteString formatSingle(float value, CallSite site) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  if ((bits & ~SIGN_BIT) == 0) {
    return bytesOf(" 0");  // -0 too
  }
  if (isSignallingNaN(bits)) {
    // Widening it is an invalid operation.
    raiseRunTimeError(OVERFLOW_ERROR, addressOf(site));
  }
  ByteString text{static_cast<Byte>((bits & SIGN_BIT) != 0 ? '-' : ' ')};
  return append(text, digitsPart(bits));
}

}  // namespace mgvl
