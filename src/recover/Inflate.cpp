#include "recover/Inflate.hpp"

#include <array>
#include <cmath>

namespace mgvl::recover {

namespace {

constexpr int MAX_BITS = 15;
constexpr int LITERAL_CODES = 288;
constexpr int DISTANCE_CODES = 30;
constexpr int END_OF_BLOCK = 256;

// A fault in the stream: decoding stops.
struct Fault {};
// The input ends before the stream does: a fault in a whole stream, the
// end of what can be told in a stream that a sample cuts short.
struct OutOfInput {};
// More output than asked for.
struct OutputFull {};

class BitReader {
 public:
  explicit BitReader(ByteView bytes) : bytes_(bytes) {}

  unsigned bits(int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) value |= bit() << i;
    return value;
  }
  unsigned bit() {
    if (at_ >= bytes_.size()) throw OutOfInput{};
    const unsigned b = (bytes_[at_] >> used_) & 1U;
    if (++used_ == 8) {
      used_ = 0;
      ++at_;
    }
    return b;
  }
  // Stored blocks start on a byte boundary.
  void toByte() {
    if (used_ != 0) {
      used_ = 0;
      ++at_;
    }
  }
  Byte byte() {
    if (at_ >= bytes_.size()) throw OutOfInput{};
    return bytes_[at_++];
  }
  std::size_t consumed() const { return at_ + (used_ != 0 ? 1 : 0); }

 private:
  ByteView bytes_;
  std::size_t at_ = 0;
  int used_ = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols
// in the order of their codes.
struct Huffman {
  std::array<short, MAX_BITS + 1> counts{};
  std::array<short, LITERAL_CODES> symbols{};

  // A code that is over-subscribed is a fault. Gives how many codes an
  // incomplete one leaves unused (none for a code of no symbols at all,
  // which only fails when it is used).
  int build(const short* lengths, int n) {
    counts.fill(0);
    for (int s = 0; s < n; ++s) ++counts[lengths[s]];
    if (counts[0] == n) return 0;
    int left = 1;
    for (int len = 1; len <= MAX_BITS; ++len) {
      left = left * 2 - counts[len];
      if (left < 0) throw Fault{};
    }
    std::array<short, MAX_BITS + 1> offsets{};
    for (int len = 1; len < MAX_BITS; ++len) offsets[len + 1] = static_cast<short>(offsets[len] + counts[len]);
    for (int s = 0; s < n; ++s) {
      if (lengths[s] != 0) symbols[offsets[lengths[s]]++] = static_cast<short>(s);
    }
    return left;
  }

  // An incomplete code is allowed only for a single code of one bit, as
  // the format allows for distances and decoders take for literals too.
  bool isSingleOneBitCode(int n) const { return counts[0] + counts[1] == n; }

  int decode(BitReader& in) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= MAX_BITS; ++len) {
      code |= static_cast<int>(in.bit());
      const int count = counts[len];
      if (code - count < first) return symbols[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw Fault{};
  }
};

constexpr std::array<short, 29> LENGTH_BASE = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<short, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<short, 30> DISTANCE_BASE = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097,
                                                 6145, 8193, 12289, 16385, 24577};
constexpr std::array<short, 30> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class Decoder {
 public:
  Decoder(ByteView stream, std::size_t maxOutput) : in_(stream), max_(maxOutput) {}

  Inflated run() {
    bool last = false;
    while (!last) {
      last = in_.bit() != 0;
      const unsigned type = in_.bits(2);
      if (type == 3) throw Fault{};
      ++tally_.blocks;
      switch (type) {
        case 0: stored(); break;
        case 1: fixed(); break;
        case 2: dynamic(); break;
        default: throw Fault{};
      }
    }
    return Inflated{std::move(out_), in_.consumed()};
  }
  const InflateTally& tally() const { return tally_; }

 private:
  void put(Byte byte) {
    if (out_.size() >= max_) throw OutputFull{};
    out_.push_back(byte);
  }

  void stored() {
    in_.toByte();
    const unsigned length = in_.byte();
    const unsigned length16 = length | (static_cast<unsigned>(in_.byte()) << 8U);
    const unsigned complement = in_.byte();
    const unsigned complement16 = complement | (static_cast<unsigned>(in_.byte()) << 8U);
    if ((length16 ^ 0xFFFFU) != complement16) throw Fault{};
    ++tally_.storedLengths;
    for (unsigned i = 0; i < length16; ++i) put(in_.byte());
  }

  // fixedCode: the code is the format's own, under which random bits
  // fault at a known rate; see fixedCodeShares.
  void codes(const Huffman& literals, const Huffman& distances, bool fixedCode) {
    for (;;) {
      const int symbol = literals.decode(in_);
      if (symbol > END_OF_BLOCK && symbol - 257 >= 29) throw Fault{};
      if (fixedCode) ++tally_.fixedSymbols;
      if (symbol < END_OF_BLOCK) {
        put(static_cast<Byte>(symbol));
        continue;
      }
      if (symbol == END_OF_BLOCK) return;
      const int lengthCode = symbol - 257;
      const unsigned length = static_cast<unsigned>(LENGTH_BASE[lengthCode]) + in_.bits(LENGTH_EXTRA[lengthCode]);
      const int distanceCode = distances.decode(in_);
      if (distanceCode >= DISTANCE_CODES) throw Fault{};
      if (fixedCode) ++tally_.fixedDistances;
      const std::size_t distance =
          static_cast<std::size_t>(DISTANCE_BASE[distanceCode]) + in_.bits(DISTANCE_EXTRA[distanceCode]);
      if (distance > out_.size()) throw Fault{};
      for (unsigned i = 0; i < length; ++i) put(out_[out_.size() - distance]);
    }
  }

  void fixed() {
    short lengths[LITERAL_CODES + DISTANCE_CODES];
    int s = 0;
    for (; s < 144; ++s) lengths[s] = 8;
    for (; s < 256; ++s) lengths[s] = 9;
    for (; s < 280; ++s) lengths[s] = 7;
    for (; s < LITERAL_CODES; ++s) lengths[s] = 8;
    for (int d = 0; d < DISTANCE_CODES; ++d) lengths[LITERAL_CODES + d] = 5;
    Huffman literals, distances;
    literals.build(lengths, LITERAL_CODES);
    distances.build(lengths + LITERAL_CODES, DISTANCE_CODES);
    codes(literals, distances, true);
  }

  void dynamic() {
    static constexpr std::array<int, 19> ORDER = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int literalCount = static_cast<int>(in_.bits(5)) + 257;
    const int distanceCount = static_cast<int>(in_.bits(5)) + 1;
    const int lengthCount = static_cast<int>(in_.bits(4)) + 4;
    if (literalCount > 286 || distanceCount > DISTANCE_CODES) throw Fault{};
    short lengths[LITERAL_CODES + DISTANCE_CODES] = {};
    for (int i = 0; i < lengthCount; ++i) lengths[ORDER[i]] = static_cast<short>(in_.bits(3));
    Huffman lengthCode;
    if (lengthCode.build(lengths, 19) != 0) throw Fault{};
    int at = 0;
    while (at < literalCount + distanceCount) {
      const int symbol = lengthCode.decode(in_);
      if (symbol < 16) {
        lengths[at++] = static_cast<short>(symbol);
        continue;
      }
      short repeated = 0;
      unsigned times = 0;
      if (symbol == 16) {
        if (at == 0) throw Fault{};
        repeated = lengths[at - 1];
        times = 3 + in_.bits(2);
      } else if (symbol == 17) {
        times = 3 + in_.bits(3);
      } else {
        times = 11 + in_.bits(7);
      }
      if (at + static_cast<int>(times) > literalCount + distanceCount) throw Fault{};
      while (times-- > 0) lengths[at++] = repeated;
    }
    if (lengths[END_OF_BLOCK] == 0) throw Fault{};
    short distanceLengths[DISTANCE_CODES] = {};
    for (int d = 0; d < distanceCount; ++d) distanceLengths[d] = lengths[literalCount + d];
    Huffman literals, distances;
    if (literals.build(lengths, literalCount) != 0 && !literals.isSingleOneBitCode(literalCount)) {
      throw Fault{};
    }
    if (distances.build(distanceLengths, DISTANCE_CODES) != 0 &&
        !distances.isSingleOneBitCode(DISTANCE_CODES)) {
      throw Fault{};
    }
    ++tally_.dynamicHeaders;
    codes(literals, distances, false);
  }

  BitReader in_;
  std::size_t max_;
  ByteString out_;
  InflateTally tally_;
};

}  // namespace

std::optional<Inflated> inflate(ByteView stream, std::size_t maxOutput) {
  try {
    return Decoder(stream, maxOutput).run();
  } catch (const Fault&) {
  } catch (const OutOfInput&) {
  } catch (const OutputFull&) {
  }
  return std::nullopt;
}

InflatedPrefix inflatePrefix(ByteView stream, std::size_t maxOutput) {
  Decoder decoder(stream, maxOutput);
  InflatedPrefix prefix;
  try {
    decoder.run();
    prefix.whole = true;
  } catch (const Fault&) {
    prefix.faulty = true;
  } catch (const OutOfInput&) {
  } catch (const OutputFull&) {
  }
  prefix.tally = decoder.tally();
  return prefix;
}

double evidenceBitsOf(const InflateTally& tally) {
  // A block type from two random bits is 3, a fault, once in four.
  const double perBlock = std::log2(4.0 / 3.0);
  // A stored block's length and its complement agree once in 2^16.
  constexpr double PER_STORED_LENGTH = 16;
  // Of the fixed code's literal and length codes, the two 8-bit ones of
  // symbols 286 and 287 are faults: random bits meet one of them once in
  // 128 symbols, whatever came before.
  const double perFixedSymbol = std::log2(128.0 / 127.0);
  // Distance codes 30 and 31 are faults: two of the 32 five-bit codes.
  const double perFixedDistance = std::log2(32.0 / 30.0);
  return perBlock * static_cast<double>(tally.blocks) + PER_STORED_LENGTH * static_cast<double>(tally.storedLengths) +
         perFixedSymbol * static_cast<double>(tally.fixedSymbols) +
         perFixedDistance * static_cast<double>(tally.fixedDistances) +
         DYNAMIC_HEADER_BITS * static_cast<double>(tally.dynamicHeaders);
}

}  // namespace mgvl::recover
