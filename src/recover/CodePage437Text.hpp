#pragma once

// The characters of code page 437 as Unicode, for text that a user types
// in UTF-8 and the original holds in code page 437 (--known OFFSET=TEXT),
// and for showing the restored start of a text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ByteString.hpp"

namespace mgvl::recover {

// The byte of code page 437 that shows the character: ASCII as itself,
// the accented letters, box drawing and signs as bytes 128 to 255.
std::optional<Byte> codePage437ByteOf(char32_t character);

// The UTF-8 of the character that byte 128 to 255 shows.
std::string utf8OfHighByte(Byte byte);

// A character written in well-formed UTF-8 at the start of the text, and
// how many bytes it takes; 0 where none is. Overlong forms, surrogates and
// numbers past U+10FFFF are no UTF-8: the second byte's range after each
// lead rules them out, as the standard's table of well-formed sequences
// does.
struct Utf8Sequence {
  std::size_t length = 0;
  char32_t character = 0;
};
Utf8Sequence utf8SequenceAt(std::string_view text);

// The first line of a restored text, at most `most` bytes of it, as a
// terminal shows it: a text of today (well-formed UTF-8 with a character
// beyond ASCII) as it is, any other in the glyphs of code page 437; control
// bytes as dots.
std::string shownFirstLine(ByteView text, std::size_t most);

}  // namespace mgvl::recover
