#pragma once

// The kinds of file people have today, each checked by the structure it
// carries through the file, not by its header alone: a header is a few
// bytes that anything may begin with, while a PNG image's chunks each
// carry a CRC-32, a PDF document ends with the pointer to its
// cross-reference table, an ELF program's section table lies where its
// header says, a SQLite database holds as many pages as its header
// counts, a font's tables have the checksums its directory gives, and a
// compound file's allocation table and root directory lie in the sectors
// its header names.
//
// Each check is a pure function of the restored file. A part of the
// structure that the sample holds is checked: wrong, and the file is not
// of the kind (a real file never fails it); right, and its bits count.
// A part that the sample does not hold (the middle of a long file) counts
// nothing. Header fields are checked too, but count nothing: whoever
// writes a header writes all of it.

#include "recover/FileSample.hpp"
#include "recover/Signatures.hpp"

namespace mgvl::recover {

StructureVerdict checkPng(const FileSample& restored);
StructureVerdict checkPdf(const FileSample& restored);
StructureVerdict checkElf(const FileSample& restored);
StructureVerdict checkSqlite(const FileSample& restored);
StructureVerdict checkFont(const FileSample& restored);
StructureVerdict checkCompoundFile(const FileSample& restored);

}  // namespace mgvl::recover
