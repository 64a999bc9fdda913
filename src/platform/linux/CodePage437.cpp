#include "platform/linux/CodePage437.hpp"

#include <array>

#include "platform/CodePage437.hpp"

namespace mgvl::platform::linux_host {

namespace {

// The UTF-8 of every glyph, made once by the compiler.
constexpr std::array<Utf8Character, 256> GLYPHS = [] {
  std::array<Utf8Character, 256> glyphs{};
  for (std::size_t glyph = 0; glyph < glyphs.size(); ++glyph) {
    glyphs[glyph] = utf8Of(CODE_PAGE_437[glyph]);
  }
  return glyphs;
}();

}  // namespace

std::string_view utf8ForGlyph(Byte glyph) { return GLYPHS[glyph].view(); }

}  // namespace mgvl::platform::linux_host
