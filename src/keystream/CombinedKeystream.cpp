#include "keystream/CombinedKeystream.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "keystream/KeystreamLanes.hpp"

namespace mgvl {

// Why one period of the combination serves a file of any length.
//
// The state advances as s' = a * s + c (mod 2^24). With c odd and a one
// more than a multiple of 4, such a generator runs through all 2^24 states
// before it comes back to the first (the full-period rule for a modulus
// that is a power of two), so the state at position k + 2^24 of a pass is
// the state at position k, and so is its key byte. What holds for each pass
// holds for their combination: combined key byte k + 2^24 is combined key
// byte k. One period of it, 16 MiB, therefore gives every combined key byte
// of every pass, at place k mod 2^24.
//
// A quarter of it is enough. Key byte k + 2^22 of a pass is 64 table
// periods on from key byte k, so it is key byte k plus 64 times a drift
// byte (see KeystreamTable), modulo 2^8. Every pass's keystream is the
// generator's one sequence of states from some place on (it runs through
// all of them), and the drift bytes of that sequence are m^i * e(0), m the
// multiplier's low byte, which is 1 more than a multiple of 4; so every
// drift byte of every pass is e(0) modulo 4, which is 1 (checked below),
// and 64 times it is 64 modulo 2^8. Adding 64 to a byte adds 1 to its top
// two bits taken as a number, and leaves the rest. Over the passes: the
// lower of the two bits flips in every pass, so in the combination it
// flips when the number of passes is odd; the upper one flips in each pass
// whose lower bit was set, so in the combination it flips by the lower bit
// of the combination. With c combined key byte k and n the passes:
//   combined key byte k + 2^22 = c ^ ((c << 1) & 0x80) ^ (n odd ? 0x40 : 0).
// Twice over that is c ^ (n odd ? 0x80 : 0), half the period on (each
// pass's top bit flipped: KeystreamTable::halfPeriodFlip), and three times
// c ^ ((c << 1) & 0x80) ^ (n odd ? 0xC0 : 0).

namespace {

static_assert(GENERATOR_INCREMENT % 2 == 1 && GENERATOR_MULTIPLIER % 4 == 1,
              "the state runs through all 2^24 values before it repeats");
static_assert(GENERATOR_PERIOD == GENERATOR_MODULUS);
static_assert(GENERATOR_PERIOD % KEY_TABLE_LENGTH == 0);

constexpr std::size_t QUARTER_PERIOD = GENERATOR_PERIOD / 4;
static_assert(QUARTER_PERIOD == std::size_t{1} << 22 && QUARTER_PERIOD % KEY_TABLE_LENGTH == 0);
static_assert(KEY_TABLE_LENGTH * 64 == QUARTER_PERIOD && (GENERATOR_MULTIPLIER & 3) == 1);

// The drift of the sequence from state 0: key byte 65,536 less key byte 0.
constexpr std::uint8_t SEQUENCE_DRIFT = static_cast<std::uint8_t>(
    keyByteOf(advancesStep(KEY_TABLE_LENGTH + 1).apply(0)) - keyByteOf(ONE_ADVANCE.apply(0)));
static_assert(SEQUENCE_DRIFT % 4 == 1, "64 times every drift byte is 64 modulo 2^8");

// How the combination's bytes a whole number of quarter periods on follow
// from those of the first quarter: the top bit exclusive-ORed with the bit
// below it (`carry`), then the flips.
struct QuarterTurn {
  bool carry = false;
  std::uint8_t flip = 0;
};

// `halfFlip` is the combination's flip half a period on: 0x80 for an odd
// number of passes, else 0.
QuarterTurn turnOfQuarter(std::size_t quarter, std::uint8_t halfFlip) {
  const auto quarterFlip = static_cast<std::uint8_t>(halfFlip >> 1);
  switch (quarter) {
    case 1:
      return {true, quarterFlip};
    case 2:
      return {false, halfFlip};
    case 3:
      return {true, static_cast<std::uint8_t>(halfFlip | quarterFlip)};
    default:
      return {};
  }
}

// out[j] ^= turned(keys[j]), turned(c) = c ^ (CARRY ? (c << 1) & 0x80 : 0) ^
// flip: four chunks of the vector unit's width at a time, then the rest
// byte by byte. (A byte added to itself is the byte shifted left by one.)
template <typename Vector, bool CARRY>
[[gnu::always_inline]] inline void combineBytesIn(std::uint8_t* out, const std::uint8_t* keys,
                                                  std::size_t count, std::uint8_t flip) {
  constexpr std::size_t WIDTH = sizeof(Vector);
  constexpr std::size_t ROUND = 4 * WIDTH;
  Vector flips;
  Vector tops;
  std::memset(&flips, flip, WIDTH);
  std::memset(&tops, 0x80, WIDTH);
  std::size_t done = 0;
  for (; done + ROUND <= count; done += ROUND) {
    for (std::size_t c = 0; c < ROUND; c += WIDTH) {
      Vector data;
      Vector key;
      std::memcpy(&data, out + done + c, WIDTH);
      std::memcpy(&key, keys + done + c, WIDTH);
      if constexpr (CARRY) key ^= (key + key) & tops;
      data ^= key ^ flips;
      std::memcpy(out + done + c, &data, WIDTH);
    }
  }
  for (; done < count; ++done) {
    std::uint8_t key = keys[done];
    if constexpr (CARRY) key ^= static_cast<std::uint8_t>((key << 1) & 0x80);
    out[done] ^= static_cast<std::uint8_t>(key ^ flip);
  }
}

template <typename Vector>
[[gnu::always_inline]] inline void combineTurnedBytesIn(std::uint8_t* out,
                                                        const std::uint8_t* keys,
                                                        std::size_t count, QuarterTurn turn) {
  if (turn.carry) {
    combineBytesIn<Vector, true>(out, keys, count, turn.flip);
  } else {
    combineBytesIn<Vector, false>(out, keys, count, turn.flip);
  }
}

// 16 bytes in one register of the baseline vector unit.
using Chunk = std::uint8_t __attribute__((vector_size(16)));

void combineBytesBaseline(std::uint8_t* out, const std::uint8_t* keys, std::size_t count,
                          QuarterTurn turn) {
  combineTurnedBytesIn<Chunk>(out, keys, count, turn);
}

#if MGVL_WIDE_VECTORS
using WideChunk = std::uint8_t __attribute__((vector_size(32)));

[[gnu::target("avx2")]] void combineBytesWide(std::uint8_t* out, const std::uint8_t* keys,
                                              std::size_t count, QuarterTurn turn) {
  combineTurnedBytesIn<WideChunk>(out, keys, count, turn);
}
#endif

void combineBytes(VectorUnit unit, std::uint8_t* out, const std::uint8_t* keys, std::size_t count,
                  QuarterTurn turn) {
#if MGVL_WIDE_VECTORS
  if (unitHere(unit) == VectorUnit::Wide) {
    combineBytesWide(out, keys, count, turn);
    return;
  }
#endif
  (void)unit;
  combineBytesBaseline(out, keys, count, turn);
}

// The boundary of the large pages of x86-64 and of most other systems.
constexpr std::size_t PERIOD_ALIGNMENT = std::size_t{2} << 20;

// What the period costs, in the cost of combining a byte with one pass's
// table (bench/run-benchmarks measures the roads): each byte's share of
// the period comes from memory, not the cache, which costs about three
// table passes on the baseline vector unit and four on the wide one, whose
// table passes cost less (four pens over 256 MiB take as long by either
// form there, five are faster by the period); making it costs a table pass over its quarter
// for every pass, and the 4 MiB of fresh pages from the system (large ones
// where it has them) cost about as much as 16 MiB of table passes.
constexpr std::uint64_t periodFetchInTablePasses(VectorUnit unit) {
  return unit == VectorUnit::Wide ? 4 : 3;
}
constexpr std::uint64_t PERIOD_PAGES_IN_TABLE_BYTES = std::uint64_t{16} << 20;

// The period pays when the table passes it saves outweigh its making: it
// saves n - f table passes a byte, f its fetch, and makes 4 MiB once for
// each of n passes. So on the baseline unit ten passes take it from 8 MiB
// on, five from 18 MiB, four from 32 MiB, three never; on the wide one ten
// from 9.3 MiB, seven from 14.7 MiB, six from 20 MiB, five from 36 MiB,
// four never.
bool periodPays(std::uint64_t length, std::uint64_t passes, VectorUnit unit) {
  const std::uint64_t fetch = periodFetchInTablePasses(unit);
  if (passes <= fetch) return false;
  return length * (passes - fetch) >= QUARTER_PERIOD * passes + PERIOD_PAGES_IN_TABLE_BYTES;
}

}  // namespace

KeystreamForm keystreamFormFor(std::uint64_t length, std::size_t passes, VectorUnit unit) {
  if (periodPays(length, passes, unit)) return KeystreamForm::Period;
  return length >= KEY_TABLE_LENGTH ? KeystreamForm::Tables : KeystreamForm::Lanes;
}

CombinedKeystream::CombinedKeystream(std::span<const std::uint32_t> starts, KeystreamForm form,
                                     VectorUnit unit)
    : form_(form), unit_(unit), starts_(starts.begin(), starts.end()) {
  if (form_ == KeystreamForm::Lanes) return;
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    tables_.emplace_back(i);
    tables_.back().build(starts_[i]);
  }
  if (form_ == KeystreamForm::Period) {
    period_.reset(static_cast<std::uint8_t*>(
        ::operator new[](QUARTER_PERIOD, std::align_val_t{PERIOD_ALIGNMENT})));
    for (const KeystreamTable& table : tables_) halfFlip_ ^= table.halfPeriodFlip();
  }
}

void CombinedKeystream::ReleasePeriod::operator()(std::uint8_t* period) const {
  ::operator delete[](period, std::align_val_t{PERIOD_ALIGNMENT});
}

std::span<std::uint8_t> CombinedKeystream::periodMemory() const {
  if (!period_) return {};
  return std::span(period_.get(), QUARTER_PERIOD);
}

// One table period of the combination at a time, every pass's table
// combined into it while it is in the cache. The tables are let go once the
// quarter period is whole.
void CombinedKeystream::buildPeriodUpTo(std::size_t end) {
  for (; periodMade_ < end; periodMade_ += KEY_TABLE_LENGTH) {
    const std::span<std::uint8_t> piece(period_.get() + periodMade_, KEY_TABLE_LENGTH);
    std::ranges::fill(piece, std::uint8_t{0});
    KeystreamTable::combineAll(tables_, periodMade_, piece, unit_);
  }
  if (periodMade_ == QUARTER_PERIOD) tables_ = {};
}

void CombinedKeystream::combine(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  switch (form_) {
    case KeystreamForm::Lanes:
      for (const std::uint32_t start : starts_) {
        std::uint32_t state = advancesStep(offset).apply(start);
        combineKeyBytesWithLanes(state, bytes);
      }
      return;
    case KeystreamForm::Tables:
      KeystreamTable::combineAll(tables_, offset, bytes, unit_);
      return;
    case KeystreamForm::Period:
      while (!bytes.empty()) {
        const auto place = static_cast<std::size_t>(offset % GENERATOR_PERIOD);
        const std::size_t inQuarter = place % QUARTER_PERIOD;
        const std::size_t count = std::min(bytes.size(), QUARTER_PERIOD - inQuarter);
        buildPeriodUpTo(inQuarter + count);
        combineBytes(unit_, bytes.data(), period_.get() + inQuarter, count,
                     turnOfQuarter(place / QUARTER_PERIOD, halfFlip_));
        bytes = bytes.subspan(count);
        offset += count;
      }
      return;
  }
}

// Exclusive or is its own inverse: the first pass's key bytes combined into
// the part of the period already made take them out of it; the rest is
// made from the later passes' tables alone.
void CombinedKeystream::leaveOutFirstPass() {
  if (starts_.empty()) return;
  if (form_ == KeystreamForm::Period) {
    KeystreamTable first;
    first.build(starts_.front());
    first.combine(0, std::span(period_.get(), periodMade_));
    halfFlip_ ^= first.halfPeriodFlip();
  }
  if (!tables_.empty()) tables_.erase(tables_.begin());
  starts_.erase(starts_.begin());
}

}  // namespace mgvl
