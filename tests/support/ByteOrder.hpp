#pragma once

// Byte strings in byte order, compared element by element, for the maps of
// the fakes that are keyed by names: g++ 12 at -O3 warns of the memcmp that
// the vector's own ordering inlines, as one of unbounded length.

#include <algorithm>

#include "platform/ByteString.hpp"

namespace mgvl::testing {

struct ByteOrder {
  bool operator()(const ByteString& left, const ByteString& right) const {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
  }
};

}  // namespace mgvl::testing
