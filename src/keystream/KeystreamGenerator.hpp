#pragma once

// The keystream generator: the program's one source of key bytes, a linear
// congruential generator on a 24-bit state. Every pass over the file reseeds
// it from a pen and then draws one key byte per file byte, so the constants
// and every step below decide what a rewritten file holds: a file is
// restored only by the very same keystream.

#include <cstddef>
#include <cstdint>
#include <span>

namespace mgvl {

inline constexpr std::uint32_t GENERATOR_MULTIPLIER = 16'598'013;  // 0xFD43FD
inline constexpr std::uint32_t GENERATOR_INCREMENT = 12'820'163;   // 0xC39EC3
inline constexpr std::uint32_t GENERATOR_MODULUS = 1U << 24;

// The state is a 24-bit number; masking with this is "mod GENERATOR_MODULUS".
inline constexpr std::uint32_t STATE_MASK = GENERATOR_MODULUS - 1;

// Any value would do: every pass reseeds the generator with draw(-pen)
// before it takes its first key byte, so the state the program starts with
// never decides a single byte of a file.
inline constexpr std::uint32_t INITIAL_GENERATOR_STATE = 0;

// The key byte of a state: its top 8 bits. (The old program took the
// fraction state / 2^24, multiplied by 256 and rounded down; all three steps
// are exact, so this is the same byte for every state.)
inline constexpr unsigned KEY_BYTE_SHIFT = 16;
constexpr std::uint8_t keyByteOf(std::uint32_t state) {
  return static_cast<std::uint8_t>(state >> KEY_BYTE_SHIFT);
}

// An affine map of the state, x -> multiplier * x + increment (mod 2^24).
// One advance is such a map, and so is any number of advances in a row,
// which lets the fast path jump ahead by many steps at once.
struct AffineStep {
  std::uint32_t multiplier;
  std::uint32_t increment;

  constexpr std::uint32_t apply(std::uint32_t state) const {
    return (multiplier * state + increment) & STATE_MASK;
  }
};

// The map "first `first`, then `second`".
constexpr AffineStep composeSteps(AffineStep first, AffineStep second) {
  // second(first(x)) = m2 * (m1 * x + c1) + c2 = (m2 * m1) * x + (m2 * c1 + c2).
  // Unsigned products wrap modulo 2^32; the low 24 bits are the same as in
  // exact arithmetic, so masking gives the result modulo 2^24.
  return AffineStep{(second.multiplier * first.multiplier) & STATE_MASK,
                    (second.multiplier * first.increment + second.increment) & STATE_MASK};
}

inline constexpr AffineStep ONE_ADVANCE{GENERATOR_MULTIPLIER, GENERATOR_INCREMENT};

// The map of `count` advances in a row, by repeated squaring.
constexpr AffineStep advancesStep(std::uint64_t count) {
  AffineStep result{1, 0};
  AffineStep power = ONE_ADVANCE;
  for (; count != 0; count >>= 1) {
    if ((count & 1) != 0) {
      result = composeSteps(result, power);
    }
    power = composeSteps(power, power);
  }
  return result;
}

class KeystreamGenerator {
 public:
  KeystreamGenerator() = default;
  // Starts from a given state (its top byte is dropped); for tests and for
  // callers that need to resume a sequence.
  explicit KeystreamGenerator(std::uint32_t state) : state_(state & STATE_MASK) {}

  std::uint32_t state() const { return state_; }

  void advance() { state_ = ONE_ADVANCE.apply(state_); }

  // As many advances as the count, in one step.
  void advanceBy(std::uint64_t count) { state_ = advancesStep(count).apply(state_); }

  // state / 2^24, exactly, in [0, 1).
  float currentFraction() const;

  // The top byte of the pattern is added to its low 24 bits; a carry out of
  // the 24 bits is dropped.
  void seedFromBits(std::uint32_t bits);

  // Reads the binary32 pattern of x: +0 and the tiniest positive subnormals
  // leave the state alone, a negative value reseeds from its pattern and
  // advances, a positive value advances. Returns the fraction of the state
  // after that.
  float draw(float x);

  // One advance, then the fraction of the new state.
  float drawNext();

  // One advance, then the top 8 bits of the new state.
  std::uint8_t nextKeyByte();

  // Writes the next out.size() key bytes, exactly as out.size() calls of
  // nextKeyByte would, and leaves the generator where they would leave it.
  // Long runs go through independent lanes that each jump ahead by the lane
  // count, which the compiler turns into vector code.
  void fillKeyBytes(std::span<std::uint8_t> out);

  // Combines each byte with the next key byte (exclusive or), as a loop of
  // nextKeyByte would, through the same lanes.
  void combineKeyBytes(std::span<std::uint8_t> bytes);

 private:
  std::uint32_t state_ = INITIAL_GENERATOR_STATE;
};

}  // namespace mgvl
