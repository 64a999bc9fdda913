#include "recover/TodaysKinds.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recover/Crc32.hpp"
#include "recover/KindChecks.hpp"

namespace mgvl::recover {

namespace {

using namespace std::string_view_literals;

const StructureVerdict NOT_OF_THE_KIND{false, 0, {}};

// The verdict of a kind whose files always carry a part beyond the header
// (a chunk, a table, a section table): with none of them found, a header
// alone, the file is not of the kind.
StructureVerdict withPartFound(KindChecks& checks) {
  StructureVerdict verdict = checks.done();
  if (verdict.confirmed.empty()) return NOT_OF_THE_KIND;
  return verdict;
}

bool isAnyOf(std::uint64_t value, std::initializer_list<std::uint64_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// Whether the sample holds these bytes at the offset (empty: not there).
std::optional<bool> holdsAt(const Fields& f, std::uint64_t at, std::string_view text) {
  const std::optional<ByteString> bytes = f.bytes(at, text.size());
  if (!bytes) return std::nullopt;
  return std::equal(bytes->begin(), bytes->end(), text.begin(), text.end(),
                    [](Byte b, char c) { return b == static_cast<Byte>(c); });
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return count == 1 ? std::string(one) : std::to_string(count) + ' ' + std::string(many);
}

// --- PNG --------------------------------------------------------------------

constexpr double CRC_BITS = 32;

bool isChunkLetter(Byte b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The image header's fields: a size, and a bit depth that its colour
// type allows.
bool pngHeaderHolds(const Fields& f) {
  const auto width = f.u32BigEndian(16), height = f.u32BigEndian(20);
  const auto depth = f.byte(24), colour = f.byte(25);
  if (!width || !height || !depth || !colour) return false;
  const bool sized = *width >= 1 && *width < (1U << 31) && *height >= 1 && *height < (1U << 31);
  bool depthFits = false;
  switch (*colour) {
    case 0: depthFits = isAnyOf(*depth, {1, 2, 4, 8, 16}); break;
    case 3: depthFits = isAnyOf(*depth, {1, 2, 4, 8}); break;
    case 2: case 4: case 6: depthFits = isAnyOf(*depth, {8, 16}); break;
    default: break;
  }
  return sized && depthFits && f.byte(26) == 0U && f.byte(27) == 0U && f.byte(28) <= 1U;
}

}  // namespace

// Every chunk from the first on, as far as the sample holds whole ones:
// a length that fits the file, a type of four letters, and the CRC-32 of
// type and data. The end chunk, twelve fixed bytes, ends the file.
StructureVerdict checkPng(const FileSample& file) {
  const Fields f(file);
  KindChecks proof;
  proof.plausible(pngHeaderHolds(f));
  constexpr std::string_view END_CHUNK = "\0\0\0\0IEND\xAE\x42\x60\x82"sv;
  std::size_t chunks = 0;
  bool walkedToEnd = false;
  for (std::uint64_t at = 8; !proof.failed() && at + 12 <= f.length();) {
    const std::optional<std::uint32_t> length = f.u32BigEndian(at);
    const std::optional<ByteString> type = f.bytes(at + 4, 4);
    if (!length || !type) break;
    proof.plausible(*length < (1U << 31) && at + 12 + *length <= f.length() &&
               std::all_of(type->begin(), type->end(), isChunkLetter));
    if (proof.failed()) break;
    const std::optional<ByteString> typeAndData = f.bytes(at + 4, 4 + std::uint64_t{*length});
    const std::optional<std::uint32_t> crc = f.u32BigEndian(at + 8 + *length);
    if (!typeAndData || !crc) break;
    proof.plausible(crc32Of(*typeAndData) == *crc);
    ++chunks;
    if (holdsAt(f, at, END_CHUNK) == true) {
      walkedToEnd = at + 12 == f.length();
      break;
    }
    at += 12 + std::uint64_t{*length};
  }
  // The end chunk's CRC is among the twelve bytes counted for it.
  const bool ends = f.length() >= 20 && holdsAt(f, f.length() - 12, END_CHUNK) == true;
  const std::size_t crcsCounted = chunks - (walkedToEnd ? 1 : 0);
  if (crcsCounted > 0) {
    proof.whereHeld(true, CRC_BITS * static_cast<double>(crcsCounted),
               "the CRC-32 of " + counted(crcsCounted, "its header chunk", "chunks"));
  }
  // A chunk after the image header, or the end chunk, is what a header
  // alone does not have.
  if (ends) proof.whereHeld(true, 8.0 * END_CHUNK.size(), "the end chunk");
  proof.plausible(chunks >= 2 || ends);
  return withPartFound(proof);
}

// --- PDF ----------------------------------------------------------------------

namespace {

constexpr std::uint64_t PDF_END_SEARCH = 1024;

bool isPdfSpace(std::uint32_t b) { return b == ' ' || b == '\r' || b == '\n' || b == '\t' || b == '\f' || b == 0; }
bool isDigit(std::uint32_t b) { return b >= '0' && b <= '9'; }

// The last "%%EOF" in the last bytes, where the sample holds them.
std::optional<std::uint64_t> lastEndMark(const Fields& f) {
  constexpr std::string_view MARK = "%%EOF";
  if (f.length() < MARK.size()) return std::nullopt;
  const std::uint64_t lowest = f.length() > PDF_END_SEARCH ? f.length() - PDF_END_SEARCH : 0;
  for (std::uint64_t at = f.length() - MARK.size() + 1; at-- > lowest;) {
    if (holdsAt(f, at, MARK) == true) return at;
  }
  return std::nullopt;
}

// "startxref", a line end, the offset in digits, a line end, just before
// the end mark: the offset, or nothing if they are not there.
std::optional<std::uint64_t> startOfCrossReference(const Fields& f, std::uint64_t endMark) {
  std::uint64_t at = endMark;
  while (at > 0 && f.byte(at - 1).has_value() && isPdfSpace(*f.byte(at - 1))) --at;
  std::uint64_t digitsEnd = at;
  while (at > 0 && f.byte(at - 1).has_value() && isDigit(*f.byte(at - 1))) --at;
  if (at == digitsEnd || digitsEnd - at > 19) return std::nullopt;
  std::uint64_t offset = 0;
  for (std::uint64_t i = at; i < digitsEnd; ++i) offset = offset * 10 + (*f.byte(i) - '0');
  const std::uint64_t digits = at;
  while (at > 0 && f.byte(at - 1).has_value() && isPdfSpace(*f.byte(at - 1)) && digits - at < 2) --at;
  constexpr std::string_view KEYWORD = "startxref";
  if (at == digits || at < KEYWORD.size() || holdsAt(f, at - KEYWORD.size(), KEYWORD) != true) return std::nullopt;
  return offset;
}

// A number of digits from at, and where they end (at itself: no digits).
struct Digits {
  std::uint64_t value = 0;
  std::uint64_t end = 0;
  bool found() const { return end != 0; }
};
Digits digitsAt(const Fields& f, std::uint64_t at) {
  Digits digits{0, at};
  while (digits.end - at < 19 && f.byte(digits.end).has_value() && isDigit(*f.byte(digits.end))) {
    digits.value = digits.value * 10 + (*f.byte(digits.end++) - '0');
  }
  if (digits.end == at) return Digits{};
  return digits;
}

std::uint64_t pastSpaces(const Fields& f, std::uint64_t at) {
  while (f.byte(at).has_value() && isPdfSpace(*f.byte(at))) ++at;
  return at;
}

}  // namespace

// The end of the file: "%%EOF" after "startxref" and the offset of the
// cross-reference. There the sample holds either a table ("xref", its
// first entry "0000000000 65535 f", "trailer" after its last) or a
// cross-reference stream ("N 0 obj", of type /XRef).
StructureVerdict checkPdf(const FileSample& file) {
  const Fields f(file);
  KindChecks proof;
  proof.plausible(test(f.byte(7), [](auto v) { return v >= '0' && v <= '7'; }));
  const std::optional<std::uint64_t> endMark = lastEndMark(f);
  const std::optional<std::uint64_t> start = endMark ? startOfCrossReference(f, *endMark) : std::nullopt;
  proof.plausible(start.has_value() && *start < f.length());
  if (proof.failed()) return withPartFound(proof);
  // Five bytes at one of the last 1,024 places, and nine more at one of
  // a few before them.
  proof.whereHeld(true, 40 - std::log2(PDF_END_SEARCH) + 72 - 5, "the end mark and startxref");
  if (holdsAt(f, *start, "xref") == true) {
    const std::uint64_t subsection = pastSpaces(f, *start + 4);
    const Digits first = digitsAt(f, subsection);
    const Digits count = first.found() ? digitsAt(f, first.end + 1) : Digits{};
    if (!count.found()) return withPartFound(proof);
    const std::uint64_t entries = pastSpaces(f, count.end);
    std::optional<bool> free;
    if (first.value == 0) free = holdsAt(f, entries, "0000000000 65535 f");
    proof.whereHeld(free, 18 * 8, "the cross-reference table");
    // A table of one subsection: twenty bytes an entry, then the trailer.
    if (count.value < f.length() / 20) {
      // (An update's table may have several subsections: then the
      // trailer is elsewhere, which says nothing against the file.)
      const bool trailer = holdsAt(f, entries + 20 * count.value, "trailer") == true;
      proof.whereHeld(trailer ? std::optional<bool>(true) : std::nullopt, 7 * 8, "the trailer");
    }
    return withPartFound(proof);
  }
  // Else an object: its number, its generation, "obj".
  if (!f.byte(*start)) return withPartFound(proof);
  const Digits number = digitsAt(f, *start);
  const Digits generation = number.found() ? digitsAt(f, number.end + 1) : Digits{};
  const std::optional<bool> object =
      generation.found() ? holdsAt(f, pastSpaces(f, generation.end), "obj") : std::optional<bool>(false);
  proof.whereHeld(object, 8 + 24, "the cross-reference stream's object");
  if (object == true) {
    const std::optional<ByteString> dictionary = f.bytes(generation.end, 256);
    const std::string_view typeName = "/XRef";
    const bool typed = dictionary && std::search(dictionary->begin(), dictionary->end(), typeName.begin(),
                                                 typeName.end(), [](Byte b, char c) {
                                                   return b == static_cast<Byte>(c);
                                                 }) != dictionary->end();
    proof.whereHeld(dictionary ? std::optional<bool>(typed) : std::nullopt, 40 - 8, "its type /XRef");
  }
  return withPartFound(proof);
}

// --- ELF ----------------------------------------------------------------------

namespace {

struct ElfLayout {
  bool wide = false;        // 64-bit
  bool bigEndian = false;
  std::uint64_t headerSize, programEntry, sectionEntry;
  std::uint64_t at(std::uint64_t field32, std::uint64_t field64) const { return wide ? field64 : field32; }
};

}  // namespace

// The header: its own size, the sizes of a program and a section header
// entry, and tables that lie inside the file. The section table: its
// first entry all zero, and the entry it names for the sections' names a
// string table, which begins with a zero byte.
StructureVerdict checkElf(const FileSample& file) {
  const Fields f(file);
  KindChecks proof;
  const auto elfClass = f.byte(4), data = f.byte(5);
  if (!elfClass || !data || !isAnyOf(*elfClass, {1, 2}) || !isAnyOf(*data, {1, 2})) return withPartFound(proof);
  ElfLayout elf{*elfClass == 2, *data == 2, 0, 0, 0};
  elf.headerSize = elf.wide ? 64 : 52;
  elf.programEntry = elf.wide ? 56 : 32;
  elf.sectionEntry = elf.wide ? 64 : 40;
  const int word = elf.wide ? 8 : 4;
  auto half = [&](std::uint64_t at) { return f.wide(at, 2, elf.bigEndian); };
  auto address = [&](std::uint64_t at) { return f.wide(at, word, elf.bigEndian); };
  const auto type = half(16);
  const auto programs = address(elf.at(28, 32)), sections = address(elf.at(32, 40));
  const auto headerSize = half(elf.at(40, 52)), programEntry = half(elf.at(42, 54));
  const auto programCount = half(elf.at(44, 56)), sectionEntry = half(elf.at(46, 58));
  const auto sectionCount = half(elf.at(48, 60)), namesIndex = half(elf.at(50, 62));
  if (!type || !programs || !sections || !headerSize || !programEntry || !programCount || !sectionEntry ||
      !sectionCount || !namesIndex) {
    return withPartFound(proof);
  }
  proof.plausible(*type >= 1 && *type <= 4 && *headerSize == elf.headerSize);
  proof.plausible(*programCount == 0 || (*programEntry == elf.programEntry && *programs >= elf.headerSize &&
                                    *programs + *programCount * elf.programEntry <= f.length()));
  proof.plausible(*sectionCount == 0 || (*sectionEntry == elf.sectionEntry && *sections >= elf.headerSize &&
                                    *sections + *sectionCount * elf.sectionEntry <= f.length() &&
                                    *namesIndex < *sectionCount));
  if (proof.failed() || *sectionCount == 0) return withPartFound(proof);
  const std::optional<ByteString> nullEntry = f.bytes(*sections, elf.sectionEntry);
  proof.whereHeld(test(nullEntry, [](const ByteString& e) { return std::all_of(e.begin(), e.end(), [](Byte b) { return b == 0; }); }),
             64, "its section table");
  const std::uint64_t names = *sections + *namesIndex * elf.sectionEntry;
  const auto namesType = f.wide(names + 4, 4, elf.bigEndian);
  const auto namesOffset = address(names + elf.at(16, 24)), namesSize = address(names + elf.at(20, 32));
  const std::optional<bool> stringTable =
      namesType && namesOffset && namesSize
          ? std::optional<bool>(*namesType == 3 && *namesOffset + *namesSize <= f.length() && *namesSize >= 1)
          : std::nullopt;
  proof.whereHeld(stringTable, 32, "the header of its section names");
  if (stringTable == true) proof.whereHeld(test(f.byte(*namesOffset), [](auto b) { return b == 0; }), 8, "their table");
  return withPartFound(proof);
}

// --- SQLite -------------------------------------------------------------------

// The header's fields: a page size that is a power of two, the format
// versions, the schema format and the text encoding; the page count
// against the file's length, where the header says it is up to date. The
// first page's tree header: a table's page, with its cells inside it.
StructureVerdict checkSqlite(const FileSample& file) {
  const Fields f(file);
  KindChecks proof;
  const auto sizeField = f.u16BigEndian(16);
  if (!sizeField) return NOT_OF_THE_KIND;
  const std::uint64_t pageSize = *sizeField == 1 ? 65536 : *sizeField;
  proof.plausible(pageSize >= 512 && (pageSize & (pageSize - 1)) == 0);
  proof.plausible(test(f.byte(18), [](auto v) { return v == 1 || v == 2; }));
  proof.plausible(test(f.byte(19), [](auto v) { return v == 1 || v == 2; }));
  proof.plausible(test(f.byte(20), [&](auto reserved) { return pageSize - reserved >= 480; }));
  proof.plausible(test(f.u32BigEndian(44), [](auto v) { return v >= 1 && v <= 4; }));
  proof.plausible(test(f.u32BigEndian(56), [](auto v) { return v >= 1 && v <= 3; }));
  const auto pages = f.u32BigEndian(28);
  const auto changes = f.u32BigEndian(24), validFor = f.u32BigEndian(92);
  if (!pages || !changes || !validFor) return NOT_OF_THE_KIND;
  if (proof.failed()) return proof.done();
  if (*changes == *validFor) {
    proof.whereHeld(std::uint64_t{*pages} * pageSize == f.length(), 32, "the page count, against the file's length");
  } else {
    proof.plausible(f.length() % pageSize == 0);
  }
  // The tree page after the header: a table's leaf or interior page.
  const auto pageType = f.byte(100), cells = f.u16BigEndian(103), contentField = f.u16BigEndian(105);
  const auto fragments = f.byte(107);
  if (!pageType || !cells || !contentField || !fragments) return NOT_OF_THE_KIND;
  const std::uint64_t headerEnd = 100 + (*pageType == 5 ? 12 : 8);
  const std::uint64_t content = *contentField == 0 ? 65536 : *contentField;
  proof.plausible(isAnyOf(*pageType, {5, 13}) && *fragments <= 60 && content <= pageSize &&
             headerEnd + 2 * std::uint64_t{*cells} <= content);
  for (std::uint32_t cell = 0; cell < *cells && !proof.failed(); ++cell) {
    proof.plausible(test(f.u16BigEndian(headerEnd + 2 * std::uint64_t{cell}),
                    [&](auto at) { return at >= content && at < pageSize; }));
  }
  return proof.done();
}

// --- TrueType and OpenType ----------------------------------------------------

namespace {

// The sum of a table's words, the bytes past its end as zeros.
std::optional<std::uint32_t> tableChecksum(const Fields& f, std::uint64_t at, std::uint64_t length, bool isHead) {
  const std::optional<ByteString> data = f.bytes(at, length);
  if (!data) return std::nullopt;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data->size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < 4; ++j) word = word << 8 | (i + j < data->size() ? (*data)[i + j] : 0U);
    // The head table's whole-file adjustment is left out of its own sum.
    if (isHead && i == 8) word = 0;
    sum += word;
  }
  return sum;
}

}  // namespace

// The table directory: the search fields that its count of tables
// fixes, tags of printable letters in rising order, and tables inside the
// file. Every table that the sample holds has the checksum the directory
// gives it; the head table its magic number.
StructureVerdict checkFont(const FileSample& file) {
  const Fields f(file);
  KindChecks proof;
  const auto tables = f.u16BigEndian(4);
  if (!tables || *tables == 0 || *tables > 200) return withPartFound(proof);
  const std::uint32_t power = std::bit_floor(*tables);
  proof.plausible(f.u16BigEndian(6) == 16 * power && f.u16BigEndian(8) == static_cast<std::uint32_t>(std::countr_zero(power)) &&
             f.u16BigEndian(10) == 16 * (*tables - power));
  std::size_t summed = 0;
  std::optional<std::uint32_t> previousTag;
  for (std::uint32_t t = 0; t < *tables && !proof.failed(); ++t) {
    const std::uint64_t entry = 12 + 16 * std::uint64_t{t};
    const auto tag = f.u32BigEndian(entry), checksum = f.u32BigEndian(entry + 4);
    const auto offset = f.u32BigEndian(entry + 8), length = f.u32BigEndian(entry + 12);
    const std::optional<ByteString> tagText = f.bytes(entry, 4);
    if (!tag || !checksum || !offset || !length || !tagText) return withPartFound(proof);
    proof.plausible(std::all_of(tagText->begin(), tagText->end(), [](Byte b) { return b >= 0x20 && b < 0x7F; }) &&
               (!previousTag || *previousTag < *tag) && std::uint64_t{*offset} + *length <= f.length() &&
               *offset >= 12 + 16 * std::uint64_t{*tables});
    previousTag = tag;
    if (proof.failed()) break;
    const bool isHead = *tag == 0x68656164;  // "head"
    const std::optional<std::uint32_t> sum = tableChecksum(f, *offset, *length, isHead);
    if (!sum) continue;
    proof.plausible(*sum == *checksum);
    ++summed;
    if (isHead) proof.whereHeld(test(f.u32BigEndian(*offset + 12), [](auto m) { return m == 0x5F0F3CF5; }), 32, "its head table's magic number");
  }
  if (summed > 0) proof.whereHeld(true, CRC_BITS * static_cast<double>(summed), "the checksums of " + counted(summed, "one table", "tables"));
  return withPartFound(proof);
}

// --- Compound files -------------------------------------------------------------

namespace {

constexpr std::uint32_t FREE_SECTOR = 0xFFFFFFFF;
constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint32_t ALLOCATION_SECTOR = 0xFFFFFFFD;
constexpr std::uint64_t HEADER_SECTORS = 109;  // the allocation sectors the header lists

}  // namespace

// The header: version 3 with sectors of 512 bytes or version 4 with 4,096,
// enough allocation sectors for the file, each listed in the header, the
// rest of the list free. The first allocation sector marks itself as one;
// the directory's first entry is the root, "Root Entry".
StructureVerdict checkCompoundFile(const FileSample& file) {
  const Fields f(file);
  KindChecks proof;
  const auto major = f.u16(26), shift = f.u16(30);
  const auto allocationCount = f.u32(44), directory = f.u32(48);
  if (!major || !shift || !allocationCount || !directory) return NOT_OF_THE_KIND;
  proof.plausible((*major == 3 && *shift == 9) || (*major == 4 && *shift == 12));
  if (proof.failed()) return proof.done();
  const std::uint64_t sectorSize = std::uint64_t{1} << *shift;
  const std::uint64_t sectors = f.length() > sectorSize ? (f.length() - sectorSize + sectorSize - 1) / sectorSize : 0;
  proof.plausible(*allocationCount >= 1 && std::uint64_t{*allocationCount} * (sectorSize / 4) >= sectors &&
             *directory < sectors);
  for (std::uint64_t i = 0; i < HEADER_SECTORS && !proof.failed(); ++i) {
    const auto listed = f.u32(76 + 4 * i);
    const bool used = i < *allocationCount;
    proof.plausible(test(listed, [&](auto s) { return used ? s < sectors : s == FREE_SECTOR; }));
  }
  if (proof.failed()) return proof.done();
  auto sectorAt = [&](std::uint64_t sector) { return (sector + 1) * sectorSize; };
  const std::uint32_t first = *f.u32(76);
  if (first < sectorSize / 4) {
    proof.whereHeld(test(f.u32(sectorAt(first) + 4 * first), [](auto e) { return e == ALLOCATION_SECTOR; }), 32,
               "its allocation table's mark of itself");
  }
  if (*directory < sectorSize / 4) {
    proof.plausible(test(f.u32(sectorAt(first) + 4 * std::uint64_t{*directory}),
                    [&](auto e) { return e == END_OF_CHAIN || e < sectors; }));
  }
  constexpr std::string_view ROOT = "R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0\0\0"sv;
  const std::uint64_t root = sectorAt(*directory);
  const std::optional<bool> named = holdsAt(f, root, ROOT);
  const std::optional<bool> rooted =
      named == true ? std::optional<bool>(f.u16(root + 64) == ROOT.size() && f.byte(root + 66) == 5U) : named;
  proof.whereHeld(rooted, 8.0 * (ROOT.size() + 3), "its root directory entry");
  return proof.done();
}

}  // namespace mgvl::recover
