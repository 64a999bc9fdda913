#include "keystream/CombinedKeystream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mgvl {
namespace {

// The reference: each pass's key bytes from `offset` on after its start
// state, one advance at a time, combined one pass after another into the
// bytes. A far offset is reached by the jump ahead, which the generator's
// own tests check against single advances.
std::vector<std::uint8_t> combinedOneAtATime(const std::vector<std::uint32_t>& starts,
                                             std::uint64_t offset,
                                             std::vector<std::uint8_t> bytes) {
  for (std::uint32_t start : starts) {
    KeystreamGenerator generator(start);
    generator.advanceBy(offset);
    for (std::uint8_t& byte : bytes) byte ^= generator.nextKeyByte();
  }
  return bytes;
}

std::vector<std::uint8_t> someData(std::size_t count) {
  std::vector<std::uint8_t> data(count);
  for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + i / 300);
  return data;
}

constexpr KeystreamForm FORMS[] = {KeystreamForm::Lanes, KeystreamForm::Tables,
                                   KeystreamForm::Period};

const char* nameOf(KeystreamForm form) {
  switch (form) {
    case KeystreamForm::Lanes:
      return "lanes";
    case KeystreamForm::Tables:
      return "tables";
    case KeystreamForm::Period:
      return "period";
  }
  return "?";
}

// Stretches at the start, in the middle and at the far end of a file, from
// each quarter of the generator's period into the next, one across its end
// and one beyond a 32-bit count: every form gives the combination of every
// pass one advance at a time gives, for one pass, for two whose pens are
// the same (which cancel) and for three, on every vector unit this
// processor has.
TEST(CombinedKeystream, EveryFormCombinesEveryPassAsOneAdvanceAtATime) {
  const struct {
    std::uint64_t offset;
    std::size_t count;
  } stretches[] = {
      {0, 1},
      {0, 70'000},
      {511, 1000},
      {3 * KEY_TABLE_LENGTH - 5, 200},
      {GENERATOR_PERIOD / 4 - 3000, 7000},  // over the end of the first quarter
      {GENERATOR_PERIOD / 2 - 3000, 7000},  // over the middle of the period
      {GENERATOR_PERIOD / 4 * 3 - 3000, 7000},  // into the last quarter
      {GENERATOR_PERIOD - 3000, 7000},      // over the end of the period
      {5 * GENERATOR_PERIOD + 12345, 4096},  // a file of 80 MiB
      {(std::uint64_t{1} << 32) + 999, 3000},
  };
  const std::vector<std::vector<std::uint32_t>> passSets = {
      {0x8000BF},
      {0x395886, 0x395886},
      {0x000000, 0xABCDEF, 0xFFFFFF},
  };
  for (const VectorUnit unit : vectorUnitsHere()) {
    for (const auto& starts : passSets) {
      for (KeystreamForm form : FORMS) {
        CombinedKeystream keys(starts, form, unit);
        for (const auto& stretch : stretches) {
          const std::vector<std::uint8_t> data = someData(stretch.count);
          std::vector<std::uint8_t> combined = data;
          keys.combine(stretch.offset, combined);
          ASSERT_TRUE(combined == combinedOneAtATime(starts, stretch.offset, data))
              << nameOf(form) << ", unit " << static_cast<int>(unit) << ", " << starts.size()
              << " passes, offset " << stretch.offset;
        }
      }
    }
  }
}

// Two passes of the same pen cancel: the keystream changes nothing.
TEST(CombinedKeystream, SamePassTwiceChangesNothing) {
  const std::vector<std::uint32_t> starts = {0x123457, 0x123457};
  for (KeystreamForm form : FORMS) {
    const std::vector<std::uint8_t> data = someData(100'000);
    std::vector<std::uint8_t> combined = data;
    CombinedKeystream(starts, form).combine(GENERATOR_PERIOD - 50'000, combined);
    EXPECT_TRUE(combined == data) << nameOf(form);
  }
}

// With the first pass left out, the keystream is that of the later passes
// alone; bytes that had every pass then keep the first pass only. The
// period may be whole when the pass leaves it, or made only up to where it
// was first asked for.
TEST(CombinedKeystream, LeavingOutTheFirstPassLeavesTheLaterPasses) {
  const std::vector<std::uint32_t> starts = {0x8000BF, 0x000080, 0x55AA55};
  for (KeystreamForm form : FORMS) {
    for (std::uint64_t offset : {std::uint64_t{GENERATOR_PERIOD - 4000}, std::uint64_t{1000}}) {
      CombinedKeystream keys(starts, form);
      std::vector<std::uint8_t> bytes = someData(9000);
      keys.combine(offset, bytes);
      keys.leaveOutFirstPass();
      EXPECT_EQ(keys.passCount(), 2U);
      keys.combine(offset, bytes);
      EXPECT_TRUE(bytes == combinedOneAtATime({starts[0]}, offset, someData(9000)))
          << nameOf(form) << ", offset " << offset;
      for (std::uint64_t later : {std::uint64_t{70'000}, std::uint64_t{5} << 20}) {
        std::vector<std::uint8_t> laterBytes = someData(3000);
        keys.combine(later, laterBytes);
        EXPECT_TRUE(laterBytes ==
                    combinedOneAtATime({starts[1], starts[2]}, later, someData(3000)))
            << nameOf(form) << ", offset " << offset << ", then " << later;
      }
    }
  }
}

// The form chosen for a length, a number of passes and a vector unit, at
// both sides of every mark: the tables from one table's worth of bytes
// (64 KiB) on; the period from where the table passes it saves pay for
// making it, which no length reaches with three passes on the baseline
// unit, or four on the wide one.
TEST(CombinedKeystream, FormForTheLengthAndThePasses) {
  using enum KeystreamForm;
  using enum VectorUnit;
  const struct {
    std::uint64_t length;
    std::size_t passes;
    VectorUnit unit;
    KeystreamForm form;
  } cases[] = {
      {0, 1, Baseline, Lanes},
      {65'535, 1, Baseline, Lanes},
      {65'536, 1, Baseline, Tables},
      {65'535, 10, Baseline, Lanes},
      {65'536, 10, Baseline, Tables},
      {65'535, 10, Wide, Lanes},
      {65'536, 10, Wide, Tables},
      {std::uint64_t{1} << 40, 1, Baseline, Tables},
      {std::uint64_t{1} << 40, 2, Baseline, Tables},
      {std::uint64_t{1} << 40, 3, Baseline, Tables},
      {33'554'431, 4, Baseline, Tables},
      {33'554'432, 4, Baseline, Period},
      {18'874'367, 5, Baseline, Tables},
      {18'874'368, 5, Baseline, Period},
      {8'388'607, 10, Baseline, Tables},
      {8'388'608, 10, Baseline, Period},
      // The wide unit's table passes cost less, and the period pays later.
      {std::uint64_t{1} << 40, 4, Wide, Tables},
      {37'748'735, 5, Wide, Tables},
      {37'748'736, 5, Wide, Period},
      {20'971'519, 6, Wide, Tables},
      {20'971'520, 6, Wide, Period},
      {15'379'114, 7, Wide, Tables},
      {15'379'115, 7, Wide, Period},
      {9'786'709, 10, Wide, Tables},
      {9'786'710, 10, Wide, Period},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keystreamFormFor(c.length, c.passes, c.unit), c.form)
        << c.length << " bytes, " << c.passes << " passes, unit " << static_cast<int>(c.unit);
  }
}

}  // namespace
}  // namespace mgvl
