#pragma once

// The deflate format's decoder, for checking a gzip file in full: its
// stream must decode to its end without a fault, and the bytes it gives
// must have the CRC-32 and the length that the file's trailer holds.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/ByteString.hpp"

namespace mgvl::recover {

struct Inflated {
  ByteString bytes;
  std::size_t consumed = 0;  // bytes of the stream read, to the end of its last block
};

// The bytes the deflate stream decodes to, or nothing when the stream is
// faulty, ends early, or would decode to more than maxOutput bytes.
std::optional<Inflated> inflate(ByteView stream, std::size_t maxOutput);

// The tests a decoder passed on its way, each of which random bits fail
// at a rate of their own.
struct InflateTally {
  std::uint64_t blocks = 0;          // block headers: a type of 3 is a fault
  std::uint64_t storedLengths = 0;   // stored blocks' lengths, each with its complement
  std::uint64_t fixedSymbols = 0;    // symbols of the fixed code: two of its codes are faults
  std::uint64_t fixedDistances = 0;  // distances of the fixed code: two of its 32 are faults
  std::uint64_t dynamicHeaders = 0;  // descriptions of codes that built complete codes
};

// How far a stream that the sample cuts short decodes: faulty when a fault
// comes before its input (or maxOutput bytes of output) runs out; whole
// when its last block ends.
struct InflatedPrefix {
  bool faulty = false;
  bool whole = false;
  InflateTally tally;
};
InflatedPrefix inflatePrefix(ByteView stream, std::size_t maxOutput);

// Random bits that begin a block of codes of its own describe complete
// codes (the code of code lengths, the literal and length code and the
// distance code) far less often than once in 2^DYNAMIC_HEADER_BITS: none
// of 2 * 10^7 random starts did, under 2^-22.
inline constexpr double DYNAMIC_HEADER_BITS = 20;

// What passing the tests of the tally is worth against random bits: the
// log2 of one over the chance that random bits pass them all.
double evidenceBitsOf(const InflateTally& tally);

}  // namespace mgvl::recover
