#pragma once

// The common file kinds of the DOS era: archives, programs, images,
// word-processor, spreadsheet and database files. Each has the bytes its
// files begin with, which a search takes as known, and a check of the
// fields its own structure carries (lengths that must agree with the
// file's, checksums, reserved bytes), which a restored file must pass.
// The check weighs what it checked by the rules of KindChecks.hpp: the
// first bytes count as known bits, a field in a range only decides whether
// the file can be of the kind, and a part that ties the file together
// counts only when it was found and agrees.

#include <string>
#include <string_view>
#include <vector>

#include "recover/FileSample.hpp"
#include "recover/KindChecks.hpp"
#include "recover/KeyClues.hpp"

namespace mgvl::recover {

using StructureCheck = StructureVerdict (*)(const FileSample& restored);

struct Signature {
  std::string_view kind;  // "a ZIP archive"
  KnownBytes bytes;
  // The bytes after the first ones are a text, and are scored as one.
  bool textLike = false;
  StructureCheck check = nullptr;
  // A byte that the kind's files hold one of several values at (the
  // version byte of a table), which the check tells apart; a known byte
  // there that is one of them names the kind as surely as a signature byte.
  std::uint64_t choiceOffset = 0;
  std::string_view choices;
};

const std::vector<Signature>& builtInSignatures();

}  // namespace mgvl::recover
