/*
 * Builds one constant byte table of run-time message texts and finds a text in it by key. The
 * records are written as a readable list, and constant evaluation turns that list into packed
 * bytes, so nothing is assembled while the program runs. A lookup walks those bytes from the
 * front, stepping from record to record by the 0 byte that ends each text. Builder and lookup must
 * therefore agree on the layout: a change to one needs the same change in the other.
 */
#include "runtime/MessageTable.hpp"

#include <array>
#include <string_view>

namespace mgvl {

namespace {

struct MessageRecord {
  RunTimeErrorCode key;
  // Must hold no 0 byte: the lookup would take it for the end of the text and read the rest as the
  // next key.
  std::string_view text;
};

// The number fills the low byte of the key and the group the high byte, so equal numbers in
// different groups stay distinct: error(7) and startup(2) can both say "Out of memory".
constexpr RunTimeErrorCode error(std::uint8_t number) { return GROUP_ERROR | number; }
constexpr RunTimeErrorCode phrase(std::uint8_t number) { return GROUP_PHRASE | number; }
constexpr RunTimeErrorCode internal(std::uint8_t number) { return GROUP_INTERNAL | number; }
constexpr RunTimeErrorCode startup(std::uint8_t number) { return GROUP_STARTUP | number; }
constexpr RunTimeErrorCode fatal(std::uint8_t number) { return GROUP_FATAL | number; }

// The order is free as long as keys are unique; of two records with the same key the lookup would
// find only the first.
constexpr MessageRecord RECORDS[] = {
    {error(2), "Syntax error"},
    {error(3), "RETURN without GOSUB"},
    {error(4), "Out of DATA"},
    {error(5), "Illegal function call"},
    {error(6), "Overflow"},
    {error(7), "Out of memory"},
    {error(9), "Subscript out of range"},
    {error(10), "Duplicate definition"},
    {error(11), "Division by zero"},
    {error(13), "Type mismatch"},
    {error(14), "Out of string space"},
    {error(16), "String formula too complex"},
    {error(19), "No RESUME"},
    {error(20), "RESUME without error"},
    {error(24), "Device timeout"},
    {error(25), "Device fault"},
    {error(27), "Out of paper"},
    {error(39), "CASE ELSE expected"},
    {error(40), "Variable required"},
    {error(50), "FIELD overflow"},
    {error(51), "Internal error"},
    {error(52), "Bad file name or number"},
    {error(53), "File not found"},
    {error(54), "Bad file mode"},
    {error(55), "File already open"},
    {error(56), "FIELD statement active"},
    {error(57), "Device I/O error"},
    {error(58), "File already exists"},
    {error(59), "Bad record length"},
    {error(61), "Disk full"},
    {error(62), "Input past end of file"},
    {error(63), "Bad record number"},
    {error(64), "Bad file name"},
    {error(67), "Too many files"},
    {error(68), "Device unavailable"},
    {error(69), "Communication-buffer overflow"},
    {error(70), "Permission denied"},
    {error(71), "Disk not ready"},
    {error(72), "Disk-media error"},
    {error(73), "Advanced feature unavailable"},
    {error(74), "Rename across disks"},
    {error(75), "Path/File access error"},
    {error(76), "Path not found"},
    {error(255), "Unprintable error"},

    {phrase(0), "Redo from start"},
    {phrase(1), "Bytes free\r"},
    {phrase(6), "Random-number seed (-32768 to 32767)"},
    {phrase(7), "Hit any key to return to system"},
    {phrase(8), " in "},
    {phrase(9), " of "},
    {phrase(10), "line "},
    {phrase(11), "module "},
    {phrase(12), " at address "},
    {phrase(13), "*Break*"},

    {internal(0), "String space corrupt"},
    {internal(5), "Error in EXE file"},
    {internal(6), "STOP"},
    {internal(7), "Out of stack space"},

    {GROUP_NO_LINE | 0, "No line number in "},

    {startup(0), "Requires DOS 2.10 or later"},
    {startup(1), "Error during run-time initialization"},
    {startup(2), "Out of memory"},
    {startup(3), "DOS memory-arena error"},
    {startup(4), "Far heap corrupt"},

    {fatal(255), "\r\nrun-time error "},
    {fatal(0), "R6000\r\n- stack overflow\r\n"},
    {fatal(2), "R6002\r\n- floating point not loaded\r\n"},
    {fatal(3), "R6003\r\n- integer divide by 0\r\n"},
    {fatal(8), "R6008\r\n- not enough space for arguments\r\n"},
    {fatal(9), "R6009\r\n- not enough space for environment\r\n"},
    {fatal(12), "R6012\r\n- illegal near pointer use\r\n"},
    {fatal(13), "R6013\r\n- illegal far pointer use\r\n"},
    {fatal(14), "R6014\r\n- control-BREAK encountered\r\n"},
    {fatal(15), "R6015\r\n- unexpected interrupt\r\n"},
};

constexpr std::string_view SIGNATURE = "<<FMSG>>";
// No record may use this key, since the lookup stops at it before comparing.
constexpr RunTimeErrorCode END_KEY = 0xFFFF;

constexpr std::size_t tableSize() {
  std::size_t size = SIGNATURE.size() + 2;  // the signature and the end key
  // Two key bytes, the text and its 0 byte: "Syntax error" has 12 characters and takes 15 bytes.
  for (const MessageRecord& record : RECORDS) size += 2 + record.text.size() + 1;
  return size;
}

// Each record: the key in little-endian order (message number first, then
// the group), the text, a 0 byte.
constexpr auto buildTable() {
  // The size must match what is written below. One byte too few makes the constant evaluation fail
  // to compile; a surplus would stay as zeros after the end key.
  std::array<Byte, tableSize()> table{};
  std::size_t at = 0;
  auto put = [&](Byte byte) { table[at++] = byte; };
  auto putKey = [&](RunTimeErrorCode key) {
    put(static_cast<Byte>(key & 0xFF));
    put(static_cast<Byte>(key >> 8));
  };
  for (char c : SIGNATURE) put(static_cast<Byte>(c));
  for (const MessageRecord& record : RECORDS) {
    putKey(record.key);
    for (char c : record.text) put(static_cast<Byte>(c));
    put(0);
  }
  putKey(END_KEY);
  return table;
}

constexpr auto TABLE_BYTES = buildTable();

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this file.
const ByteView MESSAGE_TABLE{TABLE_BYTES};

std::optional<ByteView> lookUpMessage(RunTimeErrorCode code) {
  std::size_t at = SIGNATURE.size();
  while (at + 2 <= MESSAGE_TABLE.size()) {
    const auto key = static_cast<RunTimeErrorCode>(MESSAGE_TABLE[at] | MESSAGE_TABLE[at + 1] << 8);
    if (key == END_KEY) return std::nullopt;
    // The key is stepped over before the search for the 0 byte, because a key byte may itself be
    // 0, as the number in phrase(0) is.
    const std::size_t textStart = at + 2;
    std::size_t textEnd = textStart;
    while (MESSAGE_TABLE[textEnd] != 0) ++textEnd;
    // The view leaves out the 0 byte and points into the static table, so it stays valid and
    // nothing is copied.
    if (key == code) return MESSAGE_TABLE.subspan(textStart, textEnd - textStart);
    at = textEnd + 1;
  }
  return std::nullopt;
}

}  // namespace mgvl
