#pragma once

// The number reader and the number printer compute in one binary
// floating-point format wider than binary64: a 64-bit significand whose
// leading bit is stored (not implied), a 15-bit exponent biased by 16383 and
// a sign. Everything here is integer arithmetic, so the same text gives the
// same bits on every host, whatever its own floating-point unit does.
//
// The value of a finite, nonzero ExtendedReal is
//   significand x 2^(biasedExponent - 16383 - 63),
// with the top bit of the significand set. Zero has significand 0 and
// biased exponent 0; the largest biased exponent, 0x7FFF, marks an infinity
// (significand 2^63) or a NaN (any other significand).
//
// The reader and the printer never come near the ends of the exponent
// range, so multiplication does not handle overflow or underflow of the
// 15-bit exponent; the conversions to binary64 and binary32 do handle the
// ends of those formats' ranges.

#include <compare>
#include <cstdint>

namespace mgvl {

struct ExtendedReal {
  static constexpr int EXPONENT_BIAS = 16383;
  static constexpr std::uint16_t SPECIAL_EXPONENT = 0x7FFF;
  static constexpr std::uint64_t LEADING_BIT = std::uint64_t{1} << 63;

  std::uint64_t significand = 0;
  std::uint16_t biasedExponent = 0;
  bool negative = false;

  // Exact conversions.
  static ExtendedReal fromUnsigned(std::uint64_t value);
  static ExtendedReal fromBinary64Bits(std::uint64_t bits);
  static ExtendedReal fromBinary32Bits(std::uint32_t bits);

  bool isZero() const { return significand == 0; }

  // The power of two of the leading significand bit.
  int unbiasedExponent() const { return biasedExponent - EXPONENT_BIAS; }

  // Equality of the representation: +0 and -0 differ here.
  friend bool operator==(const ExtendedReal&, const ExtendedReal&) = default;
};

// The product, rounded to 64 significand bits, to nearest, ties to even.
ExtendedReal multiply(ExtendedReal a, ExtendedReal b);

// Numeric order of two finite values; +0 and -0 are equivalent.
std::weak_ordering compareValues(ExtendedReal a, ExtendedReal b);

// Rounded to nearest, ties to even, with gradual underflow to subnormals
// and zero; a magnitude beyond the format's range gives an infinity. The
// sign is kept, so a negative value that rounds to zero gives -0.
std::uint64_t toBinary64Bits(ExtendedReal value);
std::uint32_t toBinary32Bits(ExtendedReal value);

}  // namespace mgvl
