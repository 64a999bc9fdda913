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
// Half of it is enough. Each pass's key byte k + 2^23 is its key byte k
// with its top bit flipped or not, the same for every k (see
// KeystreamTable::halfPeriodFlip), so combined key byte k + 2^23 is
// combined key byte k exclusive-ORed with the flips of every pass.

namespace {

static_assert(GENERATOR_INCREMENT % 2 == 1 && GENERATOR_MULTIPLIER % 4 == 1,
              "the state runs through all 2^24 values before it repeats");
static_assert(GENERATOR_PERIOD == GENERATOR_MODULUS);
static_assert(GENERATOR_PERIOD % KEY_TABLE_LENGTH == 0);

constexpr std::size_t HALF_PERIOD = GENERATOR_PERIOD / 2;
static_assert(HALF_PERIOD == std::size_t{1} << 23 && HALF_PERIOD % KEY_TABLE_LENGTH == 0);

// out[j] ^= keys[j] ^ flip: four chunks of the vector unit's width at a
// time, then the rest byte by byte.
template <typename Vector>
[[gnu::always_inline]] inline void combineBytesIn(std::uint8_t* out, const std::uint8_t* keys,
                                                  std::size_t count, std::uint8_t flip) {
  constexpr std::size_t WIDTH = sizeof(Vector);
  constexpr std::size_t ROUND = 4 * WIDTH;
  Vector flips;
  std::memset(&flips, flip, WIDTH);
  std::size_t done = 0;
  for (; done + ROUND <= count; done += ROUND) {
    for (std::size_t c = 0; c < ROUND; c += WIDTH) {
      Vector data;
      Vector key;
      std::memcpy(&data, out + done + c, WIDTH);
      std::memcpy(&key, keys + done + c, WIDTH);
      data ^= key ^ flips;
      std::memcpy(out + done + c, &data, WIDTH);
    }
  }
  for (; done < count; ++done) out[done] ^= static_cast<std::uint8_t>(keys[done] ^ flip);
}

// 16 bytes in one register of the baseline vector unit.
using Chunk = std::uint8_t __attribute__((vector_size(16)));

void combineBytesBaseline(std::uint8_t* out, const std::uint8_t* keys, std::size_t count,
                          std::uint8_t flip) {
  combineBytesIn<Chunk>(out, keys, count, flip);
}

#if MGVL_WIDE_VECTORS
using WideChunk = std::uint8_t __attribute__((vector_size(32)));

[[gnu::target("avx2")]] void combineBytesWide(std::uint8_t* out, const std::uint8_t* keys,
                                              std::size_t count, std::uint8_t flip) {
  combineBytesIn<WideChunk>(out, keys, count, flip);
}
#endif

void combineBytes(VectorUnit unit, std::uint8_t* out, const std::uint8_t* keys, std::size_t count,
                  std::uint8_t flip) {
#if MGVL_WIDE_VECTORS
  if (unitHere(unit) == VectorUnit::Wide) {
    combineBytesWide(out, keys, count, flip);
    return;
  }
#endif
  (void)unit;
  combineBytesBaseline(out, keys, count, flip);
}

// The boundary of the large pages of x86-64 and of most other systems.
constexpr std::size_t PERIOD_ALIGNMENT = std::size_t{2} << 20;

// What the period costs, in the cost of combining a byte with one pass's
// table (bench/run-benchmarks measures the roads): each byte's share of
// the period comes from memory, not the cache, which costs about three
// table passes on the baseline vector unit and five on the wide one, whose
// table passes cost less; making it costs a table pass over its half for
// every pass, and the 8 MiB of fresh pages from the system (large ones
// where it has them) cost about as much as 32 MiB of table passes.
constexpr std::uint64_t periodFetchInTablePasses(VectorUnit unit) {
  return unit == VectorUnit::Wide ? 5 : 3;
}
constexpr std::uint64_t PERIOD_PAGES_IN_TABLE_BYTES = std::uint64_t{32} << 20;

// The period pays when the table passes it saves outweigh its making: it
// saves n - f table passes a byte, f its fetch, and makes 8 MiB once for
// each of n passes. So on the baseline unit ten passes take it from 16 MiB
// on, five from 36 MiB, four from 64 MiB, three never; on the wide one ten
// from 22.4 MiB, seven from 44 MiB, six from 80 MiB, five never.
bool periodPays(std::uint64_t length, std::uint64_t passes, VectorUnit unit) {
  const std::uint64_t fetch = periodFetchInTablePasses(unit);
  if (passes <= fetch) return false;
  return length * (passes - fetch) >= HALF_PERIOD * passes + PERIOD_PAGES_IN_TABLE_BYTES;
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
        ::operator new[](HALF_PERIOD, std::align_val_t{PERIOD_ALIGNMENT})));
    for (const KeystreamTable& table : tables_) secondHalfFlip_ ^= table.halfPeriodFlip();
  }
}

void CombinedKeystream::ReleasePeriod::operator()(std::uint8_t* period) const {
  ::operator delete[](period, std::align_val_t{PERIOD_ALIGNMENT});
}

std::span<std::uint8_t> CombinedKeystream::periodMemory() const {
  if (!period_) return {};
  return std::span(period_.get(), HALF_PERIOD);
}

// One table period of the combination at a time, every pass's table
// combined into it while it is in the cache. The tables are let go once the
// half period is whole.
void CombinedKeystream::buildPeriodUpTo(std::size_t end) {
  for (; periodMade_ < end; periodMade_ += KEY_TABLE_LENGTH) {
    const std::span<std::uint8_t> piece(period_.get() + periodMade_, KEY_TABLE_LENGTH);
    std::ranges::fill(piece, std::uint8_t{0});
    KeystreamTable::combineAll(tables_, periodMade_, piece, unit_);
  }
  if (periodMade_ == HALF_PERIOD) tables_ = {};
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
        const std::size_t inHalf = place % HALF_PERIOD;
        const std::size_t count = std::min(bytes.size(), HALF_PERIOD - inHalf);
        buildPeriodUpTo(inHalf + count);
        combineBytes(unit_, bytes.data(), period_.get() + inHalf, count,
                     place < HALF_PERIOD ? std::uint8_t{0} : secondHalfFlip_);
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
    secondHalfFlip_ ^= first.halfPeriodFlip();
  }
  if (!tables_.empty()) tables_.erase(tables_.begin());
  starts_.erase(starts_.begin());
}

}  // namespace mgvl
