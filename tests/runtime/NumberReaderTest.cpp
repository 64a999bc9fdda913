#include "runtime/NumberReader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/PowersOfTen.hpp"
#include "runtime/RunTimeError.hpp"

namespace mgvl {
namespace {

// The pen list scanner hands a pen's text over with one blank after it.
ByteString penText(std::string_view text) {
  ByteString bytes = bytesOf(text);
  bytes.push_back(' ');
  return bytes;
}

std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// The code of the run-time error that reading (and then narrowing) raises,
// or 0.
template <typename Operation>
RunTimeErrorCode errorOf(Operation operation) {
  try {
    operation();
  } catch (const RaisedRunTimeError& error) {
    return error.code;
  }
  return 0;
}

struct ReadCase {
  std::string_view text;
  std::uint64_t binary64;
  std::uint32_t binary32;
};

// Results as bit patterns, so that +0 and -0 and one unit in the last
// place are told apart.
constexpr ReadCase READ_CASES[] = {
    {"12.5", 0x4029000000000000, 0x41480000},
    {"abc", 0, 0},
    {"", 0, 0},
    {"-", 0, 0},
    {"-0", 0, 0},
    {"0E99999", 0, 0},
    {"-1E-400", 0x8000000000000000, 0x80000000},
    {".25", 0x3FD0000000000000, 0x3E800000},
    {"5.", 0x4014000000000000, 0x40A00000},
    {"1.5.3", 0x3FF8000000000000, 0x3FC00000},
    {"1,5", 0x3FF0000000000000, 0x3F800000},
    {"1E", 0x3FF0000000000000, 0x3F800000},
    {"1E+", 0x3FF0000000000000, 0x3F800000},
    {"1d2", 0x4059000000000000, 0x42C80000},
    {"2e-3", 0x3F60624DD2F1A9FC, 0x3B03126F},
    {"-12.5e-3", 0xBF8999999999999A, 0xBC4CCCCD},
    {"+7", 0x401C000000000000, 0x40E00000},
    {"3.4028235E38", 0x47EFFFFFE54DAFF8, 0x7F7FFFFF},
    {"7E-46", 0x368FF868BF4D956A, 0},
    {"7.1E-46", 0x369036AA2680F22C, 0x00000001},
    // 1 + 2^-24 exactly: a tie in binary32, rounded to even.
    {"1.0000000596046448", 0x3FF0000010000000, 0x3F800000},
    // Up to the 18th digit 1.00000000000000011, below the midpoint
    // 1 + 2^-53; the digits after it are dropped, not rounded in.
    {"1.00000000000000011999", 0x3FF0000000000000, 0x3F800000},
    {"1.00000000000000000999", 0x3FF0000000000000, 0x3F800000},
    // Blanks, tabs, line feeds and returns are passed over inside a number.
    {"1\t2", 0x4028000000000000, 0x41400000},
    {"1 2 . 5", 0x4029000000000000, 0x41480000},
    {"- 1", 0xBFF0000000000000, 0xBF800000},
    {"1 E\r\n2", 0x4059000000000000, 0x42C80000},
    {" \t\n12", 0x4028000000000000, 0x41400000},
    {"12 %", 0x4028000000000000, 0x41400000},
    // A second point is taken along only before any digit: here it stays,
    // and the "%" after it is no type mark.
    {"0..%", 0, 0},
    {"12%", 0x4028000000000000, 0x41400000},
    {"-32768%", 0xC0E0000000000000, 0xC7000000},
    {"-0%", 0, 0},
    {"-2147483648&", 0xC1E0000000000000, 0xCF000000},
    {"1.5#", 0x3FF8000000000000, 0x3FC00000},
    {"1.5!", 0x3FF8000000000000, 0x3FC00000},
};

TEST(ReadNumber, ReadsDecimalNumbers) {
  for (const ReadCase& c : READ_CASES) {
    SCOPED_TRACE(std::string(c.text));
    const double value = readNumber(penText(c.text));
    EXPECT_EQ(bitsOf(value), c.binary64);
    EXPECT_EQ(bitsOf(roundToSingle(value)), c.binary32);
  }
}

constexpr ReadCase PREFIXED_CASES[] = {
    {"&H1F", 0x403F000000000000, 0x41F80000},
    {"&h1f", 0x403F000000000000, 0x41F80000},
    {"&HfF&", 0x406FE00000000000, 0x437F0000},
    {"&O17", 0x402E000000000000, 0x41700000},
    {"&o17", 0x402E000000000000, 0x41700000},
    {"&17", 0x402E000000000000, 0x41700000},
    {"&O177777", 0xBFF0000000000000, 0xBF800000},
    // A whole number in 0..65535 stands for 16 bits, unless marked "&".
    {"&HFFFF", 0xBFF0000000000000, 0xBF800000},
    {"&HFFFF%", 0xBFF0000000000000, 0xBF800000},
    {"&HFFFF&", 0x40EFFFE000000000, 0x477FFF00},
    {"&H8000", 0xC0E0000000000000, 0xC7000000},
    {"&H10000", 0x40F0000000000000, 0x47800000},
    {"&H-10", 0xC030000000000000, 0xC1800000},
    {"&H+10", 0x4030000000000000, 0x41800000},
    {"&H-FFFF", 0xC0EFFFE000000000, 0xC77FFF00},
    {"&H-0", 0, 0},
    // Not whole numbers, but still the 32-bit pattern.
    {"&HFFFFFFFF", 0xBFF0000000000000, 0xBF800000},
    {"&H80000000", 0xC1E0000000000000, 0xCF000000},
    {"&H-80000000&", 0xC1E0000000000000, 0xCF000000},
    {"&H7FFFFFFF&", 0x41DFFFFFFFC00000, 0x4F000000},
    // Digits beyond 32 bits: the magnitude is kept modulo 2^32.
    {"&H100000010", 0x4030000000000000, 0x41800000},
    // No digits: 4599.
    {"&H", 0x40B1F70000000000, 0x458FB800},
    {"&", 0x40B1F70000000000, 0x458FB800},
    {"&H-", 0x40B1F70000000000, 0x458FB800},
    {"&B101", 0x40B1F70000000000, 0x458FB800},
    {"&O8", 0x40B1F70000000000, 0x458FB800},
    // Nothing is passed over after the "&", and a blank ends the number.
    {"&H 10", 0x40B1F70000000000, 0x458FB800},
    {"&H10 %", 0x4030000000000000, 0x41800000},
    {" \t\n&H10", 0x4030000000000000, 0x41800000},
};

TEST(ReadNumber, ReadsNumbersAfterTheAmpersand) {
  for (const ReadCase& c : PREFIXED_CASES) {
    SCOPED_TRACE(std::string(c.text));
    const double value = readNumber(penText(c.text));
    EXPECT_EQ(bitsOf(value), c.binary64);
    EXPECT_EQ(bitsOf(roundToSingle(value)), c.binary32);
  }
}

struct ErrorCase {
  std::string_view text;
  RunTimeErrorCode code;
};

constexpr ErrorCase READ_ERRORS[] = {
    {"1E309", OVERFLOW_ERROR},
    {"1E99999", OVERFLOW_ERROR},
    {"-1E309", OVERFLOW_ERROR},
    {"1.5%", TYPE_MISMATCH},
    {"40000%", TYPE_MISMATCH},
    {"32768%", TYPE_MISMATCH},
    {"-32769%", TYPE_MISMATCH},
    {"2147483648&", TYPE_MISMATCH},
    {"99999999999999999999999%", TYPE_MISMATCH},
    {"1E2%", TYPE_MISMATCH},
    {"1.5&", TYPE_MISMATCH},
    {"1.5 %", TYPE_MISMATCH},
    // The type mark is decided before the overflow is reported.
    {"1E400%", TYPE_MISMATCH},
    {"1E400&", TYPE_MISMATCH},
    // A second point before any digit is taken along, so "%" follows it.
    {"..%", TYPE_MISMATCH},
    // A return is not passed over before the number, so the "&" is no
    // prefix but a type mark after no number at all.
    {"\r&H10", TYPE_MISMATCH},
    {"&H%", TYPE_MISMATCH},
    {"&&", TYPE_MISMATCH},
    {"&H10000%", TYPE_MISMATCH},
    {"&HFFFFFFFF&", TYPE_MISMATCH},
    {"&H80000000&", TYPE_MISMATCH},
};

TEST(ReadNumber, RaisesOverflowAndTypeMismatch) {
  for (const ErrorCase& c : READ_ERRORS) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(errorOf([&] { readNumber(penText(c.text)); }), c.code);
  }
}

TEST(ReadNumber, ReportsTheAddressOfItsCaller) {
  const auto site = CallSite::current();
  try {
    readNumber(penText("1E999"), site);
    FAIL() << "no error raised";
  } catch (const RaisedRunTimeError& error) {
    EXPECT_EQ(error.address, addressOf(site));
  }
}

// A prefix of the text, cut off inside a number, never makes the reader
// look past its end.
TEST(ReadNumber, ReadsTextsCutAnywhere) {
  const ByteString text = bytesOf(" -12.5E+3%");
  for (std::size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    const ByteView cut = ByteView(text).first(length);
    (void)errorOf([&] { readNumber(cut); });
  }
  EXPECT_EQ(bitsOf(readNumber(ByteView(text).first(6))), bitsOf(-12.5));
}

std::string repeated(char byte, std::size_t count) { return std::string(count, byte); }

struct LengthCase {
  std::string text;
  std::uint64_t binary64;  // when no error is expected
  RunTimeErrorCode code;
};

// At most 255 bytes take part, counted from the first byte that is not a
// blank, tab or line feed, or for "&" numbers from the byte after the "&".
TEST(ReadNumber, LooksAtMost255Bytes) {
  const LengthCase cases[] = {
      // "%" as the 255th byte after the leading blanks is a type mark ...
      {repeated(' ', 300) + "1.5" + repeated(' ', 251) + "%", 0, TYPE_MISMATCH},
      // ... as the 256th it is beyond the end.
      {"1.5" + repeated(' ', 252) + "%", 0x3FF8000000000000, 0},
      // A return is not skipped before the number, so it is counted.
      {"\r1.5" + repeated(' ', 251) + "%", 0x3FF8000000000000, 0},
      {"\t\n1.5" + repeated(' ', 251) + "%", 0, TYPE_MISMATCH},
      // 'H', 253 zeros and '1' are 255 bytes; the 'F' is beyond.
      {"&H" + repeated('0', 253) + "1F", 0x3FF0000000000000, 0},
      {" &H" + repeated('0', 252) + "1F", 0x403F000000000000, 0},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.text.size());
    double value = 0;
    EXPECT_EQ(errorOf([&] { value = readNumber(penText(c.text)); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(bitsOf(value), c.binary64);
    }
  }
  // 255 digits read as 1E254; a 256th digit would make it 1E255.
  const double longest = readNumber(penText("1" + repeated('0', 255)));
  EXPECT_EQ(bitsOf(longest), bitsOf(readNumber(penText("1E254"))));
}

// How much of a text the reader takes: what is left is no part of the
// number, which tells a pen word from a file name the shell handed over.
TEST(NumberLength, CountsTheNumberAndItsTypeMark) {
  const struct {
    std::string text;
    std::size_t length;
  } cases[] = {
      {"2", 1},          {"2.5", 3},     {"2.txt", 2},    {"1,5", 1},
      {"1.2.3", 3},      {"3.bin", 2},   {"12%", 3},      {"12%x", 3},
      {"12!", 3},        {"12#5", 3},    {"'1234&'", 0},  {"1234&", 5},
      {"&H1F", 4},       {"&H1Fz", 4},   {"&o17&", 5},    {"  7", 3},
      {"abc", 0},        {"", 0},        {"-3", 2},       {"1E-7x", 4},
      {"1.5 %", 5},      {"&H1F %", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberLength(bytesOf(c.text)), c.length) << c.text;
  }
  // Bytes beyond the 255 the reader looks at are left over.
  EXPECT_EQ(numberLength(bytesOf(repeated('1', 300))), 255u);
  EXPECT_EQ(numberLength(bytesOf(" " + repeated('1', 300))), 256u);
}

TEST(ReadNumber, HoldsTheExponentAt32767) {
  // 99999 does not wrap around in 16 bits (it would become a large
  // positive exponent after the "-"): it is held at 32767.
  EXPECT_EQ(bitsOf(readNumber(penText("1E-99999"))), 0u);
  EXPECT_EQ(bitsOf(readNumber(penText("-1E-99999"))), 0x8000000000000000u);
  EXPECT_EQ(bitsOf(readNumber(penText("1E-65537"))), 0u);
  // Exponent and position counter are added exactly before the limits.
  const std::string manyDigits = "1" + repeated('0', 200);
  EXPECT_EQ(bitsOf(readNumber(penText(manyDigits + "E-200"))), bitsOf(1.0));
  EXPECT_EQ(bitsOf(readNumber(penText("." + repeated('0', 199) + "1E200"))), bitsOf(1.0));
}

TEST(ScaleByPowerOfTen, MultipliesByOneEntryPerOctalDigit) {
  const ExtendedReal x = ExtendedReal::fromUnsigned(123456789012345678);
  EXPECT_EQ(scaleByPowerOfTen(x, 0), x);
  const auto up = [](int group, int digit) {
    return powerOfTenEntry(PowerDirection::Up, group, digit);
  };
  const auto down = [](int group, int digit) {
    return powerOfTenEntry(PowerDirection::Down, group, digit);
  };
  // 346 = octal 532: 10^-2, then 10^-24, then 10^-320, in this order.
  EXPECT_EQ(scaleByPowerOfTen(x, -346),
            multiply(multiply(multiply(x, down(0, 2)), down(1, 3)), down(2, 5)));
  // 314 = octal 472.
  EXPECT_EQ(scaleByPowerOfTen(x, 314),
            multiply(multiply(multiply(x, up(0, 2)), up(1, 7)), up(2, 4)));
  EXPECT_EQ(scaleByPowerOfTen(x, 64), multiply(x, up(2, 1)));
  EXPECT_EQ(scaleByPowerOfTen(x, 383),
            multiply(multiply(multiply(x, up(0, 7)), up(1, 7)), up(2, 5)));
  EXPECT_THROW(scaleByPowerOfTen(x, 384), std::out_of_range);
  EXPECT_THROW(scaleByPowerOfTen(x, -511), std::out_of_range);
}

struct NarrowingCase {
  std::uint64_t binary64;
  std::uint32_t binary32;
};

TEST(RoundToSingle, RoundsToNearestEvenWithGradualUnderflow) {
  constexpr NarrowingCase cases[] = {
      {0x3FF0000010000000, 0x3F800000},  // 1 + 2^-24: tie, down to even
      {0x3FF0000030000000, 0x3F800002},  // 1 + 3 x 2^-24: tie, up to even
      {0x3FF0000010000001, 0x3F800001},  // just above the tie
      {0x47EFFFFFEFFFFFFF, 0x7F7FFFFF},  // just below 2^128 - 2^103
      {0xC7EFFFFFE0000000, 0xFF7FFFFF},  // the largest finite, negated
      {0x380FFFFFE0000000, 0x00800000},  // 2^-126 - 2^-150: tie, up to the smallest normal
      {0x36A0000000000000, 0x00000001},  // 2^-149
      {0x3690000000000000, 0x00000000},  // 2^-150: tie, down to even zero
      {0x3690000000000001, 0x00000001},  // just above 2^-150
      {0x36A8000000000000, 0x00000002},  // 3 x 2^-150: tie, up to even
      {0xB690000000000000, 0x80000000},  // -2^-150 keeps its sign
      {0x0000000000000001, 0x00000000},  // a binary64 subnormal
      {0x8000000000000000, 0x80000000},
      {0x7FF8000000000000, 0x7FC00000},  // a quiet NaN stays a NaN
  };
  for (const NarrowingCase& c : cases) {
    SCOPED_TRACE(c.binary64);
    EXPECT_EQ(bitsOf(roundToSingle(std::bit_cast<double>(c.binary64))), c.binary32);
  }
}

TEST(RoundToSingle, OverflowsFromTheMidpointAboveTheLargestFinite) {
  constexpr std::uint64_t overflowing[] = {
      0x47EFFFFFF0000000,  // 2^128 - 2^103
      0xC7EFFFFFF0000000,
      0x47F0000000000000,  // 2^128
      0x7FF0000000000000,  // infinity
      0x7FF0000000000001,  // a signalling NaN: an invalid operand
  };
  for (const std::uint64_t bits : overflowing) {
    SCOPED_TRACE(bits);
    EXPECT_EQ(errorOf([&] { roundToSingle(std::bit_cast<double>(bits)); }), OVERFLOW_ERROR);
  }
  EXPECT_EQ(errorOf([] { roundToSingle(readNumber(penText("1E39"))); }), OVERFLOW_ERROR);
  EXPECT_EQ(errorOf([] { roundToSingle(readNumber(penText("3.4028236E38"))); }), OVERFLOW_ERROR);
}

#if defined(__x86_64__)
// The host's own narrowing, for comparison only.
TEST(RoundToSingle, AgreesWithTheHostOnRandomValues) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> exponent(1023 - 160, 1023 + 126);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits =
        (random() & 0x800FFFFFFFFFFFFF) | (static_cast<std::uint64_t>(exponent(random)) << 52);
    const double value = std::bit_cast<double>(bits);
    EXPECT_EQ(bitsOf(roundToSingle(value)), bitsOf(static_cast<float>(value))) << std::hex << bits;
  }
}
#else
TEST(RoundToSingle, AgreesWithTheHostOnRandomValues) { GTEST_SKIP() << "x86-64 only"; }
#endif

}  // namespace
}  // namespace mgvl
