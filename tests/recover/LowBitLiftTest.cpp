// The search of three and four pens from the low bits up, on generators
// narrower than mgvl's (the same multiplier and increment, fewer state
// bits, the key byte their top 8), where a plain search over every set of
// seeds lists every answer: the lift must find exactly those, each once in
// its canonical form. (On mgvl's own generator, ManyPenProgramTest finds
// the pens that scrambled real files.)

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "keystream/PassKeystream.hpp"
#include "recover/LowBitLift.hpp"

namespace mgvl::recover {
namespace {

using Seeds = std::vector<std::uint32_t>;

struct ClueShape {
  std::uint64_t offset;
  std::uint8_t mask;
};

std::uint8_t keyByteOfSet(int stateBits, const KeyClue& clue, const Seeds& seeds) {
  std::uint8_t key = 0;
  for (std::uint32_t seed : seeds) {
    const std::uint32_t state = seedToKeyByteState(clue.offset).apply(seed) & ((1U << stateBits) - 1);
    key ^= static_cast<std::uint8_t>(state >> (stateBits - 8));
  }
  return key;
}

KeyClues cluesOfSet(int stateBits, const Seeds& seeds, const std::vector<ClueShape>& shapes) {
  KeyClues clues;
  for (const ClueShape& shape : shapes) {
    KeyClue clue{shape.offset, shape.mask, 0, seedToKeyByteState(shape.offset)};
    clue.bits = keyByteOfSet(stateBits, clue, seeds) & shape.mask;
    clues.push_back(clue);
  }
  return clues;
}

// Every ascending set of different seeds, none two equal but for the top
// bit, that fits the clues: every pair of first seeds, and the rest (one
// seed, or a pair) looked up by the key bits they must give.
std::set<Seeds> plainSearch(unsigned pens, int stateBits, const KeyClues& clues) {
  const std::uint32_t count = 1U << stateBits;
  const std::uint32_t belowTop = (count >> 1) - 1;
  auto keyOf = [&](const Seeds& seeds) {
    std::uint64_t key = 0;
    for (const KeyClue& clue : clues) key = key << 8 | (keyByteOfSet(stateBits, clue, seeds) & clue.mask);
    return key;
  };
  std::uint64_t wanted = 0;
  for (const KeyClue& clue : clues) wanted = wanted << 8 | clue.bits;
  // The rest by its key bits: a seed (rest[1] unused), or a pair.
  std::multimap<std::uint64_t, std::array<std::uint32_t, 2>> rests;
  for (std::uint32_t a = 0; a < count; ++a) {
    if (pens == 3) rests.emplace(keyOf({a}), std::array<std::uint32_t, 2>{a, 0});
    for (std::uint32_t b = a + 1; pens == 4 && b < count; ++b) rests.emplace(keyOf({a, b}), std::array{a, b});
  }
  auto apart = [&](const Seeds& set) {
    for (std::size_t i = 0; i < set.size(); ++i) {
      for (std::size_t j = i + 1; j < set.size(); ++j) {
        if (((set[i] ^ set[j]) & belowTop) == 0) return false;
      }
    }
    return true;
  };
  std::set<Seeds> found;
  for (std::uint32_t a = 0; a < count; ++a) {
    for (std::uint32_t b = a + 1; b < count; ++b) {
      const auto rest = rests.equal_range(keyOf({a, b}) ^ wanted);
      for (auto it = rest.first; it != rest.second; ++it) {
        Seeds set{a, b, it->second[0]};
        if (pens == 4) set.push_back(it->second[1]);
        if (b < set[2] && apart(set)) found.insert(set);
      }
    }
  }
  return found;
}

// Every ascending form of the answers: each with the top bit flipped in an
// even number of its seeds.
std::set<Seeds> allForms(const std::vector<Seeds>& answers, int stateBits) {
  std::set<Seeds> forms;
  for (const Seeds& answer : answers) {
    for (unsigned flips = 0; flips < (1U << answer.size()); ++flips) {
      if (std::popcount(flips) % 2 != 0) continue;
      Seeds form = answer;
      for (std::size_t i = 0; i < form.size(); ++i) {
        if ((flips >> i & 1) != 0) form[i] ^= 1U << (stateBits - 1);
      }
      std::sort(form.begin(), form.end());
      EXPECT_LE(answer, form) << "an answer not in its canonical form";
      forms.insert(form);
    }
  }
  return forms;
}

TEST(LowBitLiftTest, FindsExactlyWhatAPlainSearchListsOnNarrowGenerators) {
  struct Case {
    const char* what;
    unsigned pens;
    int stateBits;
    Seeds scrambled;
    std::vector<ClueShape> clues;
  };
  const Case cases[] = {
      {"three pens, whole bytes", 3, 12, {5, 1000, 4095}, {{0, 0xFF}, {7, 0xFF}, {30, 0xFF}}},
      {"three pens, bits missing at some levels", 3, 12, {0, 17, 2049},
       {{3, 0xFE}, {4, 0xFE}, {9, 0x7F}, {100, 0xF0}, {101, 0x0F}, {5000, 0xFF}}},
      {"three pens, no clue knows the lowest key bit", 3, 11, {3, 900, 1500}, {{0, 0xFE}, {1, 0xFE}, {2, 0xFC}}},
      {"three pens, the first and the last seed", 3, 12, {0, 1, 4095}, {{1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {4, 0x80}}},
      {"four pens, whole bytes", 4, 10, {0, 1, 600, 1023}, {{0, 0xFF}, {5, 0xFF}, {6, 0xFF}, {9, 0x3F}}},
      {"four pens, masked bits", 4, 10, {44, 300, 555, 813}, {{2, 0xF3}, {3, 0xFF}, {8, 0x81}, {12, 0xFF}, {77, 0x7E}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyClues clues = cluesOfSet(c.stateBits, c.scrambled, c.clues);
    Progress progress(nullptr, "test");
    const SeedSetMatches lifted = seedSetsFittingClues(c.pens, clues, progress, c.stateBits);
    const std::set<Seeds> plain = plainSearch(c.pens, c.stateBits, clues);
    ASSERT_LT(lifted.sets.size(), MAX_KEPT_SEED_SETS);
    EXPECT_EQ(lifted.count, lifted.sets.size());
    EXPECT_TRUE(std::is_sorted(lifted.sets.begin(), lifted.sets.end()));
    EXPECT_EQ(std::adjacent_find(lifted.sets.begin(), lifted.sets.end()), lifted.sets.end());
    EXPECT_EQ(allForms(lifted.sets, c.stateBits), plain);
    EXPECT_TRUE(plain.contains(Seeds(c.scrambled)));
    EXPECT_GT(plain.size(), 16U) << "too few answers to compare";
  }
}

}  // namespace
}  // namespace mgvl::recover
