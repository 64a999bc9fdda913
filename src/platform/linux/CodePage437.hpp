#pragma once

// How a glyph of code page 437 is shown on a terminal that speaks UTF-8.

#include <string_view>

#include "platform/ByteString.hpp"

namespace mgvl::platform::linux_host {

// The UTF-8 bytes of the Unicode character that the glyph shows. The old
// machine hands over glyphs as shown: 0 and 255, which show as blanks,
// come as blanks.
std::string_view utf8ForGlyph(Byte glyph);

}  // namespace mgvl::platform::linux_host
