#include "recover/TextScore.hpp"

#include <array>
#include <cmath>

namespace mgvl::recover {

namespace {

constexpr Byte TAB = 9;
constexpr Byte LINE_FEED = 10;
constexpr Byte FORM_FEED = 12;
constexpr Byte CARRIAGE_RETURN = 13;
constexpr Byte ESCAPE = 27;
constexpr Byte DELETE = 127;

// The contexts: what the byte before says of the next.
enum Context : std::uint8_t {
  AFTER_TEXT = 0,    // printable ASCII, line ends, anything not below
  AFTER_ESCAPE = 1,  // a printer command follows: mostly a printable byte
  AFTER_BOX = 2,     // box drawing and blocks come in runs
  AFTER_CTRL_Z = 3,  // the padding at the end goes on
  AFTER_LETTER = 4,  // where WordStar sets the top bit of a word's last letter
};

bool isLower(unsigned b) { return b >= 'a' && b <= 'z'; }
bool isUpper(unsigned b) { return b >= 'A' && b <= 'Z'; }
bool isDigit(unsigned b) { return b >= '0' && b <= '9'; }
bool isPrintable(unsigned b) { return b >= ' ' && b < DELETE; }
bool isAccented(unsigned b) { return b >= 0x80 && b <= 0xA5; }          // Ç ü é ... ñ Ñ
bool isBoxDrawing(unsigned b) { return b >= 0xB0 && b <= 0xDF; }        // ░ ▒ ▓ │ ┤ ... █ ▄ ▌ ▐ ▀
bool isWordStarLetter(unsigned b) { return isLower(b & 0x7F) || isUpper(b & 0x7F); }

// The weight of a byte in a text after an ordinary text byte. Only ratios
// matter: each context's weights are scaled to sum to 1.
double textWeight(unsigned b) {
  if (b == ' ') return 120;
  if (isLower(b)) return 19;
  if (isUpper(b)) return 3;
  if (isDigit(b)) return 5;
  if (isPrintable(b)) return 1.6;
  if (b == CARRIAGE_RETURN || b == LINE_FEED) return 20;
  if (b == TAB) return 8;
  if (b == FORM_FEED || b == END_OF_TEXT_MARK) return 0.5;
  if (b == ESCAPE) return 1;
  if (b < 0x80) return 0.02;  // other control bytes and DEL
  if (isAccented(b)) return 0.5;
  if (isBoxDrawing(b)) return 0.4;
  return 0.2;  // Greek and mathematical signs, and the rest
}

double weightIn(Context context, unsigned b) {
  switch (context) {
    case AFTER_TEXT: return textWeight(b);
    case AFTER_ESCAPE: return isPrintable(b) ? 9.0 : 0.1;
    case AFTER_BOX: return isBoxDrawing(b) ? 40.0 : textWeight(b) * 100.0 / 893.0;
    case AFTER_CTRL_Z: return b == END_OF_TEXT_MARK ? 19.0 : 1.0 / 255;
    case AFTER_LETTER:
      // WordStar's high letters and its soft space (160) and soft line end (141).
      if (b >= 0x80 && (isWordStarLetter(b) || b == 0xA0 || b == 0x8D)) return 1.2;
      return textWeight(b);
  }
  return 1;
}

Context contextAfter(unsigned b) {
  if (b == ESCAPE) return AFTER_ESCAPE;
  if (isBoxDrawing(b)) return AFTER_BOX;
  if (b == END_OF_TEXT_MARK) return AFTER_CTRL_Z;
  if (isLower(b) || isUpper(b)) return AFTER_LETTER;
  return AFTER_TEXT;
}

}  // namespace

TextModel::TextModel() {
  for (unsigned b = 0; b < 256; ++b) contextOf_[b] = contextAfter(b);
  for (std::size_t c = 0; c < CONTEXTS; ++c) {
    double sum = 0;
    for (unsigned b = 0; b < 256; ++b) sum += weightIn(static_cast<Context>(c), b);
    for (unsigned b = 0; b < 256; ++b) {
      const double bits = std::log2(weightIn(static_cast<Context>(c), b) / sum * 256.0);
      // Rounded down: the evidence never claims more than the model gives.
      table_[c][b] = static_cast<std::int32_t>(std::floor(bits * UNITS_PER_BIT));
    }
  }
}

const TextModel& TextModel::get() {
  static const TextModel model;
  return model;
}

TextByteKind kindOfTextByte(Byte byte) {
  if (byte >= ' ' && byte < DELETE) return TextByteKind::Plain;
  if (byte == TAB || byte == LINE_FEED || byte == FORM_FEED || byte == CARRIAGE_RETURN ||
      byte == END_OF_TEXT_MARK) {
    return TextByteKind::Plain;
  }
  if (byte > DELETE) return TextByteKind::Glyph;
  return TextByteKind::Control;
}

bool isWindowControl(Byte byte) { return kindOfTextByte(byte) == TextByteKind::Control && byte != ESCAPE; }

unsigned TextScore::plainPercent() const {
  return length == 0 ? 0 : static_cast<unsigned>(plain * 100 / length);
}

TextScore scoreTextWithout(ByteView bytes, const std::vector<std::uint64_t>& leftOut) {
  const TextModel& model = TextModel::get();
  TextScore score;
  auto skip = leftOut.begin();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    while (skip != leftOut.end() && *skip < i) ++skip;
    if (skip != leftOut.end() && *skip == i) continue;
    ++score.length;
    score.evidence += i == 0 ? model.unitsOfFirst(bytes[i]) : model.unitsOf(bytes[i - 1], bytes[i]);
    switch (kindOfTextByte(bytes[i])) {
      case TextByteKind::Plain: ++score.plain; break;
      case TextByteKind::Glyph: ++score.glyphs; break;
      case TextByteKind::Control: ++score.controls; break;
    }
  }
  return score;
}

TextScore scoreText(ByteView bytes) { return scoreTextWithout(bytes, {}); }

}  // namespace mgvl::recover
