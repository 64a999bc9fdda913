#include "keystream/KeystreamGenerator.hpp"

#include <array>
#include <bit>
#include <limits>

namespace mgvl {

static_assert(std::numeric_limits<float>::is_iec559,
              "the keystream reads pens and builds fractions as IEEE 754 binary32");
static_assert(sizeof(float) == sizeof(std::uint32_t));

namespace {

constexpr std::uint32_t SIGN_BIT = 1U << 31;
constexpr unsigned KEY_BYTE_SHIFT = 16;  // the top 8 of the 24 state bits

constexpr std::uint8_t keyByteOf(std::uint32_t state) {
  return static_cast<std::uint8_t>(state >> KEY_BYTE_SHIFT);
}

// draw leaves the state alone when the upper half of the pattern is zero:
// +0 and the positive subnormals below 2^-133.
constexpr bool isDrawNoOp(std::uint32_t bits) { return (bits >> 16) == 0; }

// The fast path's lanes. Lane j produces the key bytes at positions j,
// j + LANE_COUNT, j + 2 * LANE_COUNT, ... of the run, so each lane steps by
// LANE_COUNT advances at a time and no lane waits for another.
constexpr std::size_t LANE_COUNT = 64;
constexpr AffineStep LANE_STEP = advancesStep(LANE_COUNT);

// The lanes keep each 24-bit state as two 16-bit halves, low = bits 0..15
// and high = bits 16..23, because 16-bit multiplies (low and high half of
// the product) are what every x86-64 vector unit has; a 32-bit multiply is
// not in the baseline instruction set. The key byte is then simply `high`.
struct LaneStates {
  std::array<std::uint16_t, LANE_COUNT> low;
  std::array<std::uint16_t, LANE_COUNT> high;
};

// The lane step's multiplier and increment, split the same way.
constexpr std::uint16_t STEP_MULTIPLIER_LOW = LANE_STEP.multiplier & 0xFFFF;
constexpr std::uint16_t STEP_MULTIPLIER_HIGH = LANE_STEP.multiplier >> 16;
constexpr std::uint16_t STEP_INCREMENT_LOW = LANE_STEP.increment & 0xFFFF;
constexpr std::uint16_t STEP_INCREMENT_HIGH = LANE_STEP.increment >> 16;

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

LaneStates startLanes(std::uint32_t state) {
  LaneStates lanes{};
  for (std::size_t j = 0; j < LANE_COUNT; ++j) {
    const std::uint32_t laneState = START_STEPS[j].apply(state);
    lanes.low[j] = static_cast<std::uint16_t>(laneState & 0xFFFF);
    lanes.high[j] = static_cast<std::uint16_t>(laneState >> 16);
  }
  return lanes;
}

// What the lanes do with their key bytes: write them, or combine them into
// the bytes already there.
enum class KeyUse { Write, Combine };

// Writes (or combines) LANE_COUNT key bytes from the lanes and moves every
// lane on by LANE_COUNT advances. Kept free of branches and of dependencies between
// lanes so that it vectorises.
//
// With s = high * 2^16 + low and the step's M = Mh * 2^16 + Ml and
// C = Ch * 2^16 + Cl, modulo 2^24:
//   M * s + C = (Ml * low + Cl) + 2^16 * (Mh * low + Ml * high + Ch).
// Ml * low is a 32-bit product; its low half plus Cl is the new low half,
// and its high half plus the carry of that sum joins the new high half.
// Terms of 2^32 and more vanish modulo 2^24, and only the low 8 bits of the
// high half count. Carries run upwards only, so letting the 16-bit sums wrap
// never disturbs those 8 bits; the mask then keeps the lane a 24-bit state.
template <KeyUse use>
[[gnu::always_inline]] inline void emitLaneBytes(LaneStates& lanes, std::uint8_t* out) {
  for (std::size_t j = 0; j < LANE_COUNT; ++j) {
    const std::uint16_t low = lanes.low[j];
    const std::uint16_t high = lanes.high[j];
    if constexpr (use == KeyUse::Write) {
      out[j] = static_cast<std::uint8_t>(high);
    } else {
      out[j] ^= static_cast<std::uint8_t>(high);
    }

    // The two halves of the 32-bit product Ml * low, each taken on its own
    // so that they map onto the vector multiplies that give them directly.
    const auto productLow = static_cast<std::uint16_t>(std::uint32_t{low} * STEP_MULTIPLIER_LOW);
    const auto productHigh =
        static_cast<std::uint16_t>((std::uint32_t{low} * STEP_MULTIPLIER_LOW) >> 16);
    const auto newLow = static_cast<std::uint16_t>(productLow + STEP_INCREMENT_LOW);
    const std::uint32_t carry = newLow < productLow ? 1 : 0;
    const auto newHigh = static_cast<std::uint16_t>(
        productHigh + carry + std::uint32_t{low} * STEP_MULTIPLIER_HIGH +
        std::uint32_t{high} * STEP_MULTIPLIER_LOW + STEP_INCREMENT_HIGH);

    lanes.low[j] = newLow;
    lanes.high[j] = newHigh & 0xFF;
  }
}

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

namespace {

// The lanes cover the run in rounds of LANE_COUNT bytes; what is left over
// at the end goes one advance at a time.
template <KeyUse use>
[[gnu::always_inline]] inline void runLanes(std::uint32_t& state, std::span<std::uint8_t> out) {
  const std::size_t laneRounds = out.size() / LANE_COUNT;
  const std::size_t laneBytes = laneRounds * LANE_COUNT;
  if (laneRounds != 0) {
    LaneStates lanes = startLanes(state);
    for (std::size_t round = 0; round < laneRounds; ++round) {
      emitLaneBytes<use>(lanes, out.data() + round * LANE_COUNT);
    }
    // The lanes have run ahead; the generator itself stands where laneBytes
    // advances take it.
    state = advancesStep(laneBytes).apply(state);
  }
  for (std::uint8_t& byte : out.subspan(laneBytes)) {
    state = ONE_ADVANCE.apply(state);
    if constexpr (use == KeyUse::Write) {
      byte = keyByteOf(state);
    } else {
      byte ^= keyByteOf(state);
    }
  }
}

// On x86-64 the lane loops are compiled three times, for the vector units
// of AVX-512, of AVX2 and of the baseline, and the program takes the widest
// that the processor has when it starts. Only the width of the vectors
// differs: the key bytes are the same, bit for bit.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define MGVL_LANE_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define MGVL_LANE_CLONES
#endif

MGVL_LANE_CLONES void fillLanes(std::uint32_t& state, std::span<std::uint8_t> out) {
  runLanes<KeyUse::Write>(state, out);
}

MGVL_LANE_CLONES void combineLanes(std::uint32_t& state, std::span<std::uint8_t> out) {
  runLanes<KeyUse::Combine>(state, out);
}

}  // namespace

void KeystreamGenerator::fillKeyBytes(std::span<std::uint8_t> out) {
  fillLanes(state_, out);
}

void KeystreamGenerator::combineKeyBytes(std::span<std::uint8_t> bytes) {
  combineLanes(state_, bytes);
}

}  // namespace mgvl
