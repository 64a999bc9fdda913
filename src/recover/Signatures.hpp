#pragma once

// The first bytes of common file kinds of the DOS era: archives,
// programs, images, word-processor and spreadsheet files. When nothing is
// said about the original, each of them is tried as the known bytes.

#include <string_view>
#include <vector>

#include "recover/KeyClues.hpp"

namespace mgvl::recover {

struct Signature {
  std::string_view kind;  // "a ZIP archive"
  KnownBytes bytes;
};

const std::vector<Signature>& builtInSignatures();

}  // namespace mgvl::recover
