// The glyphs as a UTF-8 terminal is given them, spelled out by hand from
// the code page's chart, so that a slip in the shared table shows.

#include "platform/linux/CodePage437.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace mgvl::testing {
namespace {

using platform::linux_host::utf8ForGlyph;

TEST(CodePage437Test, EachGlyphReachesTheTerminalAsTheCharacterItShows) {
  const struct {
    Byte glyph;
    std::string_view utf8;
  } cases[] = {
      {0, ""},                 // nothing
      {1, "\xE2\x98\xBA"},     // white smiling face
      {18, "\xE2\x86\x95"},    // up down arrow: the tail's progress mark
      {24, "\xE2\x86\x91"},    // up arrow
      {25, "\xE2\x86\x93"},    // down arrow
      {32, " "},
      {65, "A"},
      {126, "~"},
      {127, "\xE2\x8C\x82"},   // house
      {128, "\xC3\x87"},       // C cedilla
      {158, "\xE2\x82\xA7"},   // peseta sign
      {201, "\xE2\x95\x94"},   // box drawing, double down and right
      {205, "\xE2\x95\x90"},   // box drawing, double horizontal
      {224, "\xCE\xB1"},       // alpha: the start mark
      {225, "\xC3\x9F"},       // sharp s
      {234, "\xCE\xA9"},       // omega: the end mark
      {255, "\xC2\xA0"},       // no-break space
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ForGlyph(c.glyph), c.utf8) << int(c.glyph);
}

}  // namespace
}  // namespace mgvl::testing
