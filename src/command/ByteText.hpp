#pragma once

// The text operations of the pen list scanner on byte strings. Positions
// count from 1, as the scanner's rules do; only byte 32 is a blank.

#include <cstddef>

#include "platform/ByteString.hpp"

namespace mgvl {

inline constexpr Byte BLANK = 32;

// The position of the first blank, or 0 when there is none.
std::size_t findBlank(ByteView text);
// The first or the last count bytes; 1 <= count <= length.
ByteString leftPart(ByteView text, std::size_t count);
ByteString rightPart(ByteView text, std::size_t count);
ByteString trimLeadingBlanks(ByteView text);
ByteString trimTrailingBlanks(ByteView text);

}  // namespace mgvl
