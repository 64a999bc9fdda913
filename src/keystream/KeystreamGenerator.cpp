#include "keystream/KeystreamGenerator.hpp"

#include <bit>
#include <limits>

#include "keystream/KeystreamLanes.hpp"

namespace mgvl {

static_assert(std::numeric_limits<float>::is_iec559,
              "the keystream reads pens and builds fractions as IEEE 754 binary32");
static_assert(sizeof(float) == sizeof(std::uint32_t));

namespace {

constexpr std::uint32_t SIGN_BIT = 1U << 31;

// draw leaves the state alone when the upper half of the pattern is zero:
// +0 and the positive subnormals below 2^-133.
constexpr bool isDrawNoOp(std::uint32_t bits) { return (bits >> 16) == 0; }

}  // namespace

float KeystreamGenerator::currentFraction() const {
  // A state has at most 24 significant bits, so it converts to binary32
  // exactly, and multiplying by a power of two only moves the exponent: no
  // rounding happens anywhere, whatever the rounding mode.
  constexpr float TWO_TO_MINUS_24 = 0x1p-24F;
  return static_cast<float>(state_) * TWO_TO_MINUS_24;
}

void KeystreamGenerator::seedFromBits(std::uint32_t bits) {
  state_ = ((bits & STATE_MASK) + (bits >> 24)) & STATE_MASK;
}

float KeystreamGenerator::draw(float x) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  if (isDrawNoOp(bits)) {
    return currentFraction();
  }
  if ((bits & SIGN_BIT) != 0) {
    seedFromBits(bits);
  }
  return drawNext();
}

float KeystreamGenerator::drawNext() {
  advance();
  return currentFraction();
}

std::uint8_t KeystreamGenerator::nextKeyByte() {
  advance();
  return keyByteOf(state_);
}

void KeystreamGenerator::fillKeyBytes(std::span<std::uint8_t> out) {
  fillKeyBytesWithLanes(state_, out);
}

void KeystreamGenerator::combineKeyBytes(std::span<std::uint8_t> bytes) {
  combineKeyBytesWithLanes(state_, bytes);
}

}  // namespace mgvl
