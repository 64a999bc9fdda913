/*
 * Checks that filling and combining through the lanes match a generator stepped byte by byte, in
 * the bytes and in the state left behind.
 */
#include "keystream/KeystreamLanes.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mgvl {
namespace {

// The lanes give the key bytes of the generator one advance at a time.
TEST(KeystreamLanes, EqualOneAdvanceAtATime) {
  const std::uint32_t starts[] = {0x000000, 0x000080, 0x8000BF, 0xABCDEF, 0xFFFFFF};
  // Length 0 must leave the state at its start; 63 to 65 and 511 to 513 straddle 64 and 512.
  const std::size_t lengths[] = {0, 1, 63, 64, 65, 511, 512, 513, 4099, 65536 + 17};
  for (std::uint32_t start : starts) {
    for (std::size_t length : lengths) {
      KeystreamGenerator reference(start);
      std::vector<std::uint8_t> expected(length);
      for (std::uint8_t& byte : expected) byte = reference.nextKeyByte();

      std::uint32_t filled = start;
      std::vector<std::uint8_t> keys(length, 0xA5);
      fillKeyBytesWithLanes(filled, keys);
      ASSERT_EQ(keys, expected) << "start " << start << " length " << length;
      EXPECT_EQ(filled, reference.state());

      std::uint32_t combined = start;
      // Starting from 0x3C rather than zero tells combining from overwriting: key byte 0x09 must
      // give 0x35.
      std::vector<std::uint8_t> data(length, 0x3C);
      combineKeyBytesWithLanes(combined, data);
      for (std::size_t i = 0; i < length; ++i) ASSERT_EQ(data[i], expected[i] ^ 0x3C);
      EXPECT_EQ(combined, reference.state());
    }
  }
}

}  // namespace
}  // namespace mgvl
