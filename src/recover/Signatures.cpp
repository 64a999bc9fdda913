#include "recover/Signatures.hpp"

#include <initializer_list>

namespace mgvl::recover {

namespace {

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
                    std::initializer_list<Masked> masked = {}) {
  Signature made{kind, {}};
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
      signature("a ZIP archive", {{0, "PK\x03\x04"sv}}),
      // The main header: shorter than 4 KiB, and of file type 2.
      signature("an ARJ archive", {{0, "\x60\xEA"sv}, {10, "\x02"sv}}, {{3, 0xF0, 0}}),
      signature("an LHA or LZH archive", {{2, "-lh"sv}, {6, "-"sv}}),
      signature("a ZOO archive", {{0, "ZOO "sv}, {20, "\xDC\xA7\xC4\xFD"sv}}),
      signature("a RAR archive", {{0, "Rar!\x1A\x07\x00"sv}}),
      // Deflated, and the reserved flag bits clear.
      signature("a gzip file", {{0, "\x1F\x8B\x08"sv}}, {{3, 0xE0, 0}}),
      // Fewer than 512 bytes in the last page, a relocation table that
      // starts in the first 256 bytes, and overlay number 0: a program.
      signature("a DOS program (EXE)", {{0, "MZ"sv}, {0x19, "\x00\x00\x00"sv}}, {{3, 0xFE, 0}}),
      signature("a GIF image", {{0, "GIF8"sv}, {5, "a"sv}}),
      // Run-length encoding, a version from 0 to 5, the reserved byte zero.
      signature("a PCX image", {{0, "\x0A"sv}, {2, "\x01"sv}, {64, "\x00"sv}}, {{1, 0xF8, 0}}),
      signature("a TIFF image", {{0, "II*\x00"sv}}),
      signature("a TIFF image", {{0, "MM\x00*"sv}}),
      signature("a JPEG image", {{0, "\xFF\xD8\xFF\xE0"sv}, {6, "JFIF\x00"sv}}),
      // Reserved words zero, and a header of less than 256 bytes.
      signature("a BMP image", {{0, "BM"sv}, {6, "\x00\x00\x00\x00"sv}, {15, "\x00\x00\x00"sv}}),
      signature("a WordPerfect document", {{0, "\xFFWPC"sv}}),
      signature("a Word for DOS document", {{0, "\x31\xBE\x00\x00\x00\xAB"sv}}),
      signature("a Word or Excel file of Windows (compound file)",
                {{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}}),
      signature("a Lotus 1-2-3 worksheet (WKS)", {{0, "\x00\x00\x02\x00\x04\x04"sv}}),
      signature("a Lotus 1-2-3 worksheet (WK1)", {{0, "\x00\x00\x02\x00\x06\x04"sv}}),
      signature("an Excel worksheet (BIFF2)", {{0, "\x09\x00\x04\x00"sv}}),
      signature("an Excel worksheet (BIFF3)", {{0, "\x09\x02\x06\x00"sv}}),
      signature("an Excel worksheet (BIFF4)", {{0, "\x09\x04\x06\x00"sv}}),
      signature("a Rich Text Format document", {{0, "{\\rtf"sv}}),
      signature("a PostScript document", {{0, "%!PS"sv}}),
  };
  return table;
}

}  // namespace mgvl::recover
