// Any bytes as a pen's text: reading raises only errors 6 or 13 and
// otherwise gives a finite value; narrowing it raises only error 6. The
// first four bytes as a binary32 pattern: printing gives a number text of
// 2 to 13 bytes of the number alphabet for a finite value, the special
// forms for an infinity or a NaN, error 6 only for a signalling NaN, and a
// finite text reads back without an error.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/NumberPrinter.hpp"
#include "runtime/NumberReader.hpp"
#include "runtime/RunTimeError.hpp"

namespace {

using namespace mgvl;

constexpr std::uint64_t BINARY64_EXPONENT_FIELD = 0x7FF0000000000000;
constexpr std::uint32_t BINARY32_EXPONENT_FIELD = 0x7F800000;
constexpr std::uint32_t BINARY32_QUIET_BIT = 0x00400000;

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void checkReading(ByteView text) {
  double value = 0;
  try {
    value = readNumber(text);
  } catch (const RaisedRunTimeError& error) {
    require(error.code == OVERFLOW_ERROR || error.code == TYPE_MISMATCH);
    return;
  }
  require((std::bit_cast<std::uint64_t>(value) & BINARY64_EXPONENT_FIELD) !=
          BINARY64_EXPONENT_FIELD);
  try {
    const float pen = roundToSingle(value);
    require((std::bit_cast<std::uint32_t>(pen) & BINARY32_EXPONENT_FIELD) !=
            BINARY32_EXPONENT_FIELD);
  } catch (const RaisedRunTimeError& error) {
    require(error.code == OVERFLOW_ERROR);
  }
}

bool isNumberByte(Byte byte) {
  constexpr std::string_view alphabet = " -+.E0123456789";
  return alphabet.find(static_cast<char>(byte)) != std::string_view::npos;
}

void checkFinitePrinting(const ByteString& text) {
  require(text.size() >= 2 && text.size() <= 13);
  require(text[0] == ' ' || text[0] == '-');
  require(std::all_of(text.begin() + 1, text.end(),
                      [](Byte b) { return b != ' ' && isNumberByte(b); }));
  ByteString item = text;
  item.push_back(' ');
  // The largest magnitude prints as 3.402823E+38, below the largest finite
  // binary32 value, so nothing printed overflows when read back.
  roundToSingle(readNumber(item));
}

void checkPrinting(std::uint32_t bits) {
  const bool special = (bits & BINARY32_EXPONENT_FIELD) == BINARY32_EXPONENT_FIELD;
  const bool signalling = special && (bits & 0x007FFFFF) != 0 && (bits & BINARY32_QUIET_BIT) == 0;
  ByteString text;
  try {
    text = formatSingle(std::bit_cast<float>(bits));
  } catch (const RaisedRunTimeError& error) {
    require(signalling && error.code == OVERFLOW_ERROR);
    return;
  }
  require(!signalling);
  if (special) {
    require(text.size() == 7 && text[1] == '1' && text[2] == '.' && text[3] == '#');
  } else {
    checkFinitePrinting(text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkReading(ByteView(data, size));
  if (size >= 4) {
    std::uint32_t bits;
    std::memcpy(&bits, data, sizeof bits);
    checkPrinting(bits);
  }
  return 0;
}
