// Any file through mgvl-recover's text score and the checks of its table
// of file kinds.
//
// The text score counts every byte once in one of its three kinds (spelled
// out here as the report names them), and its evidence is a sum over the
// bytes, each given the byte before it: leaving a byte out takes away what
// that byte was worth and nothing else, and no byte is worth more than 8
// bits (no model gives a byte a probability above 1).
//
// Every kind's check, given the file as it is and the file with the kind's
// first bytes written over it (so that the check reaches the fields behind
// them), ends with a verdict that holds together: bits that are a number,
// never below zero, and none of them, nor anything confirmed, where the
// check does not hold.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "recover/FileSample.hpp"
#include "recover/Signatures.hpp"
#include "recover/TextScore.hpp"

namespace {

using namespace mgvl;
using namespace mgvl::recover;

// A finding names the check it failed.
void require(bool condition, unsigned line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "RecoverScoresFuzzer.cpp:%u: check failed\n", line);
  std::abort();
}

// Printable ASCII, tab, line feed, form feed, carriage return and Ctrl-Z
// are plain; the bytes from 128 up are glyphs; the rest are controls.
TextByteKind expectedKind(Byte byte) {
  if ((byte >= 32 && byte <= 126) || byte == 9 || byte == 10 || byte == 12 || byte == 13 ||
      byte == 26) {
    return TextByteKind::Plain;
  }
  return byte >= 128 ? TextByteKind::Glyph : TextByteKind::Control;
}

constexpr EvidenceUnits MOST_UNITS_OF_A_BYTE = 8 * UNITS_PER_BIT;

void checkCounts(ByteView bytes, const std::vector<std::uint64_t>& leftOut,
                 const TextScore& score) {
  TextScore expected;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (std::ranges::binary_search(leftOut, std::uint64_t{i})) continue;
    ++expected.length;
    switch (expectedKind(bytes[i])) {
      case TextByteKind::Plain:
        ++expected.plain;
        break;
      case TextByteKind::Glyph:
        ++expected.glyphs;
        break;
      case TextByteKind::Control:
        ++expected.controls;
        break;
    }
  }
  require(score.length == expected.length && score.plain == expected.plain &&
          score.glyphs == expected.glyphs && score.controls == expected.controls);
  require(score.evidence <= MOST_UNITS_OF_A_BYTE * static_cast<EvidenceUnits>(score.length));
  require(score.looksLikeText() == (score.length > 0 && score.evidence > 0));
  require(score.plainPercent() ==
          (score.length == 0 ? 0 : static_cast<unsigned>(score.plain * 100 / score.length)));
}

// What the byte at the offset is worth where it stands: the score of the
// bytes up to it less that of those before it.
EvidenceUnits worthOf(ByteView bytes, std::size_t offset) {
  const EvidenceUnits upTo = scoreText(bytes.first(offset + 1)).evidence;
  const EvidenceUnits before = offset == 0 ? 0 : scoreText(bytes.first(offset)).evidence;
  return upTo - before;
}

// The same where the byte's worth depends on the byte before it alone.
EvidenceUnits worthAfterOne(ByteView bytes, std::size_t offset) {
  return offset == 0 ? worthOf(bytes, 0) : worthOf(bytes.subspan(offset - 1, 2), 1);
}

void checkTextScore(ByteView bytes, const std::vector<std::uint64_t>& leftOut) {
  const TextScore whole = scoreText(bytes);
  checkCounts(bytes, {}, whole);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    require(expectedKind(bytes[i]) == kindOfTextByte(bytes[i]));
    require(isWindowControl(bytes[i]) ==
            (expectedKind(bytes[i]) == TextByteKind::Control && bytes[i] != 27));
  }
  const TextScore without = scoreTextWithout(bytes, leftOut);
  checkCounts(bytes, leftOut, without);
  EvidenceUnits leftOutWorth = 0;
  for (std::uint64_t offset : leftOut) {
    if (offset < bytes.size())
      leftOutWorth += worthAfterOne(bytes, static_cast<std::size_t>(offset));
  }
  require(without.evidence == whole.evidence - leftOutWorth);
  // A byte's worth depends on the byte before it alone: the last byte's,
  // and that of the byte the first byte's value points at.
  if (!bytes.empty()) {
    const std::size_t last = bytes.size() - 1;
    require(worthOf(bytes, last) == worthAfterOne(bytes, last));
    const std::size_t some = bytes[0] % bytes.size();
    require(worthOf(bytes, some) == worthAfterOne(bytes, some));
  }
}

void checkVerdict(const StructureVerdict& verdict) {
  require(std::isfinite(verdict.bits) && verdict.bits >= 0);
  if (!verdict.holds) require(verdict.bits == 0 && verdict.confirmed.empty());
}

void checkSignatures(ByteView bytes) {
  for (const Signature& signature : builtInSignatures()) {
    if (signature.check == nullptr) continue;
    checkVerdict(signature.check(FileSample(ByteString(bytes.begin(), bytes.end()))));
    // The kind's first bytes in place, as far as the file reaches.
    ByteString planted(bytes.begin(), bytes.end());
    for (const KnownByte& known : signature.bytes) {
      if (known.offset >= planted.size()) continue;
      Byte& byte = planted[static_cast<std::size_t>(known.offset)];
      byte = static_cast<Byte>((byte & ~known.mask) | (known.value & known.mask));
    }
    checkVerdict(signature.check(FileSample(std::move(planted))));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView bytes(data, size);
  // Every byte whose value is a multiple of seven names an offset to leave
  // out: its own offset times the value, in increasing order.
  std::vector<std::uint64_t> leftOut;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] % 7 == 0) leftOut.push_back(i * (1 + data[i] / 7));
  }
  std::ranges::sort(leftOut);
  leftOut.erase(std::unique(leftOut.begin(), leftOut.end()), leftOut.end());
  checkTextScore(bytes, leftOut);
  checkSignatures(bytes);
  return 0;
}
