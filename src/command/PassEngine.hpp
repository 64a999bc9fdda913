#pragma once

// The file pass engine: rewrites the open file in place, one full pass per
// pen. Each pass reseeds the keystream from the pen and combines every byte
// of the file with the next key byte, working through 512-byte blocks and a
// shorter tail, with one progress glyph per piece.

#include <cstddef>
#include <cstdint>

#include "command/PenScanner.hpp"
#include "keystream/KeystreamGenerator.hpp"

namespace mgvl {

struct Runtime;

inline constexpr std::size_t BLOCK_SIZE = 512;

// The progress glyphs, printed before the piece they stand for.
inline constexpr Byte EVEN_BLOCK_MARK = 24;  // ↑ before a block with an even number
inline constexpr Byte ODD_BLOCK_MARK = 25;   // ↓ before a block with an odd number
inline constexpr Byte TAIL_MARK = 18;        // ↕ before the tail

// While no transfer fails, whole blocks move this many at a time (512 KiB),
// every pass at once: the file and the console end with the same bytes as
// one pass after another, block by block, at a fraction of the system
// calls and with one read and one write of the file for any number of pens.
inline constexpr std::size_t BLOCKS_PER_RUN = 1024;

// How the passes move the file. The program takes the defaults; the tests
// take others to compare the roads. Runs of 1 block are the exact road: one
// pass after another, one piece at a time, as the old program went. Several
// pens take their combined keystream from one period of the generator when
// that pays, or always, for a test of that road on a short file.
struct PassRoads {
  std::size_t blocksPerRun = BLOCKS_PER_RUN;
  bool periodAlways = false;
};

// The file is file number 1, open in byte mode; the progress line has been
// begun by the driver, which also ends it.
//
// The file must not change under the passes: a read that finds less than
// the length measured at the start, a length that differs at the start of
// a later pass or before the close, or a name that no longer leads to the
// file ends the run with "Path/File access error", the file left as it
// stands.
void runPasses(Runtime& runtime, KeystreamGenerator& generator, const PenList& pens,
               const PassRoads& roads = {});
void runPass(Runtime& runtime, KeystreamGenerator& generator, Pen pen,
             const PassRoads& roads = {});

}  // namespace mgvl
