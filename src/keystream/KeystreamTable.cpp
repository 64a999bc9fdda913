#include "keystream/KeystreamTable.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "keystream/KeystreamLanes.hpp"

namespace mgvl {

// Why a table and 64 drift bytes give every key byte of a pass.
//
// Write the state as s = 2^16 * h + l, h the key byte (its top 8 bits) and
// l its low 16 bits. One advance, s' = a * s + c (mod 2^24), gives
//   l' = (a * l + c) mod 2^16, which depends on l alone, and
//   h' = (m * h + g(l)) mod 2^8, with m = a mod 2^8 and
//        g(l) = (a * l + c) div 2^16 (only a mod 2^8 reaches h, since
//        2^16 * a * h is taken modulo 2^24).
// The low half is a generator of its own; a is 1 more than a multiple of 4
// and c is odd, so it runs through all 2^16 values: l at position i +
// 65,536 is l at position i. Two key bytes 65,536 positions apart thus meet
// the same g(l) at every step, and their difference e(i) = key(i + 65,536)
// - key(i) follows e(i + 1) = m * e(i), that is e(i) = m^i * e(0). Every odd
// number to the 64th power is 1 modulo 2^8, so e(i) depends on i mod 64
// only, and 65,536 is a multiple of 64: the same differences come back
// after each period. Hence, with k = i div 65,536, everything mod 2^8:
//   key(i) = key(i mod 65,536) + k * m^(i mod 64) * e(0),
// where e(0) = key(65,536) - key(0).

namespace {

constexpr std::uint32_t LOW_HALF_MODULUS = 1U << 16;
static_assert(GENERATOR_MULTIPLIER % 4 == 1 && GENERATOR_INCREMENT % 2 == 1,
              "the low half of the state runs through all 2^16 values");
static_assert(KEY_TABLE_LENGTH == LOW_HALF_MODULUS);

constexpr std::uint8_t DRIFT_FACTOR = GENERATOR_MULTIPLIER & 0xFF;  // m

constexpr std::uint8_t powerOfDriftFactor(std::size_t exponent) {
  std::uint8_t power = 1;
  for (std::size_t i = 0; i < exponent; ++i) power = static_cast<std::uint8_t>(power * DRIFT_FACTOR);
  return power;
}
static_assert(powerOfDriftFactor(KEY_DRIFT_LENGTH) == 1, "the drift repeats every 64 positions");
static_assert(KEY_TABLE_LENGTH % KEY_DRIFT_LENGTH == 0);

using DriftBytes = std::array<std::uint8_t, KEY_DRIFT_LENGTH>;

// 16 bytes that the compiler keeps in one vector register: every vector
// unit (SSE2 in the baseline of x86-64, NEON) adds and exclusive-ORs 16
// bytes at once.
using Chunk = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t CHUNK_SIZE = sizeof(Chunk);
static_assert(KEY_DRIFT_LENGTH == 4 * CHUNK_SIZE);

// Chunks go in and out by reference: a vector passed or returned by value
// is passed differently where the CPU's baseline has no vector unit (the
// 32-bit PC), which the compiler warns of. Inlined, both are the same.
template <typename Vector>
[[gnu::always_inline]] inline void loadChunk(Vector& chunk, const std::uint8_t* from) {
  std::memcpy(&chunk, from, sizeof(Vector));
}

void combineChunk(std::uint8_t* out, const std::uint8_t* keys, const Chunk& shift) {
  Chunk data;
  Chunk key;
  loadChunk(data, out);
  loadChunk(key, keys);
  const Chunk combined = data ^ (key + shift);
  std::memcpy(out, &combined, CHUNK_SIZE);
}

// out[j] ^= keys[j] + shift[j mod 64]: 64 bytes at a time as four chunks,
// the shift held in four registers, then the rest byte by byte.
void combineWithShiftedKeys(const std::uint8_t* keys, const DriftBytes& shift, std::uint8_t* out,
                            std::size_t count) {
  Chunk shift0;
  Chunk shift1;
  Chunk shift2;
  Chunk shift3;
  loadChunk(shift0, shift.data());
  loadChunk(shift1, shift.data() + CHUNK_SIZE);
  loadChunk(shift2, shift.data() + 2 * CHUNK_SIZE);
  loadChunk(shift3, shift.data() + 3 * CHUNK_SIZE);
  std::size_t done = 0;
  for (; done + KEY_DRIFT_LENGTH <= count; done += KEY_DRIFT_LENGTH) {
    combineChunk(out + done, keys + done, shift0);
    combineChunk(out + done + CHUNK_SIZE, keys + done + CHUNK_SIZE, shift1);
    combineChunk(out + done + 2 * CHUNK_SIZE, keys + done + 2 * CHUNK_SIZE, shift2);
    combineChunk(out + done + 3 * CHUNK_SIZE, keys + done + 3 * CHUNK_SIZE, shift3);
  }
  for (std::size_t j = 0; done + j < count; ++j) {
    out[done + j] ^= static_cast<std::uint8_t>(keys[done + j] + shift[j]);
  }
}

// The keys of several tables at once, each with its shift: out[j] ^=
// (keys0[j] + shift0[j mod 64]) ^ (keys1[j] + shift1[j mod 64]) ^ ...,
// 64 bytes at a time as chunks of the vector unit's width, each loaded and
// stored once whatever the number of tables, then the rest byte by byte.
// One chunk at a time goes through every table, so that the shifts of the
// tables and the two chunks in hand stay in the vector registers.
//
// The table pointers are taken into locals first: the bytes written could,
// for all the compiler knows, overwrite the pointers where they were
// given, and it would load them again for every chunk.
template <typename Vector, std::size_t N>
[[gnu::always_inline]] inline void combineWithShiftedKeysOf(const std::uint8_t* const* tableKeys,
                                                            const DriftBytes* shifts,
                                                            std::uint8_t* out, std::size_t count) {
  constexpr std::size_t WIDTH = sizeof(Vector);
  constexpr std::size_t PER_DRIFT = KEY_DRIFT_LENGTH / WIDTH;
  static_assert(KEY_DRIFT_LENGTH % WIDTH == 0);
  std::array<const std::uint8_t*, N> keys;
  std::array<std::array<Vector, PER_DRIFT>, N> shift;
  for (std::size_t n = 0; n < N; ++n) {
    keys[n] = tableKeys[n];
    for (std::size_t c = 0; c < PER_DRIFT; ++c) loadChunk(shift[n][c], shifts[n].data() + c * WIDTH);
  }
  std::size_t done = 0;
  for (; done + KEY_DRIFT_LENGTH <= count; done += KEY_DRIFT_LENGTH) {
    for (std::size_t c = 0; c < PER_DRIFT; ++c) {
      Vector data;
      loadChunk(data, out + done + c * WIDTH);
      for (std::size_t n = 0; n < N; ++n) {
        Vector key;
        loadChunk(key, keys[n] + done + c * WIDTH);
        data ^= key + shift[n][c];
      }
      std::memcpy(out + done + c * WIDTH, &data, WIDTH);
    }
  }
  for (std::size_t j = 0; done + j < count; ++j) {
    std::uint8_t key = 0;
    for (std::size_t n = 0; n < N; ++n) key ^= static_cast<std::uint8_t>(keys[n][done + j] + shifts[n][j]);
    out[done + j] ^= key;
  }
}

// A group of up to AT_ONCE tables through one piece, each group size its
// own code, so that every loop over the tables is unrolled.
template <typename Vector, std::size_t AT_ONCE, std::size_t N = AT_ONCE>
[[gnu::always_inline]] inline void combineGroupOf(std::size_t group, const std::uint8_t* const* keys,
                                                  const DriftBytes* shifts, std::uint8_t* out,
                                                  std::size_t count) {
  if constexpr (N > 1) {
    if (group < N) {
      combineGroupOf<Vector, AT_ONCE, N - 1>(group, keys, shifts, out, count);
      return;
    }
  }
  combineWithShiftedKeysOf<Vector, N>(keys, shifts, out, count);
}

// How one vector unit combines a group of tables through a piece, and how
// many tables it takes at once.
struct GroupCombiner {
  void (*combine)(std::size_t group, const std::uint8_t* const* keys, const DriftBytes* shifts,
                  std::uint8_t* out, std::size_t count);
  std::size_t tablesAtOnce;
};

// The baseline unit: with four chunks of shift for each table, three
// tables leave two of the sixteen vector registers of x86-64 for the chunk
// of data and the key chunk in hand.
constexpr std::size_t BASELINE_TABLES_AT_ONCE = 3;

void combineGroupBaseline(std::size_t group, const std::uint8_t* const* keys,
                          const DriftBytes* shifts, std::uint8_t* out, std::size_t count) {
  combineGroupOf<Chunk, BASELINE_TABLES_AT_ONCE>(group, keys, shifts, out, count);
}

#if MGVL_WIDE_VECTORS
// The wide unit of x86-64 (AVX2): 32 bytes at once, so half the
// instructions, and two chunks of shift for each table: six tables take
// twelve of the sixteen registers, and leave room for the chunks in hand.
using WideChunk = std::uint8_t __attribute__((vector_size(32)));
constexpr std::size_t WIDE_TABLES_AT_ONCE = 6;

[[gnu::target("avx2")]] void combineGroupWide(std::size_t group, const std::uint8_t* const* keys,
                                              const DriftBytes* shifts, std::uint8_t* out,
                                              std::size_t count) {
  combineGroupOf<WideChunk, WIDE_TABLES_AT_ONCE>(group, keys, shifts, out, count);
}
#endif

GroupCombiner groupCombinerOf(VectorUnit unit) {
#if MGVL_WIDE_VECTORS
  if (unitHere(unit) == VectorUnit::Wide) return {combineGroupWide, WIDE_TABLES_AT_ONCE};
#endif
  (void)unit;
  return {combineGroupBaseline, BASELINE_TABLES_AT_ONCE};
}

// What the pieces of the tables and of the bytes may take of the
// first-level cache (32 KiB or more), the rest being left to the stack,
// the shifts and what else the loop touches.
constexpr std::size_t CACHE_FOR_PIECES = 24 * 1024;

// The length of the pieces that go through the tables: one piece of the
// bytes and one of each table fit the first-level cache together. A power
// of two, so that the pieces fall on the same places in every table
// period, from 512 bytes (each table's part still a run of eight 64-byte
// rounds) to 8 KiB.
std::size_t pieceLengthFor(std::size_t tables) {
  std::size_t length = 8192;
  while (length > 512 && length * (tables + 1) > CACHE_FOR_PIECES) length /= 2;
  return length;
}

// Each table five cache lines on from the one before it, over the 64 lines
// of a page: twelve tables fall in twelve different sets.
constexpr std::size_t CACHE_LINE = 64;
constexpr std::size_t PAGE = 4096;
constexpr std::size_t LINES_BETWEEN_TABLES = 5;

}  // namespace

KeystreamTable::KeystreamTable(std::size_t place)
    : storage_(KEY_TABLE_LENGTH + PAGE),
      first_(place * LINES_BETWEEN_TABLES * CACHE_LINE % PAGE) {}

void KeystreamTable::build(std::uint32_t start) {
  std::uint32_t state = start;
  const std::span<std::uint8_t> table(storage_.data() + first_, KEY_TABLE_LENGTH);
  fillKeyBytesWithLanes(state, table);
  const std::uint8_t firstOfNextPeriod = keyByteOf(ONE_ADVANCE.apply(state));
  auto drift = static_cast<std::uint8_t>(firstOfNextPeriod - table[0]);
  for (std::uint8_t& entry : drift_) {
    entry = drift;
    drift = static_cast<std::uint8_t>(drift * DRIFT_FACTOR);
  }
}

void KeystreamTable::combine(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
  while (!bytes.empty()) {
    const auto place = static_cast<std::size_t>(offset % KEY_TABLE_LENGTH);
    const std::size_t count = std::min(bytes.size(), KEY_TABLE_LENGTH - place);
    // Within one period k is the same for every byte; k * drift, turned so
    // that entry 0 belongs to the first byte, is added to each table byte.
    const auto periods = static_cast<std::uint8_t>(offset / KEY_TABLE_LENGTH);
    DriftBytes shift;
    for (std::size_t j = 0; j < KEY_DRIFT_LENGTH; ++j) {
      shift[j] = static_cast<std::uint8_t>(periods * drift_[(place + j) % KEY_DRIFT_LENGTH]);
    }
    combineWithShiftedKeys(keys() + place, shift, bytes.data(), count);
    bytes = bytes.subspan(count);
    offset += count;
  }
}

std::uint8_t KeystreamTable::keyByteAt(std::uint64_t offset) const {
  const auto place = static_cast<std::size_t>(offset % KEY_TABLE_LENGTH);
  const auto periods = static_cast<std::uint8_t>(offset / KEY_TABLE_LENGTH);
  return static_cast<std::uint8_t>(keys()[place] + periods * drift_[place % KEY_DRIFT_LENGTH]);
}

// Half the generator's period on, at k + 2^23, is 128 table periods on:
// the multiple of the drift that the key byte takes grows by 128, and
// 128 * drift modulo 2^8 is 128 for an odd drift, else 0. Every drift byte
// m^i * e(0) is odd exactly when e(0) is, since m is odd; and adding 128
// to a byte modulo 2^8 flips its top bit and nothing else.
std::uint8_t KeystreamTable::halfPeriodFlip() const {
  static_assert(DRIFT_FACTOR % 2 == 1, "every drift byte has the parity of the first");
  return (drift_[0] & 1) != 0 ? 0x80 : 0x00;
}

// Each piece of the tables goes through every table period of the bytes
// while it is in the first-level cache: a run of 512 KiB meets the same
// 64 KiB of each table eight times over, and the tables come from the
// second-level cache once for the run instead of eight times. The bytes
// before the first whole 64-byte round of the key bytes go one by one.
void KeystreamTable::combineAll(std::span<const KeystreamTable> tables, std::uint64_t offset,
                                std::span<std::uint8_t> bytes, VectorUnit unit) {
  const std::size_t head = std::min<std::size_t>(
      bytes.size(), (KEY_DRIFT_LENGTH - offset % KEY_DRIFT_LENGTH) % KEY_DRIFT_LENGTH);
  for (std::size_t j = 0; j < head; ++j) {
    std::uint8_t key = 0;
    for (const KeystreamTable& table : tables) key ^= table.keyByteAt(offset + j);
    bytes[j] ^= key;
  }
  offset += head;
  bytes = bytes.subspan(head);
  if (bytes.empty() || tables.empty()) return;

  // Within one table period every table's shift is the same: k times its
  // drift, k the number of table periods before it.
  const std::uint64_t end = offset + bytes.size();
  const std::uint64_t firstPeriod = offset / KEY_TABLE_LENGTH;
  const auto periods = static_cast<std::size_t>((end - 1) / KEY_TABLE_LENGTH - firstPeriod + 1);
  std::vector<DriftBytes> shifts(periods * tables.size());
  for (std::size_t m = 0; m < periods; ++m) {
    const auto k = static_cast<std::uint8_t>(firstPeriod + m);
    for (std::size_t t = 0; t < tables.size(); ++t) {
      for (std::size_t j = 0; j < KEY_DRIFT_LENGTH; ++j) {
        shifts[m * tables.size() + t][j] = static_cast<std::uint8_t>(k * tables[t].drift_[j]);
      }
    }
  }

  const GroupCombiner combiner = groupCombinerOf(unit);
  const std::size_t pieceLength = pieceLengthFor(tables.size());
  std::vector<const std::uint8_t*> keys(std::min(tables.size(), combiner.tablesAtOnce));
  for (std::size_t piece = 0; piece < KEY_TABLE_LENGTH; piece += pieceLength) {
    for (std::size_t m = 0; m < periods; ++m) {
      // The bytes of this table period that meet this piece of the tables:
      // they start on a whole round, where the shifts start.
      const std::uint64_t periodStart = (firstPeriod + m) * KEY_TABLE_LENGTH;
      const std::uint64_t from = std::max(offset, periodStart + piece);
      const std::uint64_t to = std::min(end, periodStart + piece + pieceLength);
      if (from >= to) continue;
      const auto place = static_cast<std::size_t>(from - periodStart);
      std::uint8_t* out = bytes.data() + (from - offset);
      const auto count = static_cast<std::size_t>(to - from);
      for (std::size_t first = 0; first < tables.size(); first += combiner.tablesAtOnce) {
        const std::size_t group = std::min(combiner.tablesAtOnce, tables.size() - first);
        for (std::size_t n = 0; n < group; ++n) {
          keys[n] = tables[first + n].keys() + place;
        }
        combiner.combine(group, keys.data(), &shifts[m * tables.size() + first], out, count);
      }
    }
  }
}

}  // namespace mgvl
