#include "recover/CodePage437Text.hpp"

#include "platform/CodePage437.hpp"

namespace mgvl::recover {

namespace {

constexpr char32_t ASCII_END = 0x80;

}  // namespace

// Below 128 a typed character is its own byte: the glyphs that code page
// 437 shows for the control bytes are not what anyone types for them.
std::optional<Byte> codePage437ByteOf(char32_t character) {
  if (character < ASCII_END) return static_cast<Byte>(character);
  for (std::size_t byte = ASCII_END; byte < platform::CODE_PAGE_437.size(); ++byte) {
    if (platform::CODE_PAGE_437[byte] == character) return static_cast<Byte>(byte);
  }
  return std::nullopt;
}

std::string utf8OfHighByte(Byte byte) {
  const char32_t c = byte < ASCII_END ? char32_t{byte} : platform::CODE_PAGE_437[byte];
  return std::string(platform::utf8Of(c).view());
}

// (The rules are those of the comment in the header.)
Utf8Sequence utf8SequenceAt(std::string_view text) {
  const auto byteAt = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byteAt(0);
  if (lead < 0x80) return Utf8Sequence{1, lead};
  std::size_t length = 0;
  unsigned low = 0x80;  // the second byte's range
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return {};
  }
  if (text.size() < length || byteAt(1) < low || byteAt(1) > high) return {};
  char32_t character = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byteAt(i) & 0xC0) != 0x80) return {};
    character = (character << 6) | (byteAt(i) & 0x3F);
  }
  return Utf8Sequence{length, character};
}


std::string shownFirstLine(ByteView text, std::size_t most) {
  std::size_t end = 0;
  while (end < text.size() && end < most && text[end] != '\r' && text[end] != '\n') ++end;
  const std::string_view line(reinterpret_cast<const char*>(text.data()), end);
  // As UTF-8, to the last whole character: the limit may cut one short.
  std::string asUtf8;
  bool wellFormed = true, beyondAscii = false;
  for (std::size_t at = 0; at < line.size();) {
    const Utf8Sequence sequence = utf8SequenceAt(line.substr(at));
    if (sequence.length == 0) {
      wellFormed = end == most && line.size() - at < 4;
      break;
    }
    beyondAscii = beyondAscii || sequence.length > 1;
    const bool control = sequence.character < 0x20 || sequence.character == 0x7F;
    asUtf8 += control ? std::string(".") : std::string(line.substr(at, sequence.length));
    at += sequence.length;
  }
  if (wellFormed && beyondAscii) return asUtf8;
  std::string shown;
  for (const char c : line) {
    const auto byte = static_cast<Byte>(c);
    shown += byte >= ASCII_END ? utf8OfHighByte(byte) : (byte >= 0x20 && byte < 0x7F ? std::string(1, c) : ".");
  }
  return shown;
}

}  // namespace mgvl::recover
