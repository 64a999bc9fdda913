#include "command/PassEngine.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

constexpr std::int16_t FILE_NUMBER = 1;
constexpr std::int64_t BLOCK_LENGTH = BLOCK_SIZE;

// --- The block rules, shared by both roads -----------------------------------

Byte markOfBlock(std::int64_t block) { return block % 2 == 0 ? EVEN_BLOCK_MARK : ODD_BLOCK_MARK; }

std::int64_t positionOfBlock(std::int64_t block) { return block * BLOCK_LENGTH + 1; }

void printMark(Runtime& runtime, Byte mark) { printText(runtime, ByteView(&mark, 1)); }

// --- The exact road: one piece at a time ----------------------------------------

// Every byte of the piece becomes the byte exclusive-ORed with the next key
// byte: the keystream runs on across the pieces of a pass.
void combine(KeystreamGenerator& generator, MutableByteView piece) {
  for (Byte& byte : piece) byte ^= generator.nextKeyByte();
}

// One piece: its glyph, then it is read, combined and written back to the
// same place before the next piece is read.
void rewritePiece(Runtime& runtime, KeystreamGenerator& generator, Byte mark,
                  std::int64_t position, MutableByteView piece) {
  printMark(runtime, mark);
  readAt(runtime, FILE_NUMBER, position, piece);
  combine(generator, piece);
  writeAt(runtime, FILE_NUMBER, position, piece);
}

void rewriteBlocksOneByOne(Runtime& runtime, KeystreamGenerator& generator,
                           std::int64_t firstBlock, std::int64_t count) {
  std::array<Byte, BLOCK_SIZE> block{};
  for (std::int64_t b = firstBlock; b < firstBlock + count; ++b) {
    rewritePiece(runtime, generator, markOfBlock(b), positionOfBlock(b), block);
  }
}

// The blocks of a run whose one write failed, written back one by one from
// the bytes already read and combined in memory. Whatever the failed write
// left on the disk is overwritten with the same bytes; it is never read
// back, since combining it a second time would undo it.
void writeBackBlockByBlock(Runtime& runtime, std::int64_t firstBlock, ByteView combined) {
  for (std::int64_t b = firstBlock; !combined.empty(); ++b) {
    printMark(runtime, markOfBlock(b));
    writeAt(runtime, FILE_NUMBER, positionOfBlock(b), combined.first(BLOCK_SIZE));
    combined = combined.subspan(BLOCK_SIZE);
  }
}

// --- The fast road: a run of blocks with one transfer each way ----------------------

// The run is read, combined and written back whole, and its glyphs are
// printed once it is written; nothing can show them in between. When a
// transfer of the run fails, the run is done again on the exact road, so
// that the failure ends as it does block by block: the glyphs up to the
// block in hand printed, the blocks before it written, the block in hand as
// the system left it.
void rewriteRun(Runtime& runtime, KeystreamGenerator& generator, std::int64_t firstBlock,
                std::int64_t count, MutableByteView buffer, ByteView marks) {
  const MutableByteView run = buffer.first(static_cast<std::size_t>(count) * BLOCK_SIZE);
  const std::int64_t position = positionOfBlock(firstBlock);
  if (!tryReadRun(runtime, FILE_NUMBER, position, run)) {
    rewriteBlocksOneByOne(runtime, generator, firstBlock, count);
    return;
  }
  generator.combineKeyBytes(run);
  if (!tryWriteRun(runtime, FILE_NUMBER, position, run)) {
    writeBackBlockByBlock(runtime, firstBlock, run);
    return;
  }
  printGlyphItems(runtime, marks.subspan(static_cast<std::size_t>(firstBlock % 2),
                                         static_cast<std::size_t>(count)));
}

// The glyphs of blocks 0, 1, 2, ...: a run starting at block b takes its
// glyphs from position b mod 2.
ByteString alternatingMarks(std::size_t count) {
  ByteString marks(count + 1);
  for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = markOfBlock(static_cast<std::int64_t>(i));
  return marks;
}

void rewriteWholeBlocks(Runtime& runtime, KeystreamGenerator& generator, std::int64_t blocks,
                        std::size_t blocksPerRun) {
  if (blocksPerRun <= 1 || blocks <= 1) {
    rewriteBlocksOneByOne(runtime, generator, 0, blocks);
    return;
  }
  const auto runLength = static_cast<std::int64_t>(
      std::min<std::uint64_t>(blocksPerRun, static_cast<std::uint64_t>(blocks)));
  std::vector<Byte> buffer(static_cast<std::size_t>(runLength) * BLOCK_SIZE);
  const ByteString marks = alternatingMarks(static_cast<std::size_t>(runLength));
  for (std::int64_t first = 0; first < blocks; first += runLength) {
    const std::int64_t count = std::min(runLength, blocks - first);
    rewriteRun(runtime, generator, first, count, buffer, marks);
  }
}

}  // namespace

void runPass(Runtime& runtime, KeystreamGenerator& generator, Pen pen, std::size_t blocksPerRun) {
  // The reseed: the pen with its sign flipped seeds the generator, which
  // then stands one advance past the seed.
  generator.draw(-pen);

  // The length is asked twice, once for the blocks and once for the tail.
  const std::int64_t wholeBlocks = fileLength(runtime, FILE_NUMBER) / BLOCK_LENGTH;
  const std::int64_t tailLength = fileLength(runtime, FILE_NUMBER) % BLOCK_LENGTH;

  rewriteWholeBlocks(runtime, generator, wholeBlocks, blocksPerRun);
  if (tailLength > 0) {
    ByteString tail(static_cast<std::size_t>(tailLength));
    rewritePiece(runtime, generator, TAIL_MARK, positionOfBlock(wholeBlocks), tail);
  }
}

void runPasses(Runtime& runtime, KeystreamGenerator& generator, const PenList& pens,
               std::size_t blocksPerRun) {
  for (Pen pen : pens) runPass(runtime, generator, pen, blocksPerRun);
}

}  // namespace mgvl
