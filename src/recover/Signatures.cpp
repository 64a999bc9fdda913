#include "recover/Signatures.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "recover/Crc32.hpp"
#include "recover/Inflate.hpp"
#include "recover/KindChecks.hpp"
#include "recover/TodaysKinds.hpp"

namespace mgvl::recover {

namespace {

// --- The checks of each kind ---------------------------------------------------

// A ZIP archive ends with its end record: "PK\5\6", disk numbers zero, the
// same count of entries on this disk as in all, the central directory just
// before it, and a comment that lasts to the end of the file.
StructureVerdict checkZip(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  // The first local header's fields must be those of an archive, but they
  // weigh only with the end record found: a local header alone, which any
  // wrong keystream that meets "PK\3\4" can be made to carry, is no archive.
  const double headerBits = 8 + 2 + 6 + bitsOfShare(22, 65536) + bitsOfShare(1024, 65536);
  v.plausible(test(f.byte(5), [](auto b) { return b == 0; }));  // version needed, high byte
  v.plausible(test(f.byte(4), [](auto b) { return b <= 63; }));
  v.plausible(test(f.byte(7), [](auto b) { return (b & 0xD7) == 0; }));  // unused flag bits
  v.plausible(test(f.u16(8), [](auto m) { return m <= 14 || (m >= 93 && m <= 99); }));
  v.plausible(test(f.u16(26), [](auto n) { return n >= 1 && n <= 1024; }));
  // The end record, looked for from the end over the longest comment.
  constexpr std::uint64_t END_RECORD = 22;
  std::optional<bool> found;
  double bits = 0;
  if (f.length() >= END_RECORD + 30) {
    const std::uint64_t last = f.length() - END_RECORD;
    std::uint64_t tried = 0;
    for (std::uint64_t at = last; at + 65535 >= last && at >= 30 && tried < 65536; --at, ++tried) {
      const std::optional<std::uint32_t> magic = f.u32(at);
      if (!magic) break;
      if (*magic != 0x06054B50 || f.u16(at + 20) != last - at) continue;
      const bool disksZero = f.u16(at + 4) == 0U && f.u16(at + 6) == 0U;
      const bool countsAgree = f.u16(at + 8) == f.u16(at + 10);
      const std::optional<std::uint32_t> size = f.u32(at + 12);
      const std::optional<std::uint32_t> start = f.u32(at + 16);
      const bool directoryBefore = size && start && std::uint64_t{*size} + *start == at;
      found = disksZero && countsAgree;
      // magic and comment length, less the places tried; disks; counts;
      // where the directory ends.
      bits = 48 - std::log2(static_cast<double>(tried + 1)) + 32 + 16 + (directoryBefore ? 32 : 0) + headerBits;
      break;
    }
  }
  v.ifFound(found, bits, "the end record");
  return v.done();
}

// An ARJ main header carries the CRC-32 of its basic header after it.
StructureVerdict checkArj(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  const std::optional<std::uint32_t> size = f.u16(2);
  v.plausible(test(size, [](auto s) { return s >= 30 && s <= 2600; }));
  if (!size) return v.done();
  const std::optional<ByteString> header = f.bytes(4, *size);
  const std::optional<std::uint32_t> crc = f.u32(4 + std::uint64_t{*size});
  v.require(header && crc && crc32Of(*header) == *crc, 32, "the CRC-32 of its main header");
  return v.done();
}

// The page count and the bytes of the last page give the program's length,
// which the file holds (an overlay may follow).
StructureVerdict checkExe(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  const std::optional<std::uint32_t> last = f.u16(2);
  const std::optional<std::uint32_t> pages = f.u16(4);
  const std::optional<std::uint32_t> header = f.u16(8);
  if (!last || !pages || !header || *pages == 0) return StructureVerdict{false, 0, {}};
  const std::uint64_t image = std::uint64_t{*pages} * 512 - (*last == 0 ? 0 : 512 - *last);
  // 25 bits are free: the last page's count below 512 and 16 bits of pages.
  const double possible = std::ldexp(1.0, 25);
  const double fitting = std::min(possible, static_cast<double>(f.length() / 512 + 1) * 512);
  v.require(image <= f.length(), bitsOfShare(fitting, possible));
  v.ifFound(image == f.length(), bitsOfShare(2, possible) - bitsOfShare(fitting, possible),
          "the page count agrees with the file's length");
  v.require(std::uint64_t{*header} * 16 <= image && *header >= 2,
            bitsOfShare(static_cast<double>(image / 16 + 1), 65536));
  return v.done();
}

// Where a gzip member's deflate stream starts, past the optional fields
// its flags announce.
std::optional<std::uint64_t> gzipStreamStart(const Fields& f) {
  const std::optional<std::uint32_t> flags = f.byte(3);
  if (!flags) return std::nullopt;
  std::uint64_t at = 10;
  if ((*flags & 0x04) != 0) {  // an extra field, with its length
    const std::optional<std::uint32_t> extra = f.u16(at);
    if (!extra) return std::nullopt;
    at += 2 + *extra;
  }
  for (const std::uint32_t zeroEnded : {0x08U, 0x10U}) {  // the name, the comment
    if ((*flags & zeroEnded) == 0) continue;
    for (;; ++at) {
      const std::optional<std::uint32_t> b = f.byte(at);
      if (!b) return std::nullopt;
      if (*b == 0) break;
    }
    ++at;
  }
  if ((*flags & 0x02) != 0) at += 2;  // the header's own CRC
  return at;
}

// A gzip file ends with the CRC-32 and the length of what it holds: the
// stream is decoded (when the sample holds the whole file) and both are
// compared. Of a longer file, the stream is decoded as far as the sample's
// first bytes hold it: every block and every code on the way passes the
// format's tests, which random bits fail.
StructureVerdict checkGzip(const FileSample& file) {
  constexpr std::size_t MAX_INFLATED = std::size_t{64} << 20;
  const Fields f(file);
  KindChecks v;
  v.require(test(f.byte(8), [](auto x) { return isOneOf(x, {0, 2, 4}); }), bitsOfShare(3, 256));
  v.require(test(f.byte(9), [](auto os) { return os <= 13 || os == 255; }), bitsOfShare(15, 256));
  std::optional<bool> whole;
  const std::optional<std::uint64_t> start = gzipStreamStart(f);
  const std::optional<ByteString> all = f.length() >= 18 ? f.bytes(0, f.length()) : std::nullopt;
  if (start && all && *start + 8 <= all->size()) {
    const ByteView stream = ByteView(*all).subspan(*start, all->size() - 8 - *start);
    const std::optional<Inflated> inflated = inflate(stream, MAX_INFLATED);
    whole = inflated && inflated->consumed == stream.size() &&
            f.u32(f.length() - 8) == crc32Of(inflated->bytes) &&
            f.u32(f.length() - 4) == static_cast<std::uint32_t>(inflated->bytes.size());
  } else if (start && *start < file.prefix().size()) {
    const InflatedPrefix decoded = inflatePrefix(file.prefix().subspan(*start), MAX_INFLATED);
    v.require(!decoded.faulty, evidenceBitsOf(decoded.tally),
              "its deflate stream, decoded through the first " + std::to_string(file.prefix().size() / 1024) + " KiB");
  }
  v.ifFound(whole, 64, "the CRC-32 and the length of what it holds");
  return v.done();
}

StructureVerdict checkLha(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  v.require(test(f.byte(5), [](auto m) { return (m >= '0' && m <= '7') || m == 'd' || m == 's'; }),
            bitsOfShare(10, 256));
  // The header's checksum: the sum of its bytes after the first two.
  const std::optional<std::uint32_t> size = f.byte(0);
  const std::optional<std::uint32_t> sum = f.byte(1);
  const std::optional<std::uint32_t> level = f.byte(20);
  std::optional<bool> checksum;
  if (size && sum && level && *level < 2) {
    if (const std::optional<ByteString> header = f.bytes(2, *size)) {
      unsigned total = 0;
      for (Byte b : *header) total += b;
      checksum = (total & 0xFF) == *sum;
    }
  }
  v.require(test(level, [](auto l) { return l <= 2; }), bitsOfShare(3, 256));
  v.ifFound(checksum, 8, "the checksum of its first header");
  return v.done();
}

StructureVerdict checkGif(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  v.require(test(f.byte(4), [](auto b) { return b == '7' || b == '9'; }), bitsOfShare(2, 256));
  v.require(test(f.u16(6), [](auto w) { return w >= 1 && w <= 4096; }), bitsOfShare(4096, 65536));
  v.require(test(f.u16(8), [](auto h) { return h >= 1 && h <= 4096; }), bitsOfShare(4096, 65536));
  // After the screen's description and its colour table comes an image, an
  // extension or the trailer: a header with nothing after it is no image.
  const std::optional<std::uint32_t> packed = f.byte(10);
  if (packed) {
    const std::uint64_t table = (*packed & 0x80) != 0 ? 3U << ((*packed & 7) + 1) : 0;
    v.plausible(test(f.byte(13 + table), [](auto b) { return isOneOf(b, {0x2C, 0x21, 0x3B}); }));
  } else {
    v.plausible(std::nullopt);
  }
  v.ifFound(test(f.byte(f.length() - 1), [](auto b) { return b == 0x3B; }), 8, "the trailer at the end");
  return v.done();
}

StructureVerdict checkPcx(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  v.require(test(f.byte(1), [](auto b) { return isOneOf(b, {0, 2, 3, 4, 5}); }), bitsOfShare(5, 8));
  const std::optional<std::uint32_t> bpp = f.byte(3);
  v.require(test(bpp, [](auto b) { return isOneOf(b, {1, 2, 4, 8}); }), bitsOfShare(4, 256));
  const auto xmin = f.u16(4), ymin = f.u16(6), xmax = f.u16(8), ymax = f.u16(10);
  const bool window = xmin && ymin && xmax && ymax && *xmin <= *xmax && *ymin <= *ymax &&
                      *xmax < 0x2000 && *ymax < 0x2000;
  v.require(window, 8);  // two top-three-bit fields, and the order of two pairs (about one bit each)
  v.require(test(f.byte(65), [](auto p) { return isOneOf(p, {1, 3, 4}); }), bitsOfShare(3, 256));
  if (window && bpp) {
    // Bytes per line: even, and just enough for a line of the window.
    const std::uint32_t need = ((*xmax - *xmin + 1) * *bpp + 7) / 8;
    v.require(test(f.u16(66), [need](auto n) { return n % 2 == 0 && n >= need && n <= need + 2; }),
              bitsOfShare(2, 65536));
  }
  const std::optional<ByteString> filler = f.bytes(74, 54);
  v.ifFound(filler ? std::optional<bool>(std::all_of(filler->begin(), filler->end(), [](Byte b) { return b == 0; }))
                 : std::nullopt,
          54 * 8, "the zero filler of its header");
  return v.done();
}

StructureVerdict checkTiff(const FileSample& file, bool bigEndian) {
  const Fields f(file);
  KindChecks v;
  const std::optional<std::uint32_t> ifd = bigEndian ? f.u32BigEndian(4) : f.u32(4);
  v.require(test(ifd, [&](auto at) { return at >= 8 && at % 2 == 0 && at + 2 <= f.length(); }),
            bitsOfShare(static_cast<double>(f.length() / 2), std::ldexp(1.0, 32)));
  if (!ifd) return v.done();
  auto u16 = [&](std::uint64_t at) -> std::optional<std::uint32_t> {
    const auto a = f.byte(at), b = f.byte(at + 1);
    if (!a || !b) return std::nullopt;
    return bigEndian ? (*a << 8 | *b) : (*b << 8 | *a);
  };
  v.ifFound(test(u16(*ifd), [](auto n) { return n >= 1 && n <= 100; }), bitsOfShare(100, 65536),
          "the count of its first directory");
  v.ifFound(test(u16(*ifd + 4), [](auto t) { return t >= 1 && t <= 12; }), bitsOfShare(12, 65536),
          "the type of its first tag");
  return v.done();
}
StructureVerdict checkTiffIntel(const FileSample& file) { return checkTiff(file, false); }
StructureVerdict checkTiffMotorola(const FileSample& file) { return checkTiff(file, true); }

StructureVerdict checkBmp(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  v.ifFound(test(f.u32(2), [&](auto n) { return n == f.length(); }), 32, "the file's length in its header");
  const std::optional<std::uint32_t> info = f.byte(14);
  v.require(test(info, [](auto n) { return isOneOf(n, {12, 40, 56, 64, 108, 124}); }), bitsOfShare(6, 256));
  if (!info) return v.done();
  const std::uint64_t planes = *info == 12 ? 22 : 26;
  v.require(test(f.u16(planes), [](auto p) { return p == 1; }), 16);
  v.require(test(f.u16(planes + 2), [](auto b) { return isOneOf(b, {1, 4, 8, 16, 24, 32}); }),
            bitsOfShare(6, 65536));
  v.require(test(f.u32(10), [&](auto at) { return at >= 26 && at <= f.length(); }),
            bitsOfShare(static_cast<double>(f.length()), std::ldexp(1.0, 32)));
  return v.done();
}

// dBASE: the header ends with 0x0D after its field descriptors, the record
// length is one (the deletion mark) plus the fields' lengths, and the file
// holds the header and every record, perhaps with Ctrl-Z after them.
StructureVerdict checkDbf(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  // dBASE III, with memos, dBASE IV with memos, FoxPro with memos.
  v.require(test(f.byte(0), [](auto b) { return isOneOf(b, {0x03, 0x83, 0x8B, 0xF5}); }), bitsOfShare(4, 128));  // the choices
  const std::optional<std::uint32_t> records = f.u32(4);
  const std::optional<std::uint32_t> header = f.u16(8);
  const std::optional<std::uint32_t> record = f.u16(10);
  const bool shaped = records && header && record && *header >= 65 && (*header - 1) % 32 == 0;
  v.require(shaped, bitsOfShare(2048, 65536));
  if (!shaped) return v.done();
  v.require(test(f.byte(*header - 1), [](auto b) { return b == 0x0D; }), 8);
  std::uint32_t fieldsLength = 1;
  for (std::uint32_t field = 0; field < (*header - 33) / 32; ++field) {
    fieldsLength += f.byte(32 + 32 * std::uint64_t{field} + 16).value_or(0);
  }
  v.ifFound(fieldsLength == *record, 10, "the record length, the sum of its fields'");
  const std::uint64_t data = *header + std::uint64_t{*records} * *record;
  v.ifFound(f.length() == data || f.length() == data + 1, 24, "the file's length, its records counted");
  return v.done();
}

// A file that ends with a record of its own kind: four bytes there.
template <std::uint32_t END_RECORD>
StructureVerdict checkEndRecord(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  v.ifFound(test(f.u32(f.length() - 4), [](auto r) { return r == END_RECORD; }), 32, "the end record");
  return v.done();
}

StructureVerdict checkBiff(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  // The document type of the first record: a worksheet, chart or macro sheet.
  v.require(test(f.u16(6), [](auto t) { return isOneOf(t, {0x10, 0x20, 0x40, 0x100}); }), bitsOfShare(4, 65536));
  v.ifFound(test(f.u32(f.length() - 4), [](auto r) { return r == 0x0000000A; }), 32, "the end record");
  return v.done();
}

StructureVerdict checkWordPerfect(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  v.require(test(f.u32(4), [&](auto at) { return at >= 16 && at <= f.length(); }),
            bitsOfShare(static_cast<double>(f.length()), std::ldexp(1.0, 32)));
  v.require(test(f.byte(8), [](auto p) { return p == 1; }), 8);
  return v.done();
}

StructureVerdict checkJpeg(const FileSample& file) {
  const Fields f(file);
  KindChecks v;
  v.ifFound(test(f.u16(f.length() - 2), [](auto m) { return m == 0xD9FF; }), 16, "the end mark");
  return v.done();
}

// --- The table --------------------------------------------------------------------

// Bytes of a signature: (offset, text) runs and single masked bytes.
struct Run {
  std::uint64_t offset;
  std::string_view bytes;
};

struct Masked {
  std::uint64_t offset;
  std::uint8_t mask;
  std::uint8_t value;
};

Signature signature(std::string_view kind, std::initializer_list<Run> runs,
                    std::initializer_list<Masked> masked, StructureCheck check, bool textLike = false,
                    std::uint64_t choiceOffset = 0, std::string_view choices = {}) {
  Signature made{kind, {}, textLike, check, choiceOffset, choices};
  for (const Run& run : runs) {
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      made.bytes.push_back(KnownByte{run.offset + i, 0xFF, static_cast<std::uint8_t>(run.bytes[i])});
    }
  }
  for (const Masked& byte : masked) made.bytes.push_back(KnownByte{byte.offset, byte.mask, byte.value});
  return made;
}

using namespace std::string_view_literals;


}  // namespace

const std::vector<Signature>& builtInSignatures() {
  static const std::vector<Signature> table = {
      signature("a ZIP archive", {{0, "PK\x03\x04"sv}}, {}, checkZip),
      // The main header: shorter than 4 KiB, and of file type 2.
      signature("an ARJ archive", {{0, "\x60\xEA"sv}, {10, "\x02"sv}}, {{3, 0xF0, 0}}, checkArj),
      signature("an LHA or LZH archive", {{2, "-lh"sv}, {6, "-"sv}}, {}, checkLha),
      signature("a ZOO archive", {{0, "ZOO "sv}, {20, "\xDC\xA7\xC4\xFD"sv}}, {}, nullptr),
      signature("a RAR archive", {{0, "Rar!\x1A\x07\x00"sv}}, {}, nullptr),
      // Deflated, and the reserved flag bits clear.
      signature("a gzip file", {{0, "\x1F\x8B\x08"sv}}, {{3, 0xE0, 0}}, checkGzip),
      // Fewer than 512 bytes in the last page, a relocation table that
      // starts in the first 256 bytes, and overlay number 0: a program.
      signature("a DOS program (EXE)", {{0, "MZ"sv}, {0x19, "\x00\x00\x00"sv}}, {{3, 0xFE, 0}}, checkExe),
      signature("a GIF image", {{0, "GIF8"sv}, {5, "a"sv}}, {}, checkGif),
      // Run-length encoding, a version from 0 to 5, the reserved byte zero.
      signature("a PCX image", {{0, "\x0A"sv}, {2, "\x01"sv}, {64, "\x00"sv}}, {{1, 0xF8, 0}}, checkPcx),
      signature("a TIFF image", {{0, "II*\x00"sv}}, {}, checkTiffIntel),
      signature("a TIFF image", {{0, "MM\x00*"sv}}, {}, checkTiffMotorola),
      signature("a JPEG image", {{0, "\xFF\xD8\xFF\xE0"sv}, {6, "JFIF\x00"sv}}, {}, checkJpeg),
      // Reserved words zero, and a header of less than 256 bytes.
      signature("a BMP image", {{0, "BM"sv}, {6, "\x00\x00\x00\x00"sv}, {15, "\x00\x00\x00"sv}}, {}, checkBmp),
      signature("a WordPerfect document", {{0, "\xFFWPC"sv}}, {}, checkWordPerfect),
      signature("a Word for DOS document", {{0, "\x31\xBE\x00\x00\x00\xAB"sv}}, {}, nullptr),
      // The magic, the class id and reserved fields zero, the byte order
      // mark, the short sectors of 64 bytes, the small streams' limit of
      // 4,096 bytes; a version of 3 or 4 and sectors of 512 or 4,096 bytes.
      signature("a Word or Excel file of Windows (compound file)",
                {{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}, {8, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv},
                 {27, "\0\xFE\xFF"sv}, {31, "\0\x06\0\0\0\0\0\0\0"sv}, {56, "\0\x10\0\0"sv}},
                {{26, 0xF8, 0x00}, {30, 0xF2, 0x08}}, checkCompoundFile),
      signature("a Lotus 1-2-3 worksheet (WKS)", {{0, "\x00\x00\x02\x00\x04\x04"sv}}, {}, checkEndRecord<0x00000001>),
      signature("a Lotus 1-2-3 worksheet (WK1)", {{0, "\x00\x00\x02\x00\x06\x04"sv}}, {}, checkEndRecord<0x00000001>),
      signature("an Excel worksheet (BIFF2)", {{0, "\x09\x00\x04\x00"sv}}, {}, checkBiff),
      signature("an Excel worksheet (BIFF3)", {{0, "\x09\x02\x06\x00"sv}}, {}, checkBiff),
      signature("an Excel worksheet (BIFF4)", {{0, "\x09\x04\x06\x00"sv}}, {}, checkBiff),
      // dBASE III to V and FoxPro: a version byte with its lowest bit set
      // (which one, the check says), a month and a day, and the reserved
      // bytes 12 to 27 and 30 to 31 zero.
      signature("a dBASE table (DBF)", {{12, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv}, {30, "\0\0"sv}},
                {{0, 0x01, 0x01}, {2, 0xF0, 0}, {3, 0xE0, 0}}, checkDbf, false, 0, "\x03\x83\x8B\xF5"sv),
      // The kinds of today.
      // The magic, and the image header chunk's length and type.
      signature("a PNG image", {{0, "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"sv}}, {}, checkPng),
      signature("a PDF document", {{0, "%PDF-1."sv}}, {}, checkPdf),
      // The magic, version 1 (of the identification and of the file), the
      // padding zero; a class and a byte order of 1 or 2.
      signature("an ELF program or library", {{0, "\x7F" "ELF"sv}, {6, "\x01"sv}, {9, "\0\0\0\0\0\0\0"sv}, {21, "\0\0"sv}},
                {{4, 0xFC, 0}, {5, 0xFC, 0}, {20, 0xFE, 0}, {23, 0xFE, 0}}, checkElf),
      // The magic, the payload fractions 64, 32 and 32, and the twenty
      // bytes reserved for expansion zero.
      signature("a SQLite database", {{0, "SQLite format 3\0"sv}, {21, "\x40\x20\x20"sv}, {72, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv}},
                {}, checkSqlite),
      // The version, fewer than 256 tables, and the search fields of so few.
      signature("a TrueType font", {{0, "\0\x01\0\0\0"sv}, {8, "\0"sv}}, {{6, 0xF0, 0}, {9, 0xF8, 0}, {10, 0xF0, 0}}, checkFont),
      signature("an OpenType font", {{0, "OTTO\0"sv}, {8, "\0"sv}}, {{6, 0xF0, 0}, {9, 0xF8, 0}, {10, 0xF0, 0}}, checkFont),
      signature("a Rich Text Format document", {{0, "{\\rtf"sv}}, {}, nullptr, true),
      signature("a PostScript document", {{0, "%!PS"sv}}, {}, nullptr, true),
  };
  return table;
}

}  // namespace mgvl::recover
