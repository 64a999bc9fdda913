#pragma once

// Console text, file names and pen words are bytes of code page 437, never
// characters of some implied encoding. Positions in the program's own text
// rules count from 1; these containers, like the rest of C++, count from 0.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mgvl {

using Byte = std::uint8_t;
using ByteString = std::vector<Byte>;
using ByteView = std::span<const Byte>;
using MutableByteView = std::span<Byte>;

// The bytes of a text written in the source: only for the program's fixed
// texts, which are plain ASCII.
inline ByteString bytesOf(std::string_view text) {
  return ByteString(text.begin(), text.end());
}

// The capital of a to z; every other byte, those of 128 and above too,
// stays as it is. This is the one case rule of names, pens and commands.
constexpr Byte toCapital(Byte byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<Byte>(byte - ('a' - 'A')) : byte;
}

// Equal but for the case of a to z.
inline bool sameIgnoringCase(std::span<const Byte> a, std::span<const Byte> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toCapital(a[i]) != toCapital(b[i])) return false;
  }
  return true;
}

inline ByteString& append(ByteString& text, ByteView more) {
  text.insert(text.end(), more.begin(), more.end());
  return text;
}

// Overwrites a secret (the pens, a text that holds them) and empties it.
// The stores go through a volatile pointer, which no compiler may drop as
// dead before the memory is given back.
template <typename T>
void wipe(std::vector<T>& secret) {
  volatile T* element = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) element[i] = T{};
  secret.clear();
}

}  // namespace mgvl
