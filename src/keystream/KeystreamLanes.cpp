#include "keystream/KeystreamLanes.hpp"

#include <array>

namespace mgvl {

namespace {

// The fast path's lanes. Lane j produces the key bytes at positions j,
// j + LANE_COUNT, j + 2 * LANE_COUNT, ... of the run, so each lane steps by
// LANE_COUNT advances at a time and no lane waits for another.
constexpr std::size_t LANE_COUNT = 64;
constexpr AffineStep LANE_STEP = advancesStep(LANE_COUNT);

// START_STEPS[j] is the map of j + 1 advances: lane j starts at the state
// whose top byte is the key byte at position j. Taking every lane's start
// from its own map, rather than stepping from lane to lane, keeps the lanes
// independent from the first state on, which matters for short runs such as
// one block of the file.
constexpr std::array<AffineStep, LANE_COUNT> START_STEPS = [] {
  std::array<AffineStep, LANE_COUNT> steps{};
  AffineStep step = ONE_ADVANCE;
  for (AffineStep& entry : steps) {
    entry = step;
    step = composeSteps(step, ONE_ADVANCE);
  }
  return steps;
}();

// What the lanes do with their key bytes: write them, or combine them into
// the bytes already there.
enum class KeyUse { Write, Combine };

template <KeyUse use>
[[gnu::always_inline]] inline void useKeyByte(std::uint8_t& out, std::uint8_t key) {
  if constexpr (use == KeyUse::Write) {
    out = key;
  } else {
    out ^= key;
  }
}

// The lanes keep each 24-bit state as two 16-bit halves, low = bits 0..15
// and high = bits 16..23, because 16-bit multiplies (low and high half of
// the product) are what every vector unit has, the baseline of x86-64
// included, where a 32-bit multiply is not. So the loop is compiled once,
// for the baseline, and needs no choice of code by processor. The key byte
// is then simply `high`.
//
// With s = high * 2^16 + low and the step's M = Mh * 2^16 + Ml and
// C = Ch * 2^16 + Cl, modulo 2^24:
//   M * s + C = (Ml * low + Cl) + 2^16 * (Mh * low + Ml * high + Ch).
// Ml * low is a 32-bit product; its low half plus Cl is the new low half,
// and its high half plus the carry of that sum joins the new high half.
// Terms of 2^32 and more vanish modulo 2^24, and only the low 8 bits of the
// high half count. Carries run upwards only, so letting the 16-bit sums wrap
// never disturbs those 8 bits; the mask then keeps the lane a 24-bit state.
struct Lanes {
  static constexpr std::uint16_t MULTIPLIER_LOW = LANE_STEP.multiplier & 0xFFFF;
  static constexpr std::uint16_t MULTIPLIER_HIGH = LANE_STEP.multiplier >> 16;
  static constexpr std::uint16_t INCREMENT_LOW = LANE_STEP.increment & 0xFFFF;
  static constexpr std::uint16_t INCREMENT_HIGH = LANE_STEP.increment >> 16;

  std::array<std::uint16_t, LANE_COUNT> low;
  std::array<std::uint16_t, LANE_COUNT> high;

  explicit Lanes(std::uint32_t from) {
    for (std::size_t j = 0; j < LANE_COUNT; ++j) {
      const std::uint32_t laneState = START_STEPS[j].apply(from);
      low[j] = static_cast<std::uint16_t>(laneState & 0xFFFF);
      high[j] = static_cast<std::uint16_t>(laneState >> 16);
    }
  }

  template <KeyUse use>
  [[gnu::always_inline]] void emit(std::uint8_t* out) {
    for (std::size_t j = 0; j < LANE_COUNT; ++j) {
      const std::uint16_t l = low[j];
      const std::uint16_t h = high[j];
      useKeyByte<use>(out[j], static_cast<std::uint8_t>(h));

      // The two halves of the 32-bit product Ml * low, each taken on its own
      // so that they map onto the vector multiplies that give them directly.
      const auto productLow = static_cast<std::uint16_t>(std::uint32_t{l} * MULTIPLIER_LOW);
      const auto productHigh =
          static_cast<std::uint16_t>((std::uint32_t{l} * MULTIPLIER_LOW) >> 16);
      const auto newLow = static_cast<std::uint16_t>(productLow + INCREMENT_LOW);
      const std::uint32_t carry = newLow < productLow ? 1 : 0;
      const auto newHigh = static_cast<std::uint16_t>(
          productHigh + carry + std::uint32_t{l} * MULTIPLIER_HIGH +
          std::uint32_t{h} * MULTIPLIER_LOW + INCREMENT_HIGH);

      low[j] = newLow;
      high[j] = newHigh & 0xFF;
    }
  }
};

// The lanes cover the run in rounds of LANE_COUNT bytes; what is left over
// at the end goes one advance at a time.
template <KeyUse use>
void runLanes(std::uint32_t& state, std::span<std::uint8_t> out) {
  const std::size_t laneRounds = out.size() / LANE_COUNT;
  const std::size_t laneBytes = laneRounds * LANE_COUNT;
  if (laneRounds != 0) {
    Lanes lanes(state);
    for (std::size_t round = 0; round < laneRounds; ++round) {
      lanes.template emit<use>(out.data() + round * LANE_COUNT);
    }
    // The lanes have run ahead; the generator itself stands where laneBytes
    // advances take it.
    state = advancesStep(laneBytes).apply(state);
  }
  for (std::uint8_t& byte : out.subspan(laneBytes)) {
    state = ONE_ADVANCE.apply(state);
    useKeyByte<use>(byte, keyByteOf(state));
  }
}

}  // namespace

void fillKeyBytesWithLanes(std::uint32_t& state, std::span<std::uint8_t> out) {
  runLanes<KeyUse::Write>(state, out);
}

void combineKeyBytesWithLanes(std::uint32_t& state, std::span<std::uint8_t> bytes) {
  runLanes<KeyUse::Combine>(state, bytes);
}

}  // namespace mgvl
