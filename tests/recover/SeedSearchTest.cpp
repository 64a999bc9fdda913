// The searches on small files scrambled in memory by the generator as a
// pass of mgvl draws it: the seed that scrambled a file is found, wrong
// ones are not, and a text is told from the bytes of a wrong keystream.

#include <gtest/gtest.h>

#include <string>

#include "keystream/PassKeystream.hpp"
#include "recover/PenTexts.hpp"
#include "recover/RecoverSearch.hpp"
#include "recover/SeedSearch.hpp"
#include "recover/TextScore.hpp"

namespace mgvl::recover {
namespace {

ByteString scrambled(std::string_view original, std::initializer_list<float> pens) {
  ByteString bytes(original.begin(), original.end());
  for (float pen : pens) {
    KeystreamGenerator pass;
    startPass(pass, pen);
    for (Byte& byte : bytes) byte ^= pass.nextKeyByte();
  }
  return bytes;
}

const std::string LETTER =
    "Dear Mr Vell,\r\n\r\nThank you for the copy of the program. It works well on the\r\n"
    "machines in our office, and we have scrambled the ledgers with it.\r\n\r\n"
    "Yours sincerely,\r\nOrrin Traders\r\n\x1A\x1A";

TEST(SeedSearchTest, TextScoreTellsTextFromNoise) {
  struct Case {
    std::string_view bytes;
    bool text;
  };
  const Case cases[] = {
      {"Plain words, a tab\there and a line end.\r\n", true},
      {"Ends with Ctrl-Z as DOS editors wrote it.\x1A\x1A\x1A", true},
      {"A Ctrl-Z \x1A in the middle of the words is a control byte", false},
      {"\xC9\xCD\xCD\xCD\xBB box drawing and a few glyphs around plain words", true},
      {"\x01\x02\x03 control bytes at the start of it all", false},
      {"\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xB0\xB1 mostly glyphs", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const ByteString bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(scoreText(bytes).looksLikeText(), c.text) << c.bytes;
  }
}

TEST(SeedSearchTest, OneSeedFoundFromKnownBytes) {
  const ByteString file = scrambled(LETTER, {1234.5f});
  Progress quiet(nullptr, "");
  const KnownByte known[] = {{0, 0xFF, 'D'}, {1, 0xFF, 'e'}, {2, 0xFF, 'a'}, {3, 0xFF, 'r'}};
  KeyClues clues;
  for (const KnownByte& byte : known) clues.push_back(clueOf(byte, file[byte.offset]));
  const SeedMatches matches = seedsFittingClues(clues, quiet);
  ASSERT_EQ(matches.count, 1U);
  EXPECT_EQ(matches.seeds, std::vector<std::uint32_t>{seedOfPen(1234.5f)});
  const ByteString restored = unscramble(file, matches.seeds);
  EXPECT_EQ(std::string(restored.begin(), restored.end()), LETTER);
}

TEST(SeedSearchTest, OneSeedFoundFromTheTextAlone) {
  const FileSample file(scrambled(LETTER, {0.3f}));
  Progress quiet(nullptr, "");
  const SearchOutcome outcome = searchOnePen(Assumption{"a text", {}, true}, file, quiet);
  ASSERT_FALSE(outcome.answers.empty());
  EXPECT_EQ(outcome.answers.front().seeds, std::vector<std::uint32_t>{seedOfPen(0.3f)});
  EXPECT_EQ(outcome.answers.size(), 1U);
}

TEST(SeedSearchTest, ANoiseFileHasNoTextSeed) {
  // Bytes of no keystream at all: every seed leaves control bytes.
  ByteString noise(200);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<Byte>(i % 32 == 9 ? 1 : i % 32);
  Progress quiet(nullptr, "");
  EXPECT_TRUE(searchOnePen(Assumption{"a text", {}, true}, FileSample(noise), quiet).answers.empty());
}

TEST(SeedSearchTest, PairTwinsAreOneAnswer) {
  const SeedPair pair{0x123456, 0xABCDEF};
  const SeedPair twin = twinOf(pair);
  EXPECT_EQ(twin, (SeedPair{0x2BCDEF, 0x923456}));
  EXPECT_EQ(twinOf(twin), pair);
  EXPECT_NE(isCanonicalPair(pair), isCanonicalPair(twin));
  // Both give one combined keystream at every offset.
  for (std::uint64_t offset : {0ULL, 1ULL, 1000ULL, 77777ULL}) {
    const AffineStep step = seedToKeyByteState(offset);
    EXPECT_EQ(keyByteOf(step.apply(pair.first)) ^ keyByteOf(step.apply(pair.second)),
              keyByteOf(step.apply(twin.first)) ^ keyByteOf(step.apply(twin.second)));
  }
}

}  // namespace
}  // namespace mgvl::recover
