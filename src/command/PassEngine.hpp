#pragma once

// The file pass engine: rewrites the open file in place with every pen.
// Each pen's pass combines every byte of the file with the next byte of
// the keystream its pen seeds, working through 512-byte blocks and a
// shorter tail, with one progress glyph per piece. The file, the glyphs
// and the report end as one pass after another leaves them, whichever road
// the passes take.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "command/PenScanner.hpp"
#include "keystream/CombinedKeystream.hpp"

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
// pass after another, one piece at a time, as the old program went. The
// other roads take the form of the keystream that costs least for the
// file and the pens, or the one given, for a test of that form on a short
// file.
struct PassRoads {
  std::size_t blocksPerRun = BLOCKS_PER_RUN;
  std::optional<KeystreamForm> form;
};

// The file is open in byte mode under the number given; the progress line
// has been begun by the driver, which also ends it.
//
// The file must not change under the passes: a read that finds less than
// the length measured at the start, a length that differs at the start of
// a later pass or before the close, a file that no longer holds a run
// about to be written back (on the roads that move runs), or a name that
// no longer leads to the file ends the run with "Path/File access error",
// the file left as it stands.
void runPasses(Runtime& runtime, std::int16_t fileNumber, const PenList& pens,
               const PassRoads& roads = {});

}  // namespace mgvl
