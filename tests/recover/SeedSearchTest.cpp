// The searches on small files scrambled in memory by the generator as a
// pass of mgvl draws it: the seed that scrambled a file is found and ranked
// first, the kept matches do not hang on the order in which chunks finish,
// and the text score tells the texts of the DOS era from noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "keystream/PassKeystream.hpp"
#include "recover/PenTexts.hpp"
#include "recover/RecoverSearch.hpp"
#include "recover/SeedSearch.hpp"
#include "recover/TextScore.hpp"

namespace mgvl::recover {
namespace {

ByteString bytesOf(std::string_view text) { return ByteString(text.begin(), text.end()); }

ByteString scrambled(std::string_view original, std::initializer_list<float> pens) {
  ByteString bytes = bytesOf(original);
  for (float pen : pens) {
    KeystreamGenerator pass;
    startPass(pass, pen);
    for (Byte& byte : bytes) byte ^= pass.nextKeyByte();
  }
  return bytes;
}

ByteString noise(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  ByteString bytes(length);
  for (Byte& byte : bytes) byte = static_cast<Byte>(random());
  return bytes;
}

const std::string LETTER =
    "Dear Mr Vell,\r\n\r\nThank you for the copy of the program. It works well on the\r\n"
    "machines in our office, and we have scrambled the ledgers with it.\r\n\r\n"
    "Yours sincerely,\r\nOrrin Traders\r\n\x1A\x1A";

// Texts as DOS programs wrote them score well above noise: at least one
// bit a byte. Noise, and a text with every top bit flipped (what the twin
// of the right seed leaves), score below zero.
TEST(TextScoreTest, TextsOfTheDosEraAndNoise) {
  struct Case {
    std::string_view what;
    std::string bytes;
    bool text;
  };
  std::string flipped = LETTER;
  for (char& c : flipped) c = static_cast<char>(c ^ 0x80);
  const ByteString random = noise(2000, 5);
  const Case cases[] = {
      {"a letter", LETTER, true},
      {"a box-drawing banner",
       "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
       "\xBA  LEDGER PROGRAM 2.1  \xBA\r\n"
       "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n",
       true},
      {"accented letters", "Caf\x82 cr\x8Ame, na\x8Bve fa\x87" "ade: r\x82sum\x82 du mois d'ao\x96t.\r\n", true},
      {"WordStar's high bits", "Thi\xF3 i\xF3 th\xE5 lette\xF2 tha\xF4 wa\xF3 writte\xEE i\xEE WordStar\xAE\x8D\n", true},
      {"printer escapes", "\x1B" "E\x1B" "G  Minutes of the meeting\x1B" "H\r\n\x1B" "F  held on the first of May\r\n\x0C", true},
      {"Ctrl-Z padding", std::string("The end of the letter.\r\n") + std::string(100, '\x1A'), true},
      {"noise", std::string(random.begin(), random.end()), false},
      {"a letter with every top bit flipped", flipped, false},
  };
  for (const Case& c : cases) {
    const TextScore score = scoreText(bytesOf(c.bytes));
    if (c.text) {
      EXPECT_GE(score.evidenceBits(), static_cast<double>(c.bytes.size())) << c.what;
    } else {
      EXPECT_LT(score.evidenceBits(), 0) << c.what;
    }
  }
}

// Texts of today in UTF-8, whatever their script: their lead and
// continuation bytes score above noise too, at least half a bit a byte;
// the same bytes out of order (continuations with no lead) do not.
TEST(TextScoreTest, TextsOfAnyScriptInUtf8) {
  struct Case {
    std::string_view what;
    std::string bytes;
    bool text;
  };
  const std::string japanese = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n";
  std::string shuffled = japanese;
  std::sort(shuffled.begin(), shuffled.end());
  const Case cases[] = {
      {"Japanese", japanese, true},
      {"Chinese", "道可道，非常道。名可名，非常名。无名天地之始；有名万物之母。\n", true},
      {"Russian", "Все счастливые семьи похожи друг на друга.\n", true},
      {"Greek", "Όλοι οι άνθρωποι γεννιούνται ελεύθεροι και ίσοι.\n", true},
      {"German", "Über die Brücke gehen wir zur Straße, wo die Bäume grün sind.\n", true},
      {"Japanese, its bytes sorted", shuffled, false},
  };
  for (const Case& c : cases) {
    const double bits = scoreText(bytesOf(c.bytes)).evidenceBits();
    if (c.text) {
      EXPECT_GE(bits, 0.5 * static_cast<double>(c.bytes.size())) << c.what << ": " << bits;
    } else {
      EXPECT_LT(bits, 0) << c.what;
    }
  }
}

// Against uniform bytes, the evidence reaches t bits at most once in 2^t:
// counted over many random stretches, for a few t.
TEST(TextScoreTest, EvidenceOfNoiseIsBoundedByChance) {
  std::mt19937 random(21);
  constexpr int STRETCHES = 1 << 16;
  int reached[3] = {0, 0, 0};
  const double marks[3] = {2, 5, 8};
  for (int i = 0; i < STRETCHES; ++i) {
    ByteString bytes(12);
    for (Byte& byte : bytes) byte = static_cast<Byte>(random());
    const double bits = scoreText(bytes).evidenceBits();
    for (int m = 0; m < 3; ++m) reached[m] += bits >= marks[m] ? 1 : 0;
  }
  for (int m = 0; m < 3; ++m) EXPECT_LE(reached[m], STRETCHES / (1 << static_cast<int>(marks[m]))) << marks[m];
}

TEST(SeedSearchTest, OneSeedFoundFromKnownBytes) {
  const ByteString file = scrambled(LETTER, {1234.5f});
  Progress quiet(nullptr, "");
  const KnownByte known[] = {{0, 0xFF, 'D'}, {1, 0xFF, 'e'}, {2, 0xFF, 'a'}, {3, 0xFF, 'r'}};
  KeyClues clues;
  for (const KnownByte& byte : known) clues.push_back(clueOf(byte, file[byte.offset]));
  const SeedMatches matches = seedsFittingClues(clues, quiet);
  ASSERT_EQ(matches.count, 1U);
  ASSERT_EQ(matches.seeds.size(), 1U);
  EXPECT_EQ(matches.seeds.front().match, seedOfPen(1234.5f));
  const ByteString restored = unscramble(file, {matches.seeds.front().match});
  EXPECT_EQ(std::string(restored.begin(), restored.end()), LETTER);
}

TEST(SeedSearchTest, TheRightSeedRanksFirstByTheText) {
  const FileSample file(scrambled(LETTER, {0.3f}));
  Progress quiet(nullptr, "");
  const Assumption text{"a text", {}, true, nullptr};
  const SearchOutcome outcome = searchOnePen(text, file, quiet);
  ASSERT_FALSE(outcome.answers.empty());
  EXPECT_EQ(outcome.answers.front().seeds, std::vector<std::uint32_t>{seedOfPen(0.3f)});
  // The twin seed, 2^23 away, flips every top bit: it is no text.
  const Judgement right = judge(text, file.restoredBy({seedOfPen(0.3f)}));
  const Judgement twin = judge(text, file.restoredBy({seedOfPen(0.3f) ^ 0x800000}));
  EXPECT_TRUE(right.holds);
  EXPECT_GT(right.bits(), 400);
  EXPECT_FALSE(twin.holds);
}

// However the matches are cut into chunks and in whatever order the
// chunks are merged, the same best ones are kept, in the same order.
TEST(SeedSearchTest, KeptMatchesDoNotHangOnTheOrderOfChunks) {
  std::mt19937 random(8);
  std::vector<Ranked<std::uint32_t>> all;
  for (std::uint32_t seed = 0; seed < 3 * MAX_KEPT_MATCHES + 17; ++seed) {
    all.push_back(Ranked<std::uint32_t>{static_cast<EvidenceUnits>(random() % 50), seed});
  }
  auto keptBy = [&](std::size_t chunk, bool backwards) {
    std::vector<BestMatches<std::uint32_t>> chunks;
    for (std::size_t at = 0; at < all.size(); at += chunk) {
      BestMatches<std::uint32_t> best;
      for (std::size_t i = at; i < std::min(all.size(), at + chunk); ++i) best.add(all[i].rank, all[i].match);
      chunks.push_back(std::move(best));
    }
    if (backwards) std::reverse(chunks.begin(), chunks.end());
    BestMatches<std::uint32_t> merged;
    for (auto& best : chunks) merged.merge(std::move(best));
    return merged.best();
  };
  const auto reference = keptBy(all.size(), false);
  ASSERT_EQ(reference.size(), MAX_KEPT_MATCHES);
  // The best by rank, ties to the smaller seed: spelled out from a sort of all.
  std::vector<Ranked<std::uint32_t>> sorted = all;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.rank != b.rank ? a.rank > b.rank : a.match < b.match;
  });
  for (std::size_t i = 0; i < reference.size(); ++i) EXPECT_EQ(reference[i].match, sorted[i].match) << i;
  for (std::size_t chunk : {1UL, 100UL, 4096UL, 5000UL}) {
    for (bool backwards : {false, true}) {
      const auto kept = keptBy(chunk, backwards);
      ASSERT_EQ(kept.size(), reference.size());
      for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].match, reference[i].match) << chunk;
    }
  }
}

TEST(SeedSearchTest, PairTwinsAndTheTopBitFlip) {
  const SeedPair pair{0x123456, 0xABCDEF};
  const SeedPair twin = twinOf(pair);
  EXPECT_EQ(twin, (SeedPair{0x2BCDEF, 0x923456}));
  EXPECT_EQ(twinOf(twin), pair);
  EXPECT_NE(isCanonicalPair(pair), isCanonicalPair(twin));
  for (std::uint64_t offset : {0ULL, 1ULL, 1000ULL, 77777ULL}) {
    EXPECT_EQ(passKeyByte(pair.first, offset) ^ passKeyByte(pair.second, offset),
              passKeyByte(twin.first, offset) ^ passKeyByte(twin.second, offset));
  }
  // Pens 2 and 4 reseed to 0xC0 and 0x8000C0 (patterns 0xC0000000 and
  // 0xC0800000 once negated), 2^23 apart; so do 1000 and 2000. Any such
  // pair combines to 128 at every offset.
  EXPECT_EQ(seedOfPen(2.0f), TOP_BIT_FLIP_PAIR.first);
  EXPECT_EQ(seedOfPen(4.0f), TOP_BIT_FLIP_PAIR.second);
  EXPECT_EQ(seedOfPen(1000.0f) ^ seedOfPen(2000.0f), 0x800000U);
  for (std::uint32_t a : {0U, 0x1234U, 0x7FFFFFU}) {
    for (std::uint64_t offset : {0ULL, 5ULL, 65536ULL}) {
      EXPECT_EQ(passKeyByte(a, offset) ^ passKeyByte(a + 0x800000, offset), 0x80) << a;
    }
  }
}

}  // namespace
}  // namespace mgvl::recover
