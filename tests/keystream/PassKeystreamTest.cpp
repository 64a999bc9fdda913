// The keystream of a pass: the seed of a pen and the state before each key
// byte, against the hand-worked answers of pen 1.0 and against a pass drawn
// one advance at a time.

#include "keystream/PassKeystream.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace mgvl {
namespace {

// Pen 1.0 seeds 0x8000BF; the draw leaves 0x395886, and key bytes 0, 1, 2
// are 0x09, 0x16, 0x2A (worked by hand in KeystreamGeneratorTest.cpp).
TEST(PassKeystream, PenOneByHand) {
  EXPECT_EQ(passSeedOf(1.0F), 0x8000BFU);
  EXPECT_EQ(seedToStateBeforeKeyByte(0).apply(0x8000BF), 0x395886U);
  EXPECT_EQ(passKeyByte(0x8000BF, 0), 0x09);
  EXPECT_EQ(passKeyByte(0x8000BF, 1), 0x16);
  EXPECT_EQ(passKeyByte(0x8000BF, 2), 0x2A);
  EXPECT_EQ(seedToKeyByteState(2).apply(0x8000BF), 0x2A0D33U);
  // Negative zero reseeds to 128.
  EXPECT_EQ(passSeedOf(0.0F), 128U);
}

// The pass as the engine starts it, one advance at a time, against the
// jumps to deep key bytes.
TEST(PassKeystream, JumpsEqualAPassDrawnByteByByte) {
  for (const float pen : {1.0F, 777.0F, 0.3F, 3.4028235e38F}) {
    KeystreamGenerator pass;
    startPass(pass, pen);
    const std::uint32_t seed = passSeedOf(pen);
    std::uint64_t k = 0;
    for (const std::uint64_t stop : {0ULL, 1ULL, 511ULL, 512ULL, 100000ULL, (1ULL << 24) + 3}) {
      pass.advanceBy(stop - k);
      k = stop;
      EXPECT_EQ(passGeneratorAt(seed, k).state(), pass.state()) << pen << " at " << k;
      EXPECT_EQ(passKeyByte(seed, k), KeystreamGenerator(pass).nextKeyByte()) << pen << " at " << k;
    }
  }
}

}  // namespace
}  // namespace mgvl
