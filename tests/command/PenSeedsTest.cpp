#include "command/PenSeeds.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "keystream/KeystreamGenerator.hpp"

namespace mgvl {
namespace {

// The reseed adds the top byte of the negated pattern to its low 24 bits.
// 1 is 0x3F800000; negated, 0xBF800000 reseeds to 0x800000 + 0xBF.
// 0x407FFFFF (3.99999976) negated is 0xC07FFFFF: 0x7FFFFF + 0xC0, the same
// state. 2 is 0x40000000; negated, 0xC0000000 reseeds to 0xC0.
const Pen ONE = 1.0f;
const Pen ONES_TWIN = std::bit_cast<Pen>(std::uint32_t{0x407FFFFF});
const Pen TWO = 2.0f;

// What the passes of the pens do to a kilobyte, each pass as the pass
// engine runs it: the reseed by a draw of the negated pen, then one key
// byte per byte.
ByteString afterPasses(const PenList& pens) {
  ByteString bytes(1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<Byte>(i * 37 + 11);
  for (Pen pen : pens) {
    KeystreamGenerator generator;
    generator.draw(-pen);
    for (Byte& byte : bytes) byte ^= generator.nextKeyByte();
  }
  return bytes;
}

TEST(PenSeedsTest, PensCancelWhenTheirSeedsPairOff) {
  const struct {
    PenList pens;
    bool cancel;
  } cases[] = {
      {{1234.0f, 1234.0f}, true},
      {{TWO, 2.0f}, true},  // "2 2.0": one pen, typed twice
      {{ONE, ONES_TWIN}, true},
      {{ONE, TWO, ONES_TWIN, TWO}, true},
      {{ONE, ONE, ONE, ONE}, true},
      {{ONE}, false},
      {{ONE, TWO}, false},
      {{ONE, ONE, ONE}, false},
      {{ONE, ONE, TWO, ONES_TWIN}, false},
      {{1234.0f, 1234.0f, 0.5f}, false},
  };
  const ByteString unchanged = afterPasses({});
  for (const auto& c : cases) {
    std::string shown;
    for (Pen pen : c.pens) shown += std::to_string(pen) + " ";
    EXPECT_EQ(pensCancel(c.pens), c.cancel) << shown;
    // The claim holds for the bytes the passes really give.
    EXPECT_EQ(afterPasses(c.pens) == unchanged, c.cancel) << shown;
  }
}

}  // namespace
}  // namespace mgvl
