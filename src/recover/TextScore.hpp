#pragma once

// How much a stretch of bytes looks like a text of the DOS era: printable
// code page 437, with tabs, line ends and form feeds, and Ctrl-Z filling
// the end. A wrong keystream turns a text into bytes of every kind, about
// one in nine of them a control byte, so a short stretch already tells a
// right seed from a wrong one.

#include <cstddef>
#include <cstdint>

#include "platform/ByteString.hpp"

namespace mgvl::recover {

enum class TextByteKind : std::uint8_t {
  Plain,    // printable ASCII, tab, line feed, carriage return, form feed
  Glyph,    // the other printable bytes of code page 437 (128 to 255)
  Control,  // any other control byte, and DEL
};

// Ctrl-Z, which DOS editors wrote at the end of a text.
inline constexpr Byte END_OF_TEXT_MARK = 26;

TextByteKind kindOfTextByte(Byte byte);

struct TextScore {
  std::size_t length = 0;
  std::size_t plain = 0;
  std::size_t glyphs = 0;
  std::size_t controls = 0;

  // At most one byte in a hundred a control byte, and at least three in
  // four plain: a real text with a stray byte passes, a wrong keystream's
  // bytes (a third plain, one in nine control) never do.
  bool looksLikeText() const;
  // The share of plain bytes, in percent, rounded down.
  unsigned plainPercent() const;
  // Orders two scores: the better text first.
  bool betterThan(const TextScore& other) const;
};

// A run of Ctrl-Z that lasts to the end of the stretch counts as plain.
TextScore scoreText(ByteView bytes);

// The search's first test looks at this many bytes from the start: none of
// them may be a control byte, and at most a quarter of them glyphs.
inline constexpr std::size_t TEXT_WINDOW_LENGTH = 64;
inline constexpr std::size_t windowGlyphAllowance(std::size_t window) { return window / 4; }

}  // namespace mgvl::recover
