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
void loadChunk(Chunk& chunk, const std::uint8_t* from) { std::memcpy(&chunk, from, CHUNK_SIZE); }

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
// 64 bytes at a time as four chunks, each loaded and stored once whatever
// the number of tables, then the rest byte by byte. One chunk at a time
// goes through every table, so that the shifts of three tables and the
// two chunks in hand fit the sixteen vector registers.
template <std::size_t N>
void combineWithShiftedKeysOf(const std::uint8_t* const* keys, const DriftBytes* shifts,
                              std::uint8_t* out, std::size_t count) {
  std::array<std::array<Chunk, 4>, N> shift;
  for (std::size_t n = 0; n < N; ++n) {
    for (std::size_t c = 0; c < 4; ++c) loadChunk(shift[n][c], shifts[n].data() + c * CHUNK_SIZE);
  }
  std::size_t done = 0;
  for (; done + KEY_DRIFT_LENGTH <= count; done += KEY_DRIFT_LENGTH) {
    for (std::size_t c = 0; c < 4; ++c) {
      Chunk data;
      loadChunk(data, out + done + c * CHUNK_SIZE);
      for (std::size_t n = 0; n < N; ++n) {
        Chunk key;
        loadChunk(key, keys[n] + done + c * CHUNK_SIZE);
        data ^= key + shift[n][c];
      }
      std::memcpy(out + done + c * CHUNK_SIZE, &data, CHUNK_SIZE);
    }
  }
  for (std::size_t j = 0; done + j < count; ++j) {
    std::uint8_t key = 0;
    for (std::size_t n = 0; n < N; ++n) key ^= static_cast<std::uint8_t>(keys[n][done + j] + shifts[n][j]);
    out[done + j] ^= key;
  }
}

// Up to this many tables go through a piece at once: with four chunks of
// shift for each, three leave two of the sixteen vector registers of
// x86-64 for the chunk of data and the key chunk in hand.
constexpr std::size_t TABLES_AT_ONCE = 3;
// A piece stays in the first-level cache (32 KiB or more) with the parts of
// the tables it meets.
constexpr std::size_t PIECE_IN_CACHE = 8192;

}  // namespace

KeystreamTable::KeystreamTable() : table_(KEY_TABLE_LENGTH) {}

void KeystreamTable::build(std::uint32_t start) {
  std::uint32_t state = start;
  fillKeyBytesWithLanes(state, table_);
  const std::uint8_t firstOfNextPeriod = keyByteOf(ONE_ADVANCE.apply(state));
  auto drift = static_cast<std::uint8_t>(firstOfNextPeriod - table_[0]);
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
    combineWithShiftedKeys(table_.data() + place, shift, bytes.data(), count);
    bytes = bytes.subspan(count);
    offset += count;
  }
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

void KeystreamTable::combineAll(std::span<const KeystreamTable> tables, std::uint64_t offset,
                                std::span<std::uint8_t> bytes) {
  std::vector<DriftBytes> shifts(tables.size());
  std::array<const std::uint8_t*, TABLES_AT_ONCE> keys{};
  while (!bytes.empty()) {
    // Within one table period every table's shift is the same.
    const auto place = static_cast<std::size_t>(offset % KEY_TABLE_LENGTH);
    const std::size_t inPeriod = std::min(bytes.size(), KEY_TABLE_LENGTH - place);
    const auto periods = static_cast<std::uint8_t>(offset / KEY_TABLE_LENGTH);
    for (std::size_t t = 0; t < tables.size(); ++t) {
      for (std::size_t j = 0; j < KEY_DRIFT_LENGTH; ++j) {
        shifts[t][j] =
            static_cast<std::uint8_t>(periods * tables[t].drift_[(place + j) % KEY_DRIFT_LENGTH]);
      }
    }
    for (std::size_t done = 0; done < inPeriod; done += PIECE_IN_CACHE) {
      // A piece starts a whole number of drift periods into the table period.
      const std::size_t count = std::min(PIECE_IN_CACHE, inPeriod - done);
      for (std::size_t first = 0; first < tables.size(); first += TABLES_AT_ONCE) {
        const std::size_t group = std::min(TABLES_AT_ONCE, tables.size() - first);
        for (std::size_t n = 0; n < group; ++n) {
          keys[n] = tables[first + n].table_.data() + place + done;
        }
        std::uint8_t* out = bytes.data() + done;
        switch (group) {
          case 1:
            combineWithShiftedKeysOf<1>(keys.data(), &shifts[first], out, count);
            break;
          case 2:
            combineWithShiftedKeysOf<2>(keys.data(), &shifts[first], out, count);
            break;
          default:
            combineWithShiftedKeysOf<TABLES_AT_ONCE>(keys.data(), &shifts[first], out, count);
            break;
        }
      }
    }
    bytes = bytes.subspan(inPeriod);
    offset += inPeriod;
  }
}

}  // namespace mgvl
