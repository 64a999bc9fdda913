/*
 * Keeps a number as base 2^32 digits, grown by carries and cut back by trim(). Arithmetic ends in
 * trim(), directly or through the small steps it is built from, so zero is an empty vector and the
 * top limb is nonzero; the comparisons rely on that. The small operations, shifts and add() change
 * the object and return it for chaining, while times() builds a new value.
 */
#pragma once

// A small unbounded natural number for tests that check the number reader
// and printer against exact arithmetic. Slow and simple on purpose: it
// shares no code with what it checks.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <vector>

namespace mgvl::testing {

class BigNatural {
 public:
  BigNatural() = default;
  explicit BigNatural(std::uint64_t value) {
    // Zero skips the loop and gets no limbs; 2^32 becomes {0, 1}.
    for (; value != 0; value >>= 32) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
    }
  }

  static BigNatural powerOfTen(int p) {
    BigNatural result(1);
    for (int i = 0; i < p; ++i) {
      result.multiplySmall(10);
    }
    return result;
  }

  static BigNatural powerOfTwo(int p) { return BigNatural(1).shiftLeft(p); }

  BigNatural& multiplySmall(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      // Cannot overflow: (2^32 - 1)^2 + (2^32 - 1) is below 2^64.
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
    trim();
    return *this;
  }

  // The quotient, floored; the remainder is dropped.
  BigNatural& divideSmall(std::uint32_t divisor) {
    // The divisor must not be 0. The remainder stays below it, so each partial quotient fits in 32
    // bits.
    std::uint64_t remainder = 0;
    for (auto limb = limbs_.rbegin(); limb != limbs_.rend(); ++limb) {
      const std::uint64_t current = (remainder << 32) | *limb;
      *limb = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    trim();
    return *this;
  }

  BigNatural& shiftLeft(int bits) {
    // A factor must fit in 32 bits, so 40 bits go as 16, 16 and 8. A count of 0 or less changes
    // nothing.
    for (; bits > 0; bits -= SHIFT_STEP) {
      multiplySmall(std::uint32_t{1} << std::min(bits, SHIFT_STEP));
    }
    return *this;
  }

  // Floored.
  BigNatural& shiftRight(int bits) {
    // Flooring after each step gives the same result as one floored division by 2^bits.
    for (; bits > 0; bits -= SHIFT_STEP) {
      divideSmall(std::uint32_t{1} << std::min(bits, SHIFT_STEP));
    }
    return *this;
  }

  BigNatural& add(const BigNatural& other) {
    // The extra limb takes the last carry, so none is left after the loop.
    limbs_.resize(std::max(limbs_.size(), other.limbs_.size()) + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t sum =
          std::uint64_t{limbs_[i]} + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
    trim();
    return *this;
  }

  BigNatural times(const BigNatural& other) const {
    BigNatural result;
    result.limbs_.assign(limbs_.size() + other.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
        const std::uint64_t sum =
            std::uint64_t{limbs_[i]} * other.limbs_[j] + result.limbs_[i + j] + carry;
        result.limbs_[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      // Earlier rows end one limb lower, so this limb is still 0 and can be assigned.
      result.limbs_[i + other.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    result.trim();
    return result;
  }

  // The value when it has at most 64 bits.
  std::uint64_t low64() const {
    std::uint64_t value = 0;
    // Limbs above the second are ignored, so a larger value comes back modulo 2^64.
    for (std::size_t i = std::min<std::size_t>(limbs_.size(), 2); i-- > 0;) {
      value = (value << 32) | limbs_[i];
    }
    return value;
  }

  friend std::strong_ordering operator<=>(const BigNatural& a, const BigNatural& b) {
    // More limbs means larger only because neither number has zero limbs on top.
    if (a.limbs_.size() != b.limbs_.size()) {
      return a.limbs_.size() <=> b.limbs_.size();
    }
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) {
        return a.limbs_[i] <=> b.limbs_[i];
      }
    }
    return std::strong_ordering::equal;
  }
  friend bool operator==(const BigNatural& a, const BigNatural& b) { return a.limbs_ == b.limbs_; }

 private:
  static constexpr int SHIFT_STEP = 16;

  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) {
      limbs_.pop_back();
    }
  }

  std::vector<std::uint32_t> limbs_;  // least significant first
};

}  // namespace mgvl::testing
