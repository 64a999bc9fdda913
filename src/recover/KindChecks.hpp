#pragma once

// What a kind's check reads and how it says what it checked: the fields of
// a restored file, and the checks it made of them with what each is worth.
// Every kind's check is written over these, so that each weighs its fields
// by the same rules:
//
// - plausible: a field that must lie in its range for the file to be of
//   the kind (a version up to 63). It decides whether the file can be of
//   the kind and weighs nothing.
// - require: a field or a part that every file of the kind carries, checked
//   and found right: a fixed byte beyond the signature, a field in a range
//   (weighing the share of values that pass), a checksum of the header
//   (named in the report when it is given words). The file is not of the
//   kind without it.
// - whereHeld: a part that every file of the kind carries deeper in the
//   file (a chunk's CRC, a table's checksum), which the sample may not reach
//   (the middle of a long file): where the sample holds it, it must agree
//   and weighs its bits; where it does not, it weighs nothing.
// - ifFound: a part that ties the whole file together (an end record, a
//   CRC of the contents, a trailer) and that a file of the kind may lack or
//   the sample may not reach. It weighs its bits only when it was found and
//   agrees, less one bit for having been looked for; the report names it.
//
// A header alone proves no file: where a kind's files always carry such a
// part (an archive's end record), its header's fields are plausible only,
// and their weight goes with the part, counted when it is found. A decoy
// made to mislead, a wrong keystream's header with nothing behind it, then
// weighs no more than its signature.
//
// Against a wrong keystream, which leaves uniform bytes, a check that only
// one value in 2^b passes is worth b bits.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteString.hpp"
#include "recover/FileSample.hpp"

namespace mgvl::recover {

// What a kind's structure says of a restored file.
struct StructureVerdict {
  bool holds = true;
  double bits = 0;                     // beyond the kind's first bytes
  std::vector<std::string> confirmed;  // "the end record", in words
};

// Fields of the restored file, little-endian unless said; a field that the
// sample does not hold (past the end, or not read) is empty.
class Fields {
 public:
  explicit Fields(const FileSample& file) : file_(file) {}

  std::uint64_t length() const { return file_.length(); }
  std::optional<std::uint32_t> byte(std::uint64_t at) const {
    const std::optional<Byte> b = file_.byteAt(at);
    if (!b) return std::nullopt;
    return *b;
  }
  std::optional<std::uint32_t> u16(std::uint64_t at) const { return number(at, 2, false); }
  std::optional<std::uint32_t> u32(std::uint64_t at) const { return number(at, 4, false); }
  std::optional<std::uint32_t> u16BigEndian(std::uint64_t at) const { return number(at, 2, true); }
  std::optional<std::uint32_t> u32BigEndian(std::uint64_t at) const { return number(at, 4, true); }
  // A number of up to eight bytes, in either order.
  std::optional<std::uint64_t> wide(std::uint64_t at, int width, bool bigEndian) const {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      const std::optional<Byte> b = file_.byteAt(at + static_cast<std::uint64_t>(i));
      if (!b) return std::nullopt;
      value |= static_cast<std::uint64_t>(*b) << (8 * (bigEndian ? width - 1 - i : i));
    }
    return value;
  }
  // count bytes from at, if the sample holds them all.
  std::optional<ByteString> bytes(std::uint64_t at, std::uint64_t count) const {
    if (at > file_.length() || count > file_.length() - at) return std::nullopt;
    ByteString out;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::optional<Byte> b = file_.byteAt(at + i);
      if (!b) return std::nullopt;
      out.push_back(*b);
    }
    return out;
  }

 private:
  std::optional<std::uint32_t> number(std::uint64_t at, int width, bool bigEndian) const {
    const std::optional<std::uint64_t> value = wide(at, width, bigEndian);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
  }

  const FileSample& file_;
};

// log2 of (the values a field can take / the values that pass): the bits
// that a check of the field is worth against uniform bytes.
inline double bitsOfShare(double passing, double possible) {
  if (passing <= 0 || passing >= possible) return 0;
  return std::log2(possible / passing);
}

// The checks of one kind on one restored file, gathered by the rules above.
// A check that cannot be made (the sample does not hold the field) is one
// that fails.
class KindChecks {
 public:
  void plausible(const std::optional<bool>& holds) { require(holds, 0); }
  void require(const std::optional<bool>& holds, double bits) {
    if (!holds.value_or(false)) verdict_.holds = false;
    else verdict_.bits += bits;
  }
  void require(const std::optional<bool>& holds, double bits, std::string said) {
    require(holds, bits);
    if (holds.value_or(false)) verdict_.confirmed.push_back(std::move(said));
  }
  // See whereHeld above.
  void whereHeld(const std::optional<bool>& holds, double bits, std::string said) {
    if (holds) require(holds, bits, std::move(said));
  }
  bool failed() const { return !verdict_.holds; }
  void ifFound(const std::optional<bool>& holds, double bits, std::string said) {
    verdict_.bits -= 1;
    if (holds.value_or(false)) {
      verdict_.bits += bits;
      verdict_.confirmed.push_back(std::move(said));
    }
  }
  StructureVerdict done() {
    if (!verdict_.holds) return StructureVerdict{false, 0, {}};
    if (verdict_.bits < 0) verdict_.bits = 0;
    return verdict_;
  }

 private:
  StructureVerdict verdict_;
};

// The predicate of a field, if the sample holds it.
template <typename T, typename F>
std::optional<bool> test(const std::optional<T>& value, F predicate) {
  if (!value) return std::nullopt;
  return predicate(*value);
}

inline bool isOneOf(std::uint32_t value, std::initializer_list<std::uint32_t> set) {
  for (std::uint32_t v : set) if (v == value) return true;
  return false;
}

}  // namespace mgvl::recover
