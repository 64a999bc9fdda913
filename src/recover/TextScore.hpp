#pragma once

// How much a stretch of bytes looks like a text of the DOS era, as evidence
// in bits. The text model gives each byte a probability given the byte
// before it: printable ASCII and line ends most, then the glyphs of code
// page 437 (accented letters, box drawing, which come in runs), WordStar's
// letters with the top bit set, printer escape sequences, form feeds and
// the Ctrl-Z that pads the end. The evidence is the sum over the bytes of
// log2(P_text(byte | byte before) * 256): how much likelier the bytes are
// as a text than as the uniform bytes that a wrong keystream leaves.
//
// Why this may be counted against chance: for bytes drawn uniformly, each
// factor P_text * 256 has mean 1 whatever came before, so their product
// has mean 1, and by Markov's inequality the evidence reaches t bits with
// probability at most 2^-t. The table entries are rounded down, which only
// makes the bound safer.

#include <cstddef>
#include <cstdint>

#include "platform/ByteString.hpp"

namespace mgvl::recover {

// Evidence in fixed point: 1/256 of a bit.
using EvidenceUnits = std::int64_t;
inline constexpr EvidenceUnits UNITS_PER_BIT = 256;
inline constexpr double bitsOf(EvidenceUnits units) { return static_cast<double>(units) / UNITS_PER_BIT; }

// Ctrl-Z, which DOS editors wrote at the end of a text.
inline constexpr Byte END_OF_TEXT_MARK = 26;

// What the text model says of one byte after another: its evidence in
// units. Exposed for the search, which scores many keystreams.
class TextModel {
 public:
  static const TextModel& get();
  std::int32_t unitsOf(Byte before, Byte byte) const { return table_[contextOf_[before]][byte]; }
  // The evidence of the first byte of a stretch, which has none before it.
  std::int32_t unitsOfFirst(Byte byte) const { return table_[0][byte]; }

 private:
  TextModel();
  static constexpr std::size_t CONTEXTS = 8;
  std::uint8_t contextOf_[256]{};
  std::int32_t table_[CONTEXTS][256]{};
};

// The kinds of byte in a text, for the share the report shows.
enum class TextByteKind : std::uint8_t {
  Plain,    // printable ASCII, tab, line feed, carriage return, form feed, Ctrl-Z
  Glyph,    // the bytes 128 to 255 of code page 437
  Control,  // any other control byte (ESC among them), and DEL
};
TextByteKind kindOfTextByte(Byte byte);

struct TextScore {
  std::size_t length = 0;
  std::size_t plain = 0;
  std::size_t glyphs = 0;
  std::size_t controls = 0;
  EvidenceUnits evidence = 0;

  double evidenceBits() const { return bitsOf(evidence); }
  // More likely a text than noise.
  bool looksLikeText() const { return length > 0 && evidence > 0; }
  // The share of plain bytes, in percent, rounded down.
  unsigned plainPercent() const;
  // Orders two scores: the better text first.
  bool betterThan(const TextScore& other) const { return evidence > other.evidence; }
};

TextScore scoreText(ByteView bytes);

// The same, leaving out the bytes at the offsets given (in increasing
// order), which are counted elsewhere; the byte before a left-out one
// still sets the context of the next.
TextScore scoreTextWithout(ByteView bytes, const std::vector<std::uint64_t>& leftOut);

// The search's first test looks at this many bytes from the start: at
// most MAX_WINDOW_CONTROLS of them may be control bytes other than ESC
// (a printer escape can carry one). A wrong keystream passes it about
// once in 200 seeds; the text model then ranks what passed.
inline constexpr std::size_t TEXT_WINDOW_LENGTH = 64;
inline constexpr std::size_t MAX_WINDOW_CONTROLS = 1;
// The search ranks the seeds that pass by the evidence of this many first bytes.
inline constexpr std::size_t TEXT_RANKING_LENGTH = 512;

// Whether the byte fails the window test.
bool isWindowControl(Byte byte);

}  // namespace mgvl::recover
