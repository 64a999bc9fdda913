#pragma once

// The key bytes of a long pass by table lookup. The low 16 bits of the
// state are a generator of their own, so the key bytes repeat every 65,536
// positions but for a drift that itself repeats every 64 positions: any key
// byte of the pass is one byte of a 64 KiB table plus a multiple of one of
// 64 drift bytes. Combining a run is then a load, a byte add and an
// exclusive or per byte, which every vector unit does, and the run can
// start anywhere in the pass.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "keystream/KeystreamGenerator.hpp"
#include "keystream/VectorUnit.hpp"

namespace mgvl {

// The period of the low 16 bits of the state.
inline constexpr std::size_t KEY_TABLE_LENGTH = std::size_t{1} << 16;
// The period of the drift between one table period and the next.
inline constexpr std::size_t KEY_DRIFT_LENGTH = 64;

class KeystreamTable {
 public:
  // `place` is the table's place among the tables combined together.
  explicit KeystreamTable(std::size_t place = 0);

  // Makes the table of the key bytes that follow the state: key byte 0 is
  // the one the next advance from the state gives.
  void build(std::uint32_t start);

  // Combines (exclusive or) each byte with the key byte at its place in the
  // sequence since the start: bytes[0] with key byte `offset`, and so on.
  void combine(std::uint64_t offset, std::span<std::uint8_t> bytes) const;

  // The same as each table's combine in turn, at a fraction of the memory
  // traffic: a piece of the tables at a time, small enough to stay in the
  // first-level cache with a piece of the bytes, goes through every table
  // period of the bytes, up to three tables in one go (six on the wide
  // unit), their shifts held in registers.
  static void combineAll(std::span<const KeystreamTable> tables, std::uint64_t offset,
                         std::span<std::uint8_t> bytes, VectorUnit unit = widestVectorUnit());

  // Key byte `offset` of the pass.
  std::uint8_t keyByteAt(std::uint64_t offset) const;

  // Key byte k + 2^23 of the pass is key byte k exclusive-ORed with this:
  // 0x80 or 0, the same for every k.
  std::uint8_t halfPeriodFlip() const;

 private:
  // The table's storage starts on a page and the table itself a few cache
  // lines into it, by its place among the tables combined together: the
  // same byte of every table then falls in another set of the first-level
  // cache (whose sets repeat every 4 KiB), and six tables and the bytes
  // they go into do not crowd one set out of its eight lines. No 16- or
  // 32-byte load at a whole round from the table's start is split over two
  // lines (a split load costs two).
  template <typename T>
  struct OnPages {
    using value_type = T;
    static constexpr std::align_val_t ALIGNMENT{4096};
    OnPages() = default;
    template <typename U>
    explicit OnPages(const OnPages<U>&) {}
    T* allocate(std::size_t count) {
      return static_cast<T*>(::operator new(count * sizeof(T), ALIGNMENT));
    }
    void deallocate(T* pointer, std::size_t /*count*/) { ::operator delete(pointer, ALIGNMENT); }
    friend bool operator==(const OnPages&, const OnPages&) = default;
  };
  const std::uint8_t* keys() const { return storage_.data() + first_; }

  std::vector<std::uint8_t, OnPages<std::uint8_t>> storage_;
  std::size_t first_ = 0;  // where key byte 0 is in the storage
  std::array<std::uint8_t, KEY_DRIFT_LENGTH> drift_{};
};

}  // namespace mgvl
