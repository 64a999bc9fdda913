#include "runtime/ExtendedReal.hpp"

#include <algorithm>
#include <bit>

#include "runtime/UInt128.hpp"

namespace mgvl {

namespace {

using Wide = UInt128;

// The interchange formats that values are read from and rounded to.
struct BinaryFormat {
  int totalBits;
  int fractionBits;  // stored significand bits, the leading 1 implied
  int exponentBias;

  std::uint64_t signBit() const { return std::uint64_t{1} << (totalBits - 1); }
  std::uint64_t exponentField() const { return (signBit() - 1) >> fractionBits; }
  std::uint64_t fractionMask() const { return (std::uint64_t{1} << fractionBits) - 1; }
  std::uint64_t infinityBits() const { return exponentField() << fractionBits; }
  std::uint64_t quietBit() const { return std::uint64_t{1} << (fractionBits - 1); }
  int minNormalExponent() const { return 1 - exponentBias; }
  int maxExponent() const { return exponentBias; }
};

constexpr BinaryFormat BINARY64{64, 52, 1023};
constexpr BinaryFormat BINARY32{32, 23, 127};

// The value integer x 2^power, integer > 0, shifted so that its leading bit
// is the top bit of the significand. Exact: the integer has at most 64 bits.
ExtendedReal normalized(std::uint64_t integer, int power, bool negative) {
  const int leadingZeros = std::countl_zero(integer);
  const int biased = power - leadingZeros + ExtendedReal::EXPONENT_BIAS + 63;
  return ExtendedReal{integer << leadingZeros, static_cast<std::uint16_t>(biased), negative};
}

// value / 2^shift rounded to nearest, ties to even.
Wide roundShiftRight(Wide value, int shift) {
  if (shift == 0) {
    return value;
  }
  if (shift >= 128) {
    // Only 2^127 < value can reach half of 2^128; nothing reaches more.
    const Wide half = Wide{1} << 127;
    return (shift == 128 && value > half) ? 1 : 0;
  }
  const Wide quotient = value >> shift;
  const Wide remainder = value & ((Wide{1} << shift) - 1);
  const Wide half = Wide{1} << (shift - 1);
  const bool roundUp = remainder > half || (remainder == half && (quotient & 1) != 0);
  return quotient + (roundUp ? 1 : 0);
}

ExtendedReal fromBits(std::uint64_t bits, const BinaryFormat& format) {
  const bool negative = (bits & format.signBit()) != 0;
  const std::uint64_t field = (bits >> format.fractionBits) & format.exponentField();
  const std::uint64_t fraction = bits & format.fractionMask();
  if (field == format.exponentField()) {
    const std::uint64_t payload = fraction << (63 - format.fractionBits);
    return ExtendedReal{ExtendedReal::LEADING_BIT | payload, ExtendedReal::SPECIAL_EXPONENT,
                        negative};
  }
  if (field == 0 && fraction == 0) {
    return ExtendedReal{0, 0, negative};
  }
  // A subnormal has no implied leading 1 and the exponent of the smallest
  // normal value; 64 significand bits hold either kind exactly.
  const std::uint64_t integer = field == 0 ? fraction : (fraction | (format.fractionMask() + 1));
  const int fieldExponent = field == 0 ? 1 : static_cast<int>(field);
  return normalized(integer, fieldExponent - format.exponentBias - format.fractionBits, negative);
}

std::uint64_t specialBits(ExtendedReal value, const BinaryFormat& format) {
  const std::uint64_t fraction = value.significand & ~ExtendedReal::LEADING_BIT;
  if (fraction == 0) {
    return format.infinityBits();
  }
  // A NaN keeps the top of its payload and is made quiet.
  return format.infinityBits() | format.quietBit() | (fraction >> (63 - format.fractionBits));
}

std::uint64_t toBits(ExtendedReal value, const BinaryFormat& format) {
  const std::uint64_t sign = value.negative ? format.signBit() : 0;
  if (value.biasedExponent == ExtendedReal::SPECIAL_EXPONENT) {
    return sign | specialBits(value, format);
  }
  if (value.isZero()) {
    return sign;
  }
  const int exponent = value.unbiasedExponent();
  if (exponent > format.maxExponent()) {
    return sign | format.infinityBits();
  }
  // Below the normal range every binade lost moves the rounding point one
  // bit further up the significand: that is gradual underflow. Beyond 127
  // the 64-bit significand is below half the smallest subnormal anyway.
  const int lostBinades = std::max(format.minNormalExponent() - exponent, 0);
  const int shift = std::min(63 - format.fractionBits + lostBinades, 127);
  const auto rounded = static_cast<std::uint64_t>(roundShiftRight(value.significand, shift));
  // The rounded significand carries its leading 1 (for a normal result), so
  // adding it to the exponent field minus one also handles a rounding that
  // reaches the next binade, the smallest normal or the infinity.
  const std::uint64_t exponentPart =
      lostBinades > 0 ? 0
                      : static_cast<std::uint64_t>(exponent - format.minNormalExponent())
                            << format.fractionBits;
  const std::uint64_t magnitude = std::min(exponentPart + rounded, format.infinityBits());
  return sign | magnitude;
}

int signOf(ExtendedReal value) {
  if (value.isZero()) {
    return 0;
  }
  return value.negative ? -1 : 1;
}

std::weak_ordering compareMagnitudes(ExtendedReal a, ExtendedReal b) {
  if (a.biasedExponent != b.biasedExponent) {
    return a.biasedExponent <=> b.biasedExponent;
  }
  return a.significand <=> b.significand;
}

}  // namespace

ExtendedReal ExtendedReal::fromUnsigned(std::uint64_t value) {
  return value == 0 ? ExtendedReal{} : normalized(value, 0, false);
}

ExtendedReal ExtendedReal::fromBinary64Bits(std::uint64_t bits) { return fromBits(bits, BINARY64); }

ExtendedReal ExtendedReal::fromBinary32Bits(std::uint32_t bits) { return fromBits(bits, BINARY32); }

ExtendedReal multiply(ExtendedReal a, ExtendedReal b) {
  const bool negative = a.negative != b.negative;
  if (a.isZero() || b.isZero()) {
    return ExtendedReal{0, 0, negative};
  }
  // Two significands of 2^63 or more give a product of 2^126 or more and
  // below 2^128: exact in 128 bits, with its leading bit at 126 or 127.
  const Wide product = Wide{a.significand} * b.significand;
  const int carry = (product >> 127) != 0 ? 1 : 0;
  int biased = a.biasedExponent + b.biasedExponent - ExtendedReal::EXPONENT_BIAS + carry;
  Wide rounded = roundShiftRight(product, 63 + carry);
  if ((rounded >> 64) != 0) {
    // 2^64 - 1/2 or more rounded up to 2^64: one binade up.
    rounded >>= 1;
    ++biased;
  }
  return ExtendedReal{static_cast<std::uint64_t>(rounded), static_cast<std::uint16_t>(biased),
                      negative};
}

std::weak_ordering compareValues(ExtendedReal a, ExtendedReal b) {
  const int signA = signOf(a);
  const int signB = signOf(b);
  if (signA != signB) {
    return signA <=> signB;
  }
  if (signA == 0) {
    return std::weak_ordering::equivalent;
  }
  return signA > 0 ? compareMagnitudes(a, b) : compareMagnitudes(b, a);
}

std::uint64_t toBinary64Bits(ExtendedReal value) { return toBits(value, BINARY64); }

std::uint32_t toBinary32Bits(ExtendedReal value) {
  return static_cast<std::uint32_t>(toBits(value, BINARY32));
}

}  // namespace mgvl
