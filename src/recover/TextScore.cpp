#include "recover/TextScore.hpp"

namespace mgvl::recover {

namespace {

constexpr Byte TAB = 9;
constexpr Byte LINE_FEED = 10;
constexpr Byte FORM_FEED = 12;
constexpr Byte CARRIAGE_RETURN = 13;
constexpr Byte DELETE = 127;

}  // namespace

TextByteKind kindOfTextByte(Byte byte) {
  if (byte >= ' ' && byte < DELETE) return TextByteKind::Plain;
  if (byte == TAB || byte == LINE_FEED || byte == FORM_FEED || byte == CARRIAGE_RETURN) {
    return TextByteKind::Plain;
  }
  if (byte > DELETE) return TextByteKind::Glyph;
  return TextByteKind::Control;
}

bool TextScore::looksLikeText() const {
  return length > 0 && controls * 100 <= length && plain * 4 >= length * 3;
}

unsigned TextScore::plainPercent() const {
  return length == 0 ? 0 : static_cast<unsigned>(plain * 100 / length);
}

bool TextScore::betterThan(const TextScore& other) const {
  if (looksLikeText() != other.looksLikeText()) return looksLikeText();
  // Compare plain / length without division: a * d > c * b.
  const auto mine = static_cast<unsigned long long>(plain) * other.length;
  const auto theirs = static_cast<unsigned long long>(other.plain) * length;
  if (mine != theirs) return mine > theirs;
  return controls < other.controls;
}

TextScore scoreText(ByteView bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == END_OF_TEXT_MARK) --end;
  TextScore score;
  score.length = bytes.size();
  score.plain = bytes.size() - end;
  for (Byte byte : bytes.first(end)) {
    switch (kindOfTextByte(byte)) {
      case TextByteKind::Plain: ++score.plain; break;
      case TextByteKind::Glyph: ++score.glyphs; break;
      case TextByteKind::Control: ++score.controls; break;
    }
  }
  return score;
}

}  // namespace mgvl::recover
