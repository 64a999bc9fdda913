#include "recover/KindFixtures.hpp"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "recover/Crc32.hpp"
#include "recover/Signatures.hpp"

namespace mgvl::testing {

using namespace std::string_view_literals;

namespace {

void put(ByteString& bytes, std::size_t at, std::string_view text) {
  if (bytes.size() < at + text.size()) bytes.resize(at + text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}
void put16(ByteString& bytes, std::size_t at, unsigned value) {
  const char b[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  put(bytes, at, std::string_view(b, 2));
}
void put32(ByteString& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, value & 0xFFFF);
  put16(bytes, at + 2, value >> 16);
}

}  // namespace

ByteString randomBytes(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  ByteString bytes(length);
  for (Byte& byte : bytes) byte = static_cast<Byte>(random());
  return bytes;
}

recover::Assumption kindAssumption(std::string_view kind) {
  for (const recover::Signature& signature : recover::builtInSignatures()) {
    if (signature.kind == kind) return recover::Assumption{std::string(kind), signature.bytes, signature.textLike, &signature};
  }
  throw std::logic_error("no kind " + std::string(kind));
}

// One stored file, its central directory entry and the end record.
ByteString zipArchive() {
  ByteString zip;
  put(zip, 0, "PK\x03\x04\x14\x00\x00\x00\x00\x00\x21\x6C\x2F\x1A"sv);
  put32(zip, 14, 0x12345678);  // the CRC is not checked
  put32(zip, 18, 7);
  put32(zip, 22, 7);
  put16(zip, 26, 5);
  put16(zip, 28, 0);
  put(zip, 30, "A.TXThello\r\n");
  const std::size_t directory = zip.size();
  put(zip, directory, "PK\x01\x02\x14\x00\x14\x00\x00\x00\x00\x00\x21\x6C\x2F\x1A"sv);
  put32(zip, directory + 16, 0x12345678);
  put32(zip, directory + 20, 7);
  put32(zip, directory + 24, 7);
  put16(zip, directory + 28, 5);
  put(zip, directory + 30, std::string(12, '\0'));
  put32(zip, directory + 42, 0);
  put(zip, directory + 46, "A.TXT");
  const std::size_t end = zip.size();
  put(zip, end, "PK\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00"sv);
  put32(zip, end + 12, static_cast<std::uint32_t>(end - directory));
  put32(zip, end + 16, static_cast<std::uint32_t>(directory));
  put16(zip, end + 20, 0);
  return zip;
}

ByteString arjArchive() {
  ByteString arj = randomBytes(600, 4);
  constexpr unsigned BASIC = 40;
  put(arj, 0, "\x60\xEA"sv);
  put16(arj, 2, BASIC);
  put(arj, 4, "\x1E\x06\x01\x00\x00\x00\x02\x00"sv);  // header size 30, versions, DOS, type 2
  put(arj, 4 + 30, "TEST.ARJ\0\0"sv);
  put32(arj, 4 + BASIC, recover::crc32Of(ByteView(arj).subspan(4, BASIC)));
  put16(arj, 8 + BASIC, 0);
  return arj;
}

ByteString dosProgram() {
  ByteString exe = randomBytes(3000, 5);
  put(exe, 0, "MZ");
  put16(exe, 2, 3000 % 512);
  put16(exe, 4, 3000 / 512 + 1);
  put16(exe, 6, 0);
  put16(exe, 8, 2);
  put16(exe, 0x18, 0x1C);
  put16(exe, 0x1A, 0);
  exe[0x19] = 0;
  return exe;
}

ByteString bmpImage() {
  ByteString bmp = randomBytes(54 + 1024 + 64 * 64, 6);
  put(bmp, 0, "BM");
  put32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  put32(bmp, 6, 0);
  put32(bmp, 10, 54 + 1024);
  put32(bmp, 14, 40);
  put32(bmp, 18, 64);
  put32(bmp, 22, 64);
  put16(bmp, 26, 1);
  put16(bmp, 28, 8);
  return bmp;
}

ByteString pcxImage() {
  ByteString pcx = randomBytes(5000, 7);
  put(pcx, 0, "\x0A\x05\x01\x08"sv);
  put16(pcx, 4, 0);
  put16(pcx, 6, 0);
  put16(pcx, 8, 319);
  put16(pcx, 10, 199);
  pcx[64] = 0;
  pcx[65] = 1;
  put16(pcx, 66, 320);
  put16(pcx, 68, 1);
  put(pcx, 74, std::string(54, '\0'));
  return pcx;
}

ByteString dbaseTable() {
  ByteString dbf;
  put(dbf, 0, "\x03\x5F\x07\x15"sv);  // dBASE III, 21 July 1995
  put32(dbf, 4, 3);
  put16(dbf, 8, 97);
  put16(dbf, 10, 16);
  put(dbf, 12, std::string(20, '\0'));
  put(dbf, 32, "NAME\0\0\0\0\0\0\0C\0\0\0\0\x0A\0"sv);
  put(dbf, 50, std::string(14, '\0'));
  put(dbf, 64, "AMOUNT\0\0\0\0\0N\0\0\0\0\x05\0"sv);
  put(dbf, 82, std::string(14, '\0'));
  put(dbf, 96, "\x0D");
  // Three records: the deletion mark, ten bytes of name, five of amount.
  put(dbf, 97, " Orrin     00120 Vell      00075 Traders   01250\x1A");
  return dbf;
}

ByteString gzipFile() {
  // 39 lines "Line N: the ledgers were checked.\n", compressed by gzip -9n.
  const std::string_view made =
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x8d\xd4\xcb\x0d\xc2\x50\x14\x03\xd1\x3d\x55\xbc\x0a\x10"
      "\xb6\xc3\x27\xd4\x90\x2e\x92\x2b\x82\x40\x2c\x02\x52\xda\x47\x34\xc0\x64\x3f\xab\x23\xcb\xc3\xfd"
      "\x55\x4d\xd7\xf6\x99\xab\x3d\x6b\xba\xd5\xf2\x6e\x6b\x2d\xd5\xc6\xb9\xc6\x47\x4d\xfb\xdd\xf0\x2b"
      "\x8c\x45\xb0\xe8\xb0\x38\x62\x71\xc2\xe2\x8c\xc5\x05\x8b\x1e\x0b\x1d\x38\x61\x55\x31\xab\xd8\x55"
      "\x0c\x2b\x96\x15\xd3\x8a\x6d\xc5\xb8\x62\x5d\xb3\xae\x37\x6c\x96\x75\xcd\xba\x66\x5d\xb3\xae\x59"
      "\xd7\xac\x6b\xd6\x35\xeb\x86\x75\xc3\xba\xd9\x70\x09\xac\x1b\xd6\x0d\xeb\x86\x75\xc3\xba\x61\xdd"
      "\xfc\xd5\xfd\x02\x78\xe6\x4a\x6f\x4c\x05\x00\x00"sv;
  return ByteString(made.begin(), made.end());
}

}  // namespace mgvl::testing
