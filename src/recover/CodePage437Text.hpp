#pragma once

// The characters of code page 437 as Unicode, for text that a user types
// in UTF-8 and the original holds in code page 437 (--known OFFSET=TEXT),
// and for showing the restored start of a text.

#include <optional>
#include <string>

#include "platform/ByteString.hpp"

namespace mgvl::recover {

// The byte of code page 437 that shows the character: ASCII as itself,
// the accented letters, box drawing and signs as bytes 128 to 255.
std::optional<Byte> codePage437ByteOf(char32_t character);

// The UTF-8 of the character that byte 128 to 255 shows.
std::string utf8OfHighByte(Byte byte);

}  // namespace mgvl::recover
