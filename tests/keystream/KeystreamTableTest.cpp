#include "keystream/KeystreamTable.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace mgvl {
namespace {

// The reference: the key bytes from `offset` on after the start state, one
// advance at a time; a far offset is reached by the jump ahead, which the
// generator's own tests check against single advances.
std::vector<std::uint8_t> keyBytesOneAtATime(std::uint32_t start, std::uint64_t offset,
                                             std::size_t count) {
  KeystreamGenerator generator(start);
  generator.advanceBy(offset);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& byte : bytes) byte = generator.nextKeyByte();
  return bytes;
}

std::vector<std::uint8_t> someData(std::size_t count) {
  std::vector<std::uint8_t> data(count);
  for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + i / 300);
  return data;
}

// Three periods and a bit, combined in uneven pieces that start and end
// anywhere, for several seeds: every byte as one advance at a time gives.
TEST(KeystreamTable, CombinesInUnevenPiecesAsOneAdvanceAtATime) {
  constexpr std::size_t LENGTH = 3 * KEY_TABLE_LENGTH + 4321;
  const std::size_t pieces[] = {1, 63, 65, 512, 1000, 65535, 3, 70000, 64, 4096, 33};
  KeystreamTable table;
  for (std::uint32_t start : {0x000000U, 0x000080U, 0x8000BFU, 0x395886U, 0xABCDEFU, 0xFFFFFFU}) {
    table.build(start);
    const std::vector<std::uint8_t> keys = keyBytesOneAtATime(start, 0, LENGTH);
    std::vector<std::uint8_t> data = someData(LENGTH);
    std::vector<std::uint8_t> expected = data;
    for (std::size_t i = 0; i < LENGTH; ++i) expected[i] ^= keys[i];

    std::size_t offset = 0;
    for (std::size_t n = 0; offset < LENGTH; ++n) {
      const std::size_t count = std::min(pieces[n % std::size(pieces)], LENGTH - offset);
      table.combine(offset, std::span(data).subspan(offset, count));
      offset += count;
    }
    for (std::size_t i = 0; i < LENGTH; ++i) {
      ASSERT_EQ(data[i], expected[i]) << std::hex << "start 0x" << start << std::dec << " byte "
                                      << i;
    }
  }
}

// Far into a pass: the drift is multiplied by the number of periods, which
// wraps past 255 (a period of the whole generator is 256 table periods).
TEST(KeystreamTable, HoldsFarIntoThePassAndAcrossTheWholePeriod) {
  const std::uint64_t offsets[] = {
      255 * KEY_TABLE_LENGTH - 100,         // into the last table period of the cycle
      256 * KEY_TABLE_LENGTH - 7,           // across the generator's own period
      1000 * KEY_TABLE_LENGTH + 12345,      // a pass over a file of 65 MB
      (std::uint64_t{1} << 32) + 999,       // beyond a 32-bit count
  };
  KeystreamTable table;
  for (std::uint32_t start : {0x8000BFU, 0x123457U}) {
    table.build(start);
    for (std::uint64_t offset : offsets) {
      constexpr std::size_t COUNT = 3000;
      const std::vector<std::uint8_t> keys = keyBytesOneAtATime(start, offset, COUNT);
      std::vector<std::uint8_t> data(COUNT, 0);
      table.combine(offset, data);
      ASSERT_EQ(data, keys) << std::hex << "start 0x" << start << std::dec << " offset "
                            << offset;
    }
  }
}

// A table built again for another pass forgets the one before.
TEST(KeystreamTable, RebuildTakesTheNewStart) {
  KeystreamTable table;
  table.build(0x111111);
  table.build(0x8000BF);
  std::vector<std::uint8_t> data(2 * KEY_TABLE_LENGTH, 0);
  table.combine(0, data);
  EXPECT_EQ(data, keyBytesOneAtATime(0x8000BF, 0, data.size()));
}

// Every table at once over a run gives what each table's own combining
// gives in turn, on every vector unit this processor has: for one to
// seven tables (a group of three or six, and what is left; pieces of 8, 4
// and 2 KiB), from places that cross a piece, a round of 64 bytes, a table
// period, the 256th table period (where the multiple of the drift comes
// back to 0) and the generator's period, over lengths that end inside a
// round, and a run of the pass engine's length over nine table periods.
TEST(KeystreamTable, EveryTableAtOnceEqualsOneTableAfterAnother) {
  const std::uint32_t starts[] = {0x8000BF, 0x000000, 0xFFFFFF, 0x123456,
                                  0xABCDEF, 0x395886, 0x000080};
  std::vector<KeystreamTable> tables(std::size(starts));
  for (std::size_t i = 0; i < tables.size(); ++i) tables[i].build(starts[i]);
  const struct {
    std::uint64_t offset;
    std::size_t count;
  } stretches[] = {
      {0, 1},
      {0, 63},
      {5, 8192 + 77},
      {KEY_TABLE_LENGTH - 100, 20'000},
      {255 * KEY_TABLE_LENGTH - 512, (512 << 10) + 100},
      {(std::uint64_t{1} << 24) - 3000, 7001},
      {(std::uint64_t{1} << 33) + 12'345, 70'000},
  };
  for (const VectorUnit unit : vectorUnitsHere()) {
    for (std::size_t count = 1; count <= tables.size(); ++count) {
      const std::span<const KeystreamTable> some(tables.data(), count);
      for (const auto& stretch : stretches) {
        std::vector<std::uint8_t> oneAfterAnother = someData(stretch.count);
        std::vector<std::uint8_t> atOnce = oneAfterAnother;
        for (const KeystreamTable& table : some) table.combine(stretch.offset, oneAfterAnother);
        KeystreamTable::combineAll(some, stretch.offset, atOnce, unit);
        EXPECT_TRUE(atOnce == oneAfterAnother)
            << "unit " << static_cast<int>(unit) << ", " << count << " tables, offset "
            << stretch.offset << ", " << stretch.count << " bytes";
      }
    }
  }
}

}  // namespace
}  // namespace mgvl
