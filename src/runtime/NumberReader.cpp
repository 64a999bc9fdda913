#include "runtime/NumberReader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "runtime/PowersOfTen.hpp"
#include "runtime/RunTimeError.hpp"

namespace mgvl {

static_assert(std::numeric_limits<double>::is_iec559, "results are handed out as binary64 bits");
static_assert(std::numeric_limits<float>::is_iec559, "pens are handed out as binary32 bits");

namespace {

constexpr std::uint64_t BINARY64_SIGN = std::uint64_t{1} << 63;
constexpr std::uint64_t BINARY64_EXPONENT_FIELD = 0x7FF0000000000000;
constexpr std::uint64_t BINARY64_QUIET_BIT = std::uint64_t{1} << 51;
constexpr std::uint32_t BINARY32_MAGNITUDE = 0x7FFFFFFF;
constexpr std::uint32_t BINARY32_INFINITY = 0x7F800000;

// A number written after "&" without any digit has this value.
constexpr std::int32_t VALUE_WITHOUT_DIGITS = 4599;

// A whole decimal number is only ever asked whether it fits 32 bits, so
// its magnitude may stop growing once it is past them.
constexpr std::uint64_t WHOLE_MAGNITUDE_LIMIT = std::uint64_t{1} << 32;

// The byte a cursor gives past the end of its window.
constexpr int END_OF_TEXT = -1;

bool isLeadingBlank(Byte byte) { return byte == ' ' || byte == '\t' || byte == '\n'; }

// Inside a decimal number a carriage return is passed over as well.
bool isPassedOver(int byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

int upperCase(int byte) { return (byte >= 'a' && byte <= 'z') ? byte - 'a' + 'A' : byte; }

// The value of a digit in the given base (at most 16), or -1.
int digitValue(int byte, int base) {
  const int upper = upperCase(byte);
  int value = -1;
  if (upper >= '0' && upper <= '9') {
    value = upper - '0';
  } else if (upper >= 'A' && upper <= 'F') {
    value = upper - 'A' + 10;
  }
  return value < base ? value : -1;
}

// Reads one window of the text, byte by byte; never beyond the window.
class ScanCursor {
 public:
  enum class Blanks { Significant, PassedOver };

  ScanCursor(ByteView window, Blanks blanks) : window_(window), blanks_(blanks) {}

  int peek() {
    if (blanks_ == Blanks::PassedOver) {
      while (next_ < window_.size() && isPassedOver(window_[next_])) {
        ++next_;
      }
    }
    return next_ < window_.size() ? window_[next_] : END_OF_TEXT;
  }

  void advance() {
    if (next_ < window_.size()) {
      ++next_;
    }
  }

  // Where the next byte stands in the window.
  std::size_t position() const { return next_; }

  // Takes the next byte if it is the given one.
  bool take(int byte) {
    if (peek() != byte) {
      return false;
    }
    advance();
    return true;
  }

 private:
  ByteView window_;
  Blanks blanks_;
  std::size_t next_ = 0;
};

ByteView scanWindow(ByteView text, std::size_t start) {
  const std::size_t first = std::min(start, text.size());
  return text.subspan(first, std::min(MAX_SCAN_LENGTH, text.size() - first));
}

std::size_t firstSignificantByte(ByteView text) {
  std::size_t position = 0;
  while (position < text.size() && isLeadingBlank(text[position])) {
    ++position;
  }
  return position;
}

// What either kind of number hands to the type-mark rules and the result.
struct NumberReading {
  std::uint64_t bits = 0;   // the binary64 result
  bool overflowed = false;  // reported only after the type mark is checked
  int typeMark = END_OF_TEXT;
  std::size_t typeMarkPosition = 0;  // in the window
  WholeNumberFindings findings;
};

bool fitsSigned(bool negative, std::uint64_t magnitude, int bits) {
  const std::uint64_t positiveLimit = (std::uint64_t{1} << (bits - 1)) - 1;
  return magnitude <= positiveLimit + (negative ? 1 : 0);
}

std::uint64_t binary64BitsOfInteger(std::int64_t value) {
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  // Exact: the magnitude has at most 32 significant bits.
  const std::uint64_t bits = toBinary64Bits(ExtendedReal::fromUnsigned(magnitude));
  return value < 0 ? bits | BINARY64_SIGN : bits;
}

// ---------------------------------------------------------------------------
// A decimal number

// An optional sign: "-" makes the number negative, "+" is taken too.
bool takeSign(ScanCursor& cursor) {
  if (cursor.take('-')) return true;
  cursor.take('+');
  return false;
}

void scanSign(ScanCursor& cursor, NumberScan& scan) { scan.negative = takeSign(cursor); }

void takeDigit(NumberScan& scan, int digit) {
  scan.digitSeen = true;
  if (!scan.decimalPointSeen) {
    scan.wholeMagnitude =
        std::min(scan.wholeMagnitude * 10 + static_cast<unsigned>(digit), WHOLE_MAGNITUDE_LIMIT);
  }
  if (scan.mantissaDigits == 0 && digit == 0) {
    // A leading zero is no significant digit; after the point it still
    // moves the point one place.
    if (scan.decimalPointSeen) {
      --scan.positionCounter;
    }
    return;
  }
  if (!scan.decimalPointSeen) {
    ++scan.positionCounter;
  }
  if (scan.mantissaDigits < MANTISSA_DIGITS) {
    scan.mantissa = scan.mantissa * 10 + static_cast<unsigned>(digit);
    ++scan.mantissaDigits;
  }
}

void padMantissa(NumberScan& scan) {
  if (scan.mantissa == 0) {
    return;
  }
  for (; scan.mantissaDigits < MANTISSA_DIGITS; ++scan.mantissaDigits) {
    scan.mantissa *= 10;
  }
}

void scanDigits(ScanCursor& cursor, NumberScan& scan) {
  for (;;) {
    const int byte = cursor.peek();
    const int digit = digitValue(byte, 10);
    if (digit >= 0) {
      takeDigit(scan, digit);
      cursor.advance();
    } else if (byte == '.' && !scan.decimalPointSeen) {
      scan.decimalPointSeen = true;
      cursor.advance();
    } else {
      // A second point ends the digits too; it is taken along only when no
      // digit came before it.
      if (byte == '.' && !scan.digitSeen) {
        cursor.advance();
      }
      break;
    }
  }
  padMantissa(scan);
}

void scanExponent(ScanCursor& cursor, NumberScan& scan) {
  const int letter = upperCase(cursor.peek());
  if (letter != 'E' && letter != 'D') {
    return;
  }
  cursor.advance();
  scan.exponentLetterSeen = true;
  const bool negative = takeSign(cursor);
  int magnitude = 0;
  for (int digit = digitValue(cursor.peek(), 10); digit >= 0;
       digit = digitValue(cursor.peek(), 10)) {
    magnitude = std::min(magnitude * 10 + digit, EXPONENT_CEILING);
    cursor.advance();
  }
  scan.exponent = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
}

void scaleDecimal(const NumberScan& scan, NumberReading& reading) {
  if (scan.mantissa == 0) {
    reading.bits = 0;  // +0, whatever the sign and the exponent
    return;
  }
  const int scale = std::clamp(scan.exponent + scan.positionCounter, SCALE_MIN, SCALE_MAX);
  const ExtendedReal value = scaleByPowerOfTen(ExtendedReal::fromUnsigned(scan.mantissa), scale);
  if (compareValues(value, DOUBLE_OVERFLOW_THRESHOLD) >= 0) {
    reading.overflowed = true;
    return;
  }
  // The magnitude is rounded first and the sign set afterwards, so a
  // negative number too small for binary64 reads as -0.
  const std::uint64_t magnitudeBits = toBinary64Bits(value);
  reading.bits = scan.negative ? magnitudeBits | BINARY64_SIGN : magnitudeBits;
}

WholeNumberFindings decimalFindings(const NumberScan& scan) {
  WholeNumberFindings findings;
  findings.wholeNumber = scan.digitSeen && !scan.decimalPointSeen && !scan.exponentLetterSeen;
  findings.fits32 = findings.wholeNumber && fitsSigned(scan.negative, scan.wholeMagnitude, 32);
  findings.fits16 = findings.wholeNumber && fitsSigned(scan.negative, scan.wholeMagnitude, 16);
  return findings;
}

NumberReading readDecimalNumber(ByteView window) {
  ScanCursor cursor(window, ScanCursor::Blanks::PassedOver);
  NumberScan scan;
  scanSign(cursor, scan);
  scanDigits(cursor, scan);
  scanExponent(cursor, scan);
  NumberReading reading;
  scaleDecimal(scan, reading);
  reading.findings = decimalFindings(scan);
  reading.typeMark = cursor.peek();  // the first byte after it, blanks passed over
  reading.typeMarkPosition = cursor.position();
  return reading;
}

// ---------------------------------------------------------------------------
// A number in base 16 or 8, written after "&"

struct PrefixedScan {
  int base = 8;
  bool negative = false;
  // Digits beyond 32 bits are not refused: the magnitude is kept modulo
  // 2^32, as an unsigned 32-bit accumulator keeps it, so &H100000010 reads
  // as &H10. Nothing about such a number is an error.
  std::uint32_t magnitude = 0;
  bool digitSeen = false;
};

int scanBase(ScanCursor& cursor) {
  const int letter = upperCase(cursor.peek());
  if (letter == 'H') {
    cursor.advance();
    return 16;
  }
  if (letter == 'O') {
    cursor.advance();
  }
  // Any other byte also means base 8, and stays for the digits.
  return 8;
}

void scanPrefixedDigits(ScanCursor& cursor, PrefixedScan& scan) {
  for (int digit = digitValue(cursor.peek(), scan.base); digit >= 0;
       digit = digitValue(cursor.peek(), scan.base)) {
    scan.magnitude =
        scan.magnitude * static_cast<std::uint32_t>(scan.base) + static_cast<std::uint32_t>(digit);
    scan.digitSeen = true;
    cursor.advance();
  }
}

// The value and findings of the digits read; the type mark decides whether
// a whole number in 0..65535 stands for a 16-bit two's complement pattern.
void prefixedValue(const PrefixedScan& scan, NumberReading& reading) {
  if (!scan.digitSeen) {
    reading.bits = binary64BitsOfInteger(VALUE_WITHOUT_DIGITS);
    return;
  }
  const std::int64_t signedValue =
      scan.negative ? -static_cast<std::int64_t>(scan.magnitude) : scan.magnitude;
  const bool wholeNumber = signedValue >= std::numeric_limits<std::int32_t>::min() &&
                           signedValue <= std::numeric_limits<std::int32_t>::max();
  // The 32-bit two's complement pattern: &HFFFFFFFF reads as -1, though it
  // is no whole number.
  std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(signedValue));
  if (wholeNumber && reading.typeMark != '&' && value >= 0 && value <= 0xFFFF) {
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  }
  reading.findings.wholeNumber = wholeNumber;
  reading.findings.fits32 = wholeNumber;
  reading.findings.fits16 = wholeNumber && value >= std::numeric_limits<std::int16_t>::min() &&
                            value <= std::numeric_limits<std::int16_t>::max();
  reading.bits = binary64BitsOfInteger(value);
}

NumberReading readPrefixedNumber(ByteView window) {
  ScanCursor cursor(window, ScanCursor::Blanks::Significant);
  PrefixedScan scan;
  scan.base = scanBase(cursor);
  scan.negative = takeSign(cursor);
  scanPrefixedDigits(cursor, scan);
  NumberReading reading;
  reading.typeMark = cursor.peek();  // directly after the last digit
  reading.typeMarkPosition = cursor.position();
  prefixedValue(scan, reading);
  return reading;
}

// ---------------------------------------------------------------------------
// The type mark

// The bytes that mark a number's type after it: the number ends there with
// the mark, and whatever follows is passed over.
constexpr std::array<int, 4> TYPE_MARKS = {'!', '#', '%', '&'};

// "%" asks for a whole number of 16 bits, "&" for one of 32 bits. "!" and
// "#" ask for nothing, and like any other byte they end the text.
struct TypeMarkRule {
  Byte mark;
  bool WholeNumberFindings::*requirement;
};

constexpr std::array<TypeMarkRule, 2> TYPE_MARK_RULES = {{
    {'%', &WholeNumberFindings::fits16},
    {'&', &WholeNumberFindings::fits32},
}};

void checkTypeMark(int mark, const WholeNumberFindings& findings,
                   const CallSite& site) {
  for (const TypeMarkRule& rule : TYPE_MARK_RULES) {
    if (mark == rule.mark && !(findings.*rule.requirement)) {
      raiseRunTimeError(TYPE_MISMATCH, addressOf(site));
    }
  }
}

}  // namespace

ExtendedReal scaleByPowerOfTen(ExtendedReal x, int s) {
  const int magnitude = std::abs(s);
  if (magnitude > LARGEST_TABLE_SCALE) {
    throw std::out_of_range("scale beyond the tables of powers of ten");
  }
  const PowerDirection direction = s > 0 ? PowerDirection::Up : PowerDirection::Down;
  for (int group = 0; group < POWER_GROUPS; ++group) {
    const int digit = (magnitude >> (3 * group)) & 7;
    if (digit != 0) {
      x = multiply(x, powerOfTenEntry(direction, group, digit));
    }
  }
  return x;
}

namespace {

// The number of the text, read from the window that starts at the given
// place: after the blanks before it, and after the "&" of a number in base
// 16 or 8.
struct TextReading {
  NumberReading reading;
  std::size_t windowStart = 0;
};

TextReading readText(ByteView text) {
  const std::size_t start = firstSignificantByte(text);
  const bool prefixed = start < text.size() && text[start] == '&';
  if (prefixed) return TextReading{readPrefixedNumber(scanWindow(text, start + 1)), start + 1};
  return TextReading{readDecimalNumber(scanWindow(text, start)), start};
}

}  // namespace

std::size_t numberLength(ByteView text) {
  const TextReading read = readText(text);
  const bool marked = std::ranges::find(TYPE_MARKS, read.reading.typeMark) != TYPE_MARKS.end();
  return std::min(text.size(), read.windowStart + read.reading.typeMarkPosition + (marked ? 1 : 0));
}

double readNumber(ByteView text, CallSite site) {
  const NumberReading reading = readText(text).reading;
  // A wrong type mark is found before an overflow is reported.
  checkTypeMark(reading.typeMark, reading.findings, site);
  if (reading.overflowed) {
    raiseRunTimeError(OVERFLOW_ERROR, addressOf(site));
  }
  return std::bit_cast<double>(reading.bits);
}

float roundToSingle(double value, CallSite site) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool isNaN = (bits & BINARY64_EXPONENT_FIELD) == BINARY64_EXPONENT_FIELD &&
                     (bits & ~(BINARY64_SIGN | BINARY64_EXPONENT_FIELD)) != 0;
  if (isNaN && (bits & BINARY64_QUIET_BIT) == 0) {
    // A signalling NaN is an invalid operand.
    raiseRunTimeError(OVERFLOW_ERROR, addressOf(site));
  }
  // Widening is exact, so this is the one rounding. A magnitude of
  // 2^128 - 2^103 or more, the midpoint above the largest finite binary32
  // value, rounds to the infinity: that is the overflow.
  const std::uint32_t single = toBinary32Bits(ExtendedReal::fromBinary64Bits(bits));
  if (!isNaN && (single & BINARY32_MAGNITUDE) == BINARY32_INFINITY) {
    raiseRunTimeError(OVERFLOW_ERROR, addressOf(site));
  }
  return std::bit_cast<float>(single);
}

}  // namespace mgvl
