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

// The contexts: what the byte before says of the next. A text of today
// is UTF-8, whose characters beyond ASCII are a lead byte and one to three
// continuation bytes: the bytes 128 and up of code page 437 are both, so
// the contexts after them weigh what follows a glyph of code page 437 and
// what follows a part of a UTF-8 character alike.
enum Context : std::uint8_t {
  AFTER_TEXT = 0,          // printable ASCII, line ends, anything not below
  AFTER_ESCAPE = 1,        // a printer command follows: mostly a printable byte
  AFTER_BOX = 2,           // box drawing and blocks come in runs (in UTF-8, continuations)
  AFTER_CTRL_Z = 3,        // the padding at the end goes on
  AFTER_LETTER = 4,        // where WordStar sets the top bit of a word's last letter
  AFTER_BOX_OR_LEAD = 5,   // box drawing, or the lead of a two-byte character
  AFTER_ACCENT = 6,        // an accented letter, or a continuation
  AFTER_LONG_LEAD = 7,     // the lead of a three- or four-byte character (Chinese, Japanese...)
};

bool isLower(unsigned b) { return b >= 'a' && b <= 'z'; }
bool isUpper(unsigned b) { return b >= 'A' && b <= 'Z'; }
bool isDigit(unsigned b) { return b >= '0' && b <= '9'; }
bool isPrintable(unsigned b) { return b >= ' ' && b < DELETE; }
bool isAccented(unsigned b) { return b >= 0x80 && b <= 0xA5; }          // Ç ü é ... ñ Ñ
bool isBoxDrawing(unsigned b) { return b >= 0xB0 && b <= 0xDF; }        // ░ ▒ ▓ │ ┤ ... █ ▄ ▌ ▐ ▀
bool isWordStarLetter(unsigned b) { return isLower(b & 0x7F) || isUpper(b & 0x7F); }
bool isContinuation(unsigned b) { return b >= 0x80 && b <= 0xBF; }
bool isShortLead(unsigned b) { return b >= 0xC2 && b <= 0xDF; }
bool isLongLead(unsigned b) { return b >= 0xE0 && b <= 0xF4; }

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

double boxWeight(unsigned b) { return isBoxDrawing(b) ? 40.0 : textWeight(b) * 100.0 / 893.0; }

// What a UTF-8 character's byte adds after a continuation: another
// continuation, or the lead of the next character.
double afterContinuation(unsigned b, double scale) {
  if (isContinuation(b)) return 6 * scale;
  if (isLongLead(b)) return 12 * scale;
  if (isShortLead(b)) return 6 * scale;
  return 0;
}

double weightIn(Context context, unsigned b) {
  // The weights of code page 437's texts are kept; UTF-8's are added to
  // them, so a text of the DOS era loses little of its evidence.
  constexpr double BOX_SCALE = 2020.0 / 890.0;  // the sums of a box's weights and a text's
  switch (context) {
    case AFTER_TEXT: return textWeight(b);
    case AFTER_ESCAPE: return isPrintable(b) ? 9.0 : 0.1;
    case AFTER_BOX: return boxWeight(b) + afterContinuation(b, BOX_SCALE);
    case AFTER_CTRL_Z: return b == END_OF_TEXT_MARK ? 19.0 : 1.0 / 255;
    case AFTER_LETTER:
      // WordStar's high letters and its soft space (160) and soft line end (141).
      if (b >= 0x80 && (isWordStarLetter(b) || b == 0xA0 || b == 0x8D)) return 1.2;
      return textWeight(b);
    case AFTER_BOX_OR_LEAD: return boxWeight(b) + (isContinuation(b) ? 24.0 : 0.0);
    case AFTER_ACCENT: return textWeight(b) + afterContinuation(b, 1);
    case AFTER_LONG_LEAD: return textWeight(b) + (isContinuation(b) ? 20.0 : 0.0);
  }
  return 1;
}

Context contextAfter(unsigned b) {
  if (b == ESCAPE) return AFTER_ESCAPE;
  if (isBoxDrawing(b)) return isContinuation(b) ? AFTER_BOX : AFTER_BOX_OR_LEAD;
  if (isContinuation(b)) return AFTER_ACCENT;
  if (isLongLead(b)) return AFTER_LONG_LEAD;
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
