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

}  // namespace mgvl::recover
