#include "runtime/RunTimeError.hpp"

#include <string_view>

namespace mgvl {

namespace {

// FNV-1a over the bytes, folded to 16 bits: a stable number for a name.
std::uint16_t foldedHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

std::string_view baseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The segment names the source file of the call, the offset its line.
CodeAddress addressOf(const CallSite& site) {
  return CodeAddress{foldedHash(baseName(site.file)), static_cast<std::uint16_t>(site.line)};
}

void raiseRunTimeError(RunTimeErrorCode code, CodeAddress where) {
  throw RaisedRunTimeError{code, where};
}

}  // namespace mgvl
