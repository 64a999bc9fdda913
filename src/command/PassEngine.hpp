#pragma once

// The file pass engine: rewrites the open file in place, one full pass per
// pen. Each pass reseeds the keystream from the pen and combines every byte
// of the file with the next key byte, working through 512-byte blocks and a
// shorter tail, with one progress glyph per piece.

#include <cstddef>

#include "command/PenScanner.hpp"
#include "keystream/KeystreamGenerator.hpp"

namespace mgvl {

struct Runtime;

inline constexpr std::size_t BLOCK_SIZE = 512;

// The progress glyphs, printed before the piece they stand for.
inline constexpr Byte EVEN_BLOCK_MARK = 24;  // ↑ before a block with an even number
inline constexpr Byte ODD_BLOCK_MARK = 25;   // ↓ before a block with an odd number
inline constexpr Byte TAIL_MARK = 18;        // ↕ before the tail

// While no transfer fails, whole blocks move this many at a time (512 KiB):
// the file and the console see the same bytes in the same order as block
// by block, at a fraction of the system calls. 1 moves every block alone.
inline constexpr std::size_t BLOCKS_PER_RUN = 1024;

// The file is file number 1, open in byte mode; the progress line has been
// begun by the driver, which also ends it.
void runPasses(Runtime& runtime, KeystreamGenerator& generator, const PenList& pens,
               std::size_t blocksPerRun = BLOCKS_PER_RUN);
void runPass(Runtime& runtime, KeystreamGenerator& generator, Pen pen,
             std::size_t blocksPerRun = BLOCKS_PER_RUN);

}  // namespace mgvl
