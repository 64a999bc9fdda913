#include "runtime/NumberPrinter.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/BigNatural.hpp"
#include "runtime/NumberReader.hpp"
#include "runtime/RunTimeError.hpp"

namespace mgvl {
namespace {

using testing::BigNatural;

std::string textOf(const ByteString& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string printed(std::uint32_t bits) { return textOf(formatSingle(std::bit_cast<float>(bits))); }

struct PrintCase {
  std::uint32_t bits;
  std::string_view text;  // the sign character and the digits part
};

constexpr PrintCase PRINT_CASES[] = {
    {0x00000000, " 0"},
    {0x80000000, " 0"},
    {0x3F800000, " 1"},
    {0xBF800000, "-1"},
    {0xC0200000, "-2.5"},
    {0x3E800000, " .25"},
    {0x3F000000, " .5"},
    {0xBDCCCCCD, "-.1"},        // nearest to -0.1
    {0xBA83126F, "-.001"},      // nearest to -0.001
    {0x33D6BF95, " .0000001"},  // nearest to 1E-7
    {0x34210FB0, " 1.5E-07"},   // nearest to 1.5E-7
    {0x322BCC77, " 1E-08"},     // nearest to 1E-8: 9.99999993922529E-9
    {0xC2F6E979, "-123.456"},   // nearest to -123.456
    {0x42C80000, " 100"},
    {0xC7C35000, "-100000"},
    {0x49742400, " 1000000"},
    {0x4B18967F, " 9999999"},       // 10^7 - 1
    {0x4B189680, " 1E+07"},         // 10^7
    {0x4B3C614E, " 1.234568E+07"},  // 12345678
    {0x4B800000, " 1.677722E+07"},  // 2^24
    {0x4CBEBC1F, " 9.999999E+07"},  // 10^8 - 8
    {0xFF7FFFFF, "-3.402823E+38"},  // the largest finite, negated
    {0x7F7FFFFF, " 3.402823E+38"},
    {0x00000001, " 1.401298E-45"},  // 2^-149, the smallest subnormal
    {0x806CE3EE, "-9.999999E-39"},  // nearest to -1E-38, a subnormal
    {0x3F7FFFFF, " .9999999"},      // the largest value below 1
    {0x3F800001, " 1"},             // 1.00000012: the eighth digit is 1
    {0x3F8CCCCD, " 1.1"},           // 1.10000002
    {0x3E99999A, " .3"},            // .300000012
    {0x461C3FFF, " 9999.999"},      // 9999.99902
    {0x4640E6AE, " 12345.67"},      // 12345.6699: the eighth digit rounds up
    {0x47F1205A, " 123456.7"},
    {0x4996B438, " 1234567"},
    {0x4CBEBC20, " 1E+08"},
    {0x501502F9, " 1E+10"},
    {0x7E967699, " 1E+38"},         // 9.99999968E+37
    {0x3727C5AC, " .00001"},        // 9.99999975E-6
    {0x39017428, " 1.234567E-04"},  // seven digits reach e = -10
    {0x2EDBE6FF, " 1E-10"},         // nearest to 1E-10
    {0x00000002, " 2.802597E-45"},
    {0x7F800000, " 1.#INF"},
    {0xFF800000, "-1.#INF"},
    {0xFFC00000, "-1.#IND"},  // widens to 0xFFF8000000000000
    {0x7FC00000, " 1.#NAN"},
    {0xFFC00001, "-1.#NAN"},
};

TEST(FormatSingle, PrintsTheNumberText) {
  for (const PrintCase& c : PRINT_CASES) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(printed(c.bits), c.text);
  }
}

TEST(FormatSingle, RaisesOverflowForASignallingNaN) {
  try {
    formatSingle(std::bit_cast<float>(std::uint32_t{0x7F800001}));
    FAIL() << "no error raised";
  } catch (const RaisedRunTimeError& error) {
    EXPECT_EQ(error.code, OVERFLOW_ERROR);
  }
}

// Digits and power of ten, with no trailing zero digits: 1.5E-07 is 15 and -8.
struct Decimal {
  std::uint64_t digits = 0;
  int exponent = 0;
  friend bool operator==(const Decimal&, const Decimal&) = default;
};

Decimal withoutTrailingZeros(Decimal number) {
  while (number.digits != 0 && number.digits % 10 == 0) {
    number.digits /= 10;
    ++number.exponent;
  }
  return number;
}

// Reads the digits part of a printed number back.
Decimal decimalOfText(std::string_view text) {
  Decimal number;
  int placesAfterPoint = 0;
  bool afterPoint = false;
  std::size_t i = 1;  // after the sign character
  for (; i < text.size() && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      afterPoint = true;
      continue;
    }
    number.digits = number.digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    placesAfterPoint += afterPoint ? 1 : 0;
  }
  int written = 0;
  if (i < text.size()) {
    written = std::stoi(std::string(text.substr(i + 1)));
  }
  number.exponent = written - placesAfterPoint;
  return withoutTrailingZeros(number);
}

// What the printed digits must be, from the exact value v = m x 2^q: the
// first sixteen digits rounded half up, then the first eight of those with
// the eighth rounded half up into the seventh. (The printer gets its
// sixteen digits from a scaled 64-bit approximation plus a bias of almost
// half a unit of the sixteenth digit.)
Decimal expectedDecimal(std::uint32_t bits) {
  const std::uint32_t field = (bits >> 23) & 0xFF;
  const std::uint64_t m = field == 0 ? (bits & 0x7FFFFF) : ((bits & 0x7FFFFF) | 0x800000);
  const int q = (field == 0 ? 1 : static_cast<int>(field)) - 150;
  // floor(v x 10^(16 - k) + 1/2) = floor((2N + D) / 2D), where the
  // denominator D is a power of two times a power of ten, so the division
  // is a shift and divisions by ten.
  const auto roundedSixteen = [&](int k) {
    BigNatural numerator(m);
    numerator.shiftLeft(q > 0 ? q : 0);
    BigNatural denominator = BigNatural::powerOfTwo(q < 0 ? -q : 0);
    if (k <= 16) {
      numerator = numerator.times(BigNatural::powerOfTen(16 - k));
    } else {
      denominator = denominator.times(BigNatural::powerOfTen(k - 16));
    }
    BigNatural quotient = numerator.shiftLeft(1).add(denominator);
    quotient.shiftRight(1 + (q < 0 ? -q : 0));
    for (int i = 16; i < k; ++i) {
      quotient.divideSmall(10);
    }
    return quotient;
  };
  const BigNatural low = BigNatural::powerOfTen(15);
  const BigNatural high = BigNatural::powerOfTen(16);
  // Near log10(v) + 1 to start with, then step to the k that gives
  // sixteen digits.
  int k = (q + 24) * 30103 / 100000;
  BigNatural rounded = roundedSixteen(k);
  while (rounded >= high) {
    rounded = roundedSixteen(++k);
  }
  while (rounded < low) {
    rounded = roundedSixteen(--k);
  }
  const std::uint64_t sixteen = rounded.low64();
  const std::uint64_t seven = (sixteen / 100000000 + 5) / 10;
  return withoutTrailingZeros(Decimal{seven, k - 7});
}

// Values at the ends of every binade, inside it, and next to the powers of
// ten from 1E-45 to 1E+38, where the digits roll over.
std::vector<std::uint32_t> sampleValues() {
  std::vector<std::uint32_t> values;
  std::mt19937 random(4599);
  for (std::uint32_t field = 0; field < 255; ++field) {
    for (const std::uint32_t fraction : {0u, 1u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu}) {
      values.push_back(field << 23 | fraction);
    }
    for (int i = 0; i < 40; ++i) {
      values.push_back(field << 23 | (random() & 0x7FFFFF));
    }
  }
  for (int power = -45; power <= 38; ++power) {
    const ByteString text = bytesOf("1E" + std::to_string(power) + " ");
    const auto nearest = std::bit_cast<std::uint32_t>(roundToSingle(readNumber(text)));
    for (std::uint32_t step = 0; step <= 4; ++step) {
      values.push_back(nearest + step);
      values.push_back(nearest - step);
    }
  }
  std::erase_if(values, [](std::uint32_t bits) { return bits == 0 || bits >= 0x7F800000; });
  return values;
}

TEST(FormatSingle, PrintsTheExactValueRoundedToSevenDigits) {
  for (const std::uint32_t bits : sampleValues()) {
    SCOPED_TRACE(bits);
    const std::string text = printed(bits);
    ASSERT_GE(text.size(), 2u);
    ASSERT_LE(text.size(), 13u);
    EXPECT_EQ(text[0], ' ');
    EXPECT_EQ(decimalOfText(text), expectedDecimal(bits)) << text;
    std::string negated = text;
    negated[0] = '-';
    EXPECT_EQ(printed(bits | 0x80000000), negated);
  }
}

// A printed pen of at most seven significant digits reads back as the
// same binary32 value, when handed over the way the pen scanner hands its
// text over: the item, blank included.
TEST(FormatSingle, PrintedShortValuesReadBack) {
  constexpr std::uint32_t values[] = {
      0x3F800000, 0xC0200000, 0x3E800000, 0xBDCCCCCD, 0xBA83126F, 0x33D6BF95,
      0x34210FB0, 0x322BCC77, 0xC2F6E979, 0xC7C35000, 0x4B18967F, 0x4B189680,
      0x00000001, 0x806CE3EE, 0x3727C5AC, 0x39017428,
  };
  for (const std::uint32_t bits : values) {
    SCOPED_TRACE(bits);
    ByteString item = formatSingle(std::bit_cast<float>(bits));
    item.push_back(' ');
    EXPECT_EQ(std::bit_cast<std::uint32_t>(roundToSingle(readNumber(item))), bits);
  }
}

}  // namespace
}  // namespace mgvl
