// The file kinds' own structure: a real file of each kind passes its
// kind's check with the evidence its fields carry, and random bytes that
// only begin with the kind's signature (what a wrong keystream that met
// the signature by chance leaves) fail it.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "recover/Crc32.hpp"
#include "recover/Inflate.hpp"
#include "recover/KindFixtures.hpp"
#include "recover/RecoverSearch.hpp"
#include "recover/Signatures.hpp"

namespace mgvl::recover {
namespace {

using namespace mgvl::testing;
using namespace std::string_view_literals;

struct KindCase {
  std::string_view kind;
  ByteString file;
  double leastStructureBits;
};

TEST(SignaturesTest, RealFilesPassTheirKindsCheck) {
  const KindCase cases[] = {
      {"a ZIP archive", zipArchive(), 100},
      {"an ARJ archive", arjArchive(), 32},
      {"a DOS program (EXE)", dosProgram(), 20},
      {"a BMP image", bmpImage(), 60},
      {"a PCX image", pcxImage(), 400},
      {"a dBASE table (DBF)", dbaseTable(), 40},
  };
  for (const KindCase& c : cases) {
    const Judgement judgement = judge(kindAssumption(c.kind), FileSample(c.file));
    EXPECT_TRUE(judgement.holds) << c.kind;
    EXPECT_GE(judgement.structureBits, c.leastStructureBits) << c.kind;
  }
}

// Random bytes with the signature written over their start: the check
// must find them out, else a chance fit of the signature would pass.
TEST(SignaturesTest, RandomBytesUnderASignatureFailTheCheck) {
  for (std::string_view kind : {"a ZIP archive", "an ARJ archive", "a DOS program (EXE)", "a BMP image",
                                "a PCX image", "a dBASE table (DBF)", "a GIF image", "an LHA or LZH archive",
                                "a gzip file"}) {
    const Assumption assumption = kindAssumption(kind);
    for (unsigned seed = 1; seed <= 20; ++seed) {
      ByteString bytes = randomBytes(4000, seed);
      for (const KnownByte& known : assumption.known) {
        bytes[known.offset] = static_cast<Byte>((bytes[known.offset] & ~known.mask) | known.value);
      }
      const Judgement judgement = judge(assumption, FileSample(bytes));
      EXPECT_TRUE(!judgement.holds || judgement.structureBits < 8) << kind << " seed " << seed;
    }
  }
}

// A header alone is no file: a ZIP local header with no end record weighs
// nothing beyond its signature, and a GIF header with nothing after it is
// no image; the same header that goes on as its kind does weighs.
TEST(SignaturesTest, AHeaderAloneWeighsNoMoreThanItsSignature) {
  ByteString zip = zipArchive();
  zip.resize(42);
  const ByteString noise = randomBytes(3000, 5);
  zip.insert(zip.end(), noise.begin(), noise.end());
  const Judgement header = judge(kindAssumption("a ZIP archive"), FileSample(zip));
  EXPECT_TRUE(header.holds);
  EXPECT_DOUBLE_EQ(header.structureBits, 0);
  const ByteString alone = {'G', 'I', 'F', '8', '7', 'a', 0x40, 0x01, 0xC8, 0x00, 0x00, 0x00, 0x00};
  EXPECT_FALSE(judge(kindAssumption("a GIF image"), FileSample(alone)).holds);
  ByteString image = alone;
  image.push_back(0x3B);  // the trailer: an image of no pictures, but whole
  const Judgement whole = judge(kindAssumption("a GIF image"), FileSample(image));
  EXPECT_TRUE(whole.holds);
  EXPECT_EQ(whole.confirmed, std::vector<std::string>{"the trailer at the end"});
}

TEST(SignaturesTest, ACorruptedFieldIsFound) {
  ByteString arj = arjArchive();
  arj[20] ^= 1;  // inside the basic header: its CRC no longer agrees
  EXPECT_FALSE(judge(kindAssumption("an ARJ archive"), FileSample(arj)).holds);
  ByteString dbf = dbaseTable();
  dbf[96] = ' ';  // the header's end mark
  EXPECT_FALSE(judge(kindAssumption("a dBASE table (DBF)"), FileSample(dbf)).holds);
  ByteString zip = zipArchive();
  zip.push_back('x');  // the end record's comment no longer lasts to the end
  const Judgement cut = judge(kindAssumption("a ZIP archive"), FileSample(zip));
  EXPECT_LT(cut.structureBits, judge(kindAssumption("a ZIP archive"), FileSample(zipArchive())).structureBits - 60);
}

// A gzip file is decoded in full: its CRC-32 and length must agree.
TEST(SignaturesTest, AGzipFileIsDecodedAndItsTrailerChecked) {
  const ByteString gzip = gzipFile();
  const Judgement judgement = judge(kindAssumption("a gzip file"), FileSample(gzip));
  EXPECT_TRUE(judgement.holds);
  EXPECT_GE(judgement.structureBits, 64);
  ByteString wrongLength = gzip;
  wrongLength.back() ^= 1;
  EXPECT_LT(judge(kindAssumption("a gzip file"), FileSample(wrongLength)).structureBits, 20);
}

// The deflate decoder takes what the format allows and nothing more: a
// stored block; a code of code lengths that leaves codes unused (found by
// the fuzz target against zlib, which refuses it as an invalid code
// lengths set) is a fault, not a stream.
TEST(SignaturesTest, TheDeflateDecoderRefusesAnIncompleteCodeOfCodeLengths) {
  const ByteString stored = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c', 0x77};
  const std::optional<Inflated> abc = inflate(stored, 100);
  ASSERT_TRUE(abc);
  EXPECT_EQ(abc->bytes, (ByteString{'a', 'b', 'c'}));
  EXPECT_EQ(abc->consumed, 8U);
  EXPECT_FALSE(inflate(stored, 2));  // more than the limit
  const ByteString incomplete = {0x3d, 0x41, 0x34, 0x34, 0x34, 0xcf, 0x00, 0x00, 0x9d,
                                 0x00, 0x23, 0x00, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23,
                                 0x00, 0x23, 0x23, 0x23, 0x23, 0x23, 0x00, 0x23, 0x23,
                                 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23};
  EXPECT_FALSE(inflate(incomplete, 1 << 16));
}

// The evidence of a stream cut short rests on how rarely random bits pass
// the decoder's tests: random starts of a block of codes of its own
// describe complete codes less often than DYNAMIC_HEADER_BITS says, and
// random blocks of the fixed code fault within a few hundred symbols.
TEST(SignaturesTest, RandomBitsRarelyPassTheDeflateDecodersTests) {
  constexpr int TRIALS = 1 << 18;
  std::mt19937 random(27);
  int dynamicPassed = 0;
  std::uint64_t fixedSymbols = 0;
  ByteString bytes(300);
  for (int trial = 0; trial < TRIALS; ++trial) {
    for (Byte& b : bytes) b = static_cast<Byte>(random());
    bytes[0] = static_cast<Byte>((bytes[0] & ~7) | (trial % 2 == 0 ? 4 : 2));  // not the last; codes of its own, or fixed
    const InflatedPrefix decoded = inflatePrefix(bytes, 1 << 20);
    if (decoded.tally.dynamicHeaders > 0) ++dynamicPassed;
    fixedSymbols += decoded.tally.fixedSymbols;
  }
  EXPECT_LE(dynamicPassed, static_cast<int>(std::ldexp(TRIALS, -static_cast<int>(DYNAMIC_HEADER_BITS))) + 1);
  // At most one symbol in 128 ends a random fixed block: 128 on average
  // is the least the evidence counts on; the format's other faults make it fewer.
  EXPECT_LT(static_cast<double>(fixedSymbols) / (TRIALS / 2), 128.0);
  // A stream cut short, not faulty: the tests it passed count.
  const ByteString stored = {0x00, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b'};
  const InflatedPrefix cut = inflatePrefix(stored, 100);
  EXPECT_FALSE(cut.faulty);
  EXPECT_FALSE(cut.whole);
  EXPECT_NEAR(evidenceBitsOf(cut.tally), 16 + std::log2(4.0 / 3.0), 1e-9);
}

TEST(SignaturesTest, Crc32KnownAnswer) {
  const std::string_view text = "123456789";
  EXPECT_EQ(crc32Of(ByteView(reinterpret_cast<const Byte*>(text.data()), text.size())), 0xCBF43926U);
}

}  // namespace
}  // namespace mgvl::recover
