#include "recover/Crc32.hpp"

#include <array>

namespace mgvl::recover {

namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320;

constexpr std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? POLYNOMIAL ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> TABLE = makeTable();

}  // namespace

std::uint32_t crc32Of(ByteView bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (Byte byte : bytes) crc = TABLE[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFF;
}

}  // namespace mgvl::recover
