#pragma once

// How a glyph of code page 437 is shown on a terminal that speaks UTF-8.

#include <string_view>

#include "platform/ByteString.hpp"

namespace mgvl::platform::linux_host {

// The UTF-8 bytes of the Unicode character that the glyph shows. Glyph 0
// and glyph 255 show as blanks, as on the PC display.
std::string_view utf8ForGlyph(Byte glyph);

}  // namespace mgvl::platform::linux_host
