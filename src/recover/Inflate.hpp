#pragma once

// The deflate format's decoder, for checking a gzip file in full: its
// stream must decode to its end without a fault, and the bytes it gives
// must have the CRC-32 and the length that the file's trailer holds.

#include <cstddef>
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

}  // namespace mgvl::recover
