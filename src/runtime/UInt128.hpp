#pragma once

// The unsigned 128-bit integer of the number reader and printer: a product
// of two 64-bit significands, a fraction multiplied by ten. The compiler's
// own type where it has one (GCC and Clang on 64-bit targets); elsewhere
// (a 32-bit CPU) a pair of 64-bit halves with the same arithmetic modulo
// 2^128, which a test compares with the compiler's type wherever both
// exist.

#include <compare>
#include <cstdint>

namespace mgvl {

class PortableUInt128 {
 public:
  constexpr PortableUInt128() = default;
  // From any unsigned or non-negative value of 64 bits or fewer, as the
  // built-in type converts.
  constexpr PortableUInt128(std::uint64_t low) : low_(low) {}  // NOLINT: converts as the built-in does
  static constexpr PortableUInt128 fromHalves(std::uint64_t high, std::uint64_t low) {
    PortableUInt128 value;
    value.high_ = high;
    value.low_ = low;
    return value;
  }

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }
  // The low 64 bits, as a cast of the built-in type gives them.
  constexpr explicit operator std::uint64_t() const { return low_; }

  friend constexpr bool operator==(PortableUInt128, PortableUInt128) = default;
  friend constexpr std::strong_ordering operator<=>(PortableUInt128 a, PortableUInt128 b) {
    if (a.high_ != b.high_) return a.high_ <=> b.high_;
    return a.low_ <=> b.low_;
  }

  // Shifts by 0 to 127 bits, as for the built-in type.
  friend constexpr PortableUInt128 operator<<(PortableUInt128 a, int shift) {
    if (shift == 0) return a;
    if (shift >= 64) return fromHalves(a.low_ << (shift - 64), 0);
    return fromHalves((a.high_ << shift) | (a.low_ >> (64 - shift)), a.low_ << shift);
  }
  friend constexpr PortableUInt128 operator>>(PortableUInt128 a, int shift) {
    if (shift == 0) return a;
    if (shift >= 64) return fromHalves(0, a.high_ >> (shift - 64));
    return fromHalves(a.high_ >> shift, (a.low_ >> shift) | (a.high_ << (64 - shift)));
  }
  friend constexpr PortableUInt128 operator&(PortableUInt128 a, PortableUInt128 b) {
    return fromHalves(a.high_ & b.high_, a.low_ & b.low_);
  }
  // Modulo 2^128, with the carry out of the low half.
  friend constexpr PortableUInt128 operator+(PortableUInt128 a, PortableUInt128 b) {
    const std::uint64_t low = a.low_ + b.low_;
    return fromHalves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr PortableUInt128 operator-(PortableUInt128 a, PortableUInt128 b) {
    return fromHalves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
  }
  // Modulo 2^128: the full product of the low halves, and the low halves of
  // the two cross products, which only reach the high half.
  friend constexpr PortableUInt128 operator*(PortableUInt128 a, PortableUInt128 b) {
    const PortableUInt128 lows = fullProduct(a.low_, b.low_);
    return fromHalves(lows.high_ + a.high_ * b.low_ + a.low_ * b.high_, lows.low_);
  }

  constexpr PortableUInt128& operator<<=(int shift) { return *this = *this << shift; }
  constexpr PortableUInt128& operator>>=(int shift) { return *this = *this >> shift; }
  constexpr PortableUInt128& operator&=(PortableUInt128 b) { return *this = *this & b; }
  constexpr PortableUInt128& operator+=(PortableUInt128 b) { return *this = *this + b; }
  constexpr PortableUInt128& operator*=(PortableUInt128 b) { return *this = *this * b; }

 private:
  // a x b exactly, from four products of 32-bit halves, each of which fits
  // 64 bits; the middle sum is split before it could carry out of 64 bits.
  static constexpr PortableUInt128 fullProduct(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t HALF = 0xFFFF'FFFFu;
    const std::uint64_t aLow = a & HALF, aHigh = a >> 32;
    const std::uint64_t bLow = b & HALF, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (highLow & HALF) + (lowHigh & HALF);
    return fromHalves(highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
                      (middle << 32) | (lowLow & HALF));
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 CompilerUInt128;
using UInt128 = CompilerUInt128;
#else
using UInt128 = PortableUInt128;
#endif

}  // namespace mgvl
