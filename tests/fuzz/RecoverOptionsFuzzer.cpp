// Any command line through mgvl-recover's options: the input is cut into
// arguments at its NUL bytes. The parse ends in options or in a refusal
// said in words, never anything else; what it gives holds together (a
// file named unless only help or the version is asked for, the files in
// the order named, one to ten pens).
//
// Each argument is also taken as the value of --known, --known=, -k and
// --pens, and what comes out is checked against a plain reading of the
// forms the manual gives, written here on its own: OFFSET:HEX and
// OFFSET=TEXT, OFFSET decimal or hexadecimal after 0x, TEXT in UTF-8 (a
// byte that is no part of well-formed UTF-8 taken as it is), the number of
// pens 1 to 10. Any bytes of code page 437, and any known bytes written
// out in those forms, come back as they were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recover/CodePage437Text.hpp"
#include "recover/RecoverOptions.hpp"

namespace {

using namespace mgvl;
using namespace mgvl::recover;

// A finding names the check it failed.
void require(bool condition, unsigned line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "RecoverOptionsFuzzer.cpp:%u: check failed\n", line);
  std::abort();
}

std::optional<RecoverOptions> parsed(const std::vector<std::string_view>& arguments) {
  try {
    return parseRecoverArguments(arguments);
  } catch (const OptionsError& error) {
    require(std::string_view(error.what()).size() > 0);
    return std::nullopt;
  }
}

std::optional<KnownBytes> parsedKnown(std::string_view value) {
  try {
    return parseKnownBytes(value);
  } catch (const OptionsError& error) {
    require(std::string_view(error.what()).size() > 0);
    return std::nullopt;
  }
}

// ---------------------------------------------------------------------------
// The forms, read plainly.

int hexValue(char c) {
  const std::string_view digits = "0123456789abcdef";
  const auto lower = static_cast<char>(c >= 'A' && c <= 'F' ? c + ('a' - 'A') : c);
  const std::size_t at = digits.find(lower);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// A number in the base, every character a digit of it; nothing when there
// is none or it does not fit 64 bits.
std::optional<std::uint64_t> numberOf(std::string_view digits, unsigned base) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = hexValue(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) / base) {
      return std::nullopt;
    }
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

std::optional<std::uint64_t> offsetOf(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return numberOf(text.substr(2), 16);
  }
  return numberOf(text, 10);
}

// The length of the well-formed UTF-8 sequence at the start, and its
// character; 0 where none starts there.
std::size_t utf8At(std::string_view text, char32_t& character) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    character = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  character = value;
  return length;
}

// The byte of code page 437 for a character: ASCII as itself, and the
// characters that the bytes 128 to 255 show.
std::optional<Byte> byteShowing(char32_t character) {
  if (character < 0x80) return static_cast<Byte>(character);
  static const std::vector<char32_t> shownByHighBytes = [] {
    std::vector<char32_t> shown;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
      const std::string utf8 = utf8OfHighByte(static_cast<Byte>(b));
      char32_t character = 0;
      require(utf8At(utf8, character) == utf8.size() && character >= 0x80);
      shown.push_back(character);
    }
    return shown;
  }();
  const auto found = std::ranges::find(shownByHighBytes, character);
  if (found == shownByHighBytes.end()) return std::nullopt;
  return static_cast<Byte>(0x80 + (found - shownByHighBytes.begin()));
}

// The bytes of a text typed in UTF-8; nothing for a character that code
// page 437 does not have.
std::optional<ByteString> bytesOfText(std::string_view text) {
  ByteString bytes;
  while (!text.empty()) {
    char32_t character = 0;
    const std::size_t length = utf8At(text, character);
    if (length == 0) {
      bytes.push_back(static_cast<Byte>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    const std::optional<Byte> byte = byteShowing(character);
    if (!byte) return std::nullopt;
    bytes.push_back(*byte);
    text.remove_prefix(length);
  }
  return bytes;
}

// What --known VALUE means; nothing for a value that is refused. Where the
// last byte's offset is the largest there is, either is right.
struct ExpectedKnown {
  std::optional<KnownBytes> bytes;
  bool eitherWay = false;
};

ExpectedKnown expectKnown(std::string_view value) {
  const std::size_t split = value.find_first_of(":=");
  if (split == std::string_view::npos) return {};
  const std::optional<std::uint64_t> offset = offsetOf(value.substr(0, split));
  if (!offset) return {};
  const std::string_view rest = value.substr(split + 1);
  std::optional<ByteString> bytes;
  if (value[split] == '=') {
    bytes = bytesOfText(rest);
  } else if (rest.size() % 2 == 0) {
    bytes = ByteString();
    for (std::size_t i = 0; i < rest.size(); i += 2) {
      const int high = hexValue(rest[i]);
      const int low = hexValue(rest[i + 1]);
      if (high < 0 || low < 0) return {};
      bytes->push_back(static_cast<Byte>(high * 16 + low));
    }
  }
  if (!bytes || bytes->empty()) return {};
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - *offset;
  if (bytes->size() - 1 > room) return {};  // the last offset would not fit
  KnownBytes known;
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    known.push_back(KnownByte{*offset + i, 0xFF, (*bytes)[i]});
  }
  return ExpectedKnown{known, bytes->size() - 1 == room};
}

void checkKnown(const ExpectedKnown& expected, const std::optional<KnownBytes>& given) {
  if (expected.eitherWay && !given) return;
  require(given.has_value() == expected.bytes.has_value());
  if (given) require(*given == *expected.bytes);
}

// ---------------------------------------------------------------------------
// The checks

void checkOptions(const std::vector<std::string_view>& arguments, const RecoverOptions& options) {
  if (options.help || options.version) return;
  require(!options.fileNames.empty() && options.fileName == options.fileNames.front());
  // The files in the order named, each one of the arguments.
  auto next = arguments.begin();
  for (const std::string& file : options.fileNames) {
    next = std::find(next, arguments.end(), std::string_view(file));
    require(next != arguments.end());
    ++next;
  }
  if (options.pens) require(*options.pens >= 1 && *options.pens <= 10);
  if (options.output) require(options.fileNames.size() == 1);
  for (const KnownByte& known : options.known) require(known.mask == 0xFF);
}

// The argument as an option's value, in each way of giving one.
void checkAsValue(std::string_view value) {
  const ExpectedKnown expected = expectKnown(value);
  checkKnown(expected, parsedKnown(value));
  const std::string attached = "--known=" + std::string(value);
  for (const std::vector<std::string_view>& line :
       {std::vector<std::string_view>{"--known", value, "FILE"},
        std::vector<std::string_view>{"-k", value, "FILE"},
        std::vector<std::string_view>{attached, "FILE"}}) {
    const std::optional<RecoverOptions> options = parsed(line);
    checkKnown(expected, options ? std::optional<KnownBytes>(options->known) : std::nullopt);
    if (options) require(options->fileNames == std::vector<std::string>{"FILE"});
  }
  // --pens: a decimal number of pens, 1 to 10.
  const std::optional<std::uint64_t> pens = numberOf(value, 10);
  const bool pensTaken = pens && *pens >= 1 && *pens <= 10;
  const std::optional<RecoverOptions> options = parsed({"--pens", value, "FILE"});
  require(options.has_value() == pensTaken);
  if (options) require(options->pens == std::optional<unsigned>(static_cast<unsigned>(*pens)));
}

// The UTF-8 of bytes of code page 437.
std::string utf8Of(ByteView bytes) {
  std::string utf8;
  for (Byte byte : bytes) {
    if (byte < 0x80) {
      utf8 += static_cast<char>(byte);
    } else {
      utf8 += utf8OfHighByte(byte);
    }
  }
  return utf8;
}

std::string hexOf(std::uint64_t value, bool capitals, std::size_t digits) {
  const char* alphabet = capitals ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), alphabet[value % 16]);
    value /= 16;
  } while (value != 0 || text.size() < digits);
  return text;
}

// Known bytes written out in each form, as a user would write them, and
// read back: an offset from eight bytes of the input, in decimal or in
// hexadecimal of either case, with leading zeros or none; the bytes after
// it in hexadecimal digits of either case, and as text.
void checkWrittenOut(ByteView input) {
  if (input.size() < 10) return;
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < 8; ++i) offset |= std::uint64_t{input[i]} << (8 * i);
  const unsigned style = input[8];
  const ByteView bytes = input.subspan(9);
  std::string offsetText = (style & 1) != 0 ? std::string((style & 2) != 0 ? "0X" : "0x") +
                                                  hexOf(offset, (style & 4) != 0, 0)
                                            : std::to_string(offset);
  if ((style & 8) != 0) offsetText.insert((style & 1) != 0 ? 2 : 0, "00");
  std::string hex;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    hex += hexOf(bytes[i], ((style >> 4) + i) % 2 != 0, 2);
  }
  ExpectedKnown expected;
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - offset;
  if (bytes.size() - 1 <= room) {
    expected.bytes = KnownBytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      expected.bytes->push_back(KnownByte{offset + i, 0xFF, bytes[i]});
    }
    expected.eitherWay = bytes.size() - 1 == room;
  }
  checkKnown(expected, parsedKnown(offsetText + ":" + hex));
  checkKnown(expected, parsedKnown(offsetText + "=" + utf8Of(bytes)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    arguments.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (const std::optional<RecoverOptions> options = parsed(arguments)) {
    checkOptions(arguments, *options);
  }
  for (std::string_view argument : arguments) checkAsValue(argument);
  checkWrittenOut(ByteView(data, size));
  // Bytes of code page 437 written in UTF-8 come back as they were.
  require(std::ranges::equal(codePage437Of(utf8Of(ByteView(data, size))), ByteView(data, size)));
  return 0;
}
