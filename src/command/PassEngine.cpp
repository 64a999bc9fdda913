#include "command/PassEngine.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "keystream/KeystreamTable.hpp"
#include "keystream/PassKeystream.hpp"
#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

constexpr std::int16_t FILE_NUMBER = 1;
constexpr std::int64_t BLOCK_LENGTH = BLOCK_SIZE;
constexpr std::size_t RUN_BUFFER_ALIGNMENT = 4096;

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

// The blocks of a run whose one write failed or fell short, from the first
// block the write did not take whole: each is written back on its own from
// the bytes already read and combined in memory, with its glyph before it.
// Whatever the failed write left on the disk is overwritten with the same
// bytes; it is never read back, since combining it a second time would
// undo it.
void writeBackBlockByBlock(Runtime& runtime, std::int64_t firstBlock, ByteView combined) {
  for (std::int64_t b = firstBlock; !combined.empty(); ++b) {
    printMark(runtime, markOfBlock(b));
    writeAt(runtime, FILE_NUMBER, positionOfBlock(b), combined.first(BLOCK_SIZE));
    combined = combined.subspan(BLOCK_SIZE);
  }
}

// --- The fast road: a run of blocks with one transfer each way ----------------------

// The memory of all passes, made once: the run buffer and the key table.
// The buffer starts on a page boundary, where the system's copies into and
// out of it run at their full speed (at some other offsets they take twice
// as long or more).
class PassMemory {
 public:
  // A buffer of at least `size` bytes; it grows only if a later pass needs
  // more than the first.
  MutableByteView runBuffer(std::size_t size) {
    if (size > size_) {
      buffer_.reset(static_cast<Byte*>(
          ::operator new[](size, std::align_val_t{RUN_BUFFER_ALIGNMENT})));
      size_ = size;
    }
    assert(reinterpret_cast<std::uintptr_t>(buffer_.get()) % RUN_BUFFER_ALIGNMENT == 0);
    return MutableByteView(buffer_.get(), size);
  }

  KeystreamTable& keyTable() {
    if (!table_) table_.emplace();
    return *table_;
  }

 private:
  struct Release {
    void operator()(Byte* bytes) const {
      ::operator delete[](bytes, std::align_val_t{RUN_BUFFER_ALIGNMENT});
    }
  };
  std::unique_ptr<Byte[], Release> buffer_;
  std::size_t size_ = 0;
  std::optional<KeystreamTable> table_;
};

// Where the key bytes of a pass's runs come from: the table, once the pass
// has enough whole blocks to pay for making it, else the lanes. Either way
// the generator moves on by the run's length, so that the exact road, if a
// later run needs it, goes on from the right state.
class RunKeys {
 public:
  RunKeys(KeystreamGenerator& generator, KeystreamTable* table)
      : generator_(generator), table_(table) {
    if (table_ != nullptr) table_->build(generator_.state());
  }

  void combine(std::int64_t firstBlock, MutableByteView run) {
    if (table_ == nullptr) {
      generator_.combineKeyBytes(run);
      return;
    }
    table_->combine(static_cast<std::uint64_t>(firstBlock) * BLOCK_SIZE, run);
    generator_.advanceBy(run.size());
  }

 private:
  KeystreamGenerator& generator_;
  KeystreamTable* table_;
};

// The run is read, combined and written back whole, and its glyphs are
// printed once it is written; nothing can show them in between. When a
// transfer of the run fails, the run is done again on the exact road, so
// that the failure ends as it does block by block: the glyphs up to the
// block in hand printed, the blocks before it written, the block in hand as
// the system left it. A write that falls short has put the blocks before
// the place where it stopped on the disk whole, as block by block would
// have; the exact road takes over at the block where it stopped.
void rewriteRun(Runtime& runtime, KeystreamGenerator& generator, RunKeys& keys,
                std::int64_t firstBlock, std::int64_t count, MutableByteView buffer,
                ByteView marks) {
  const MutableByteView run = buffer.first(static_cast<std::size_t>(count) * BLOCK_SIZE);
  const ByteView runMarks =
      marks.subspan(static_cast<std::size_t>(firstBlock % 2), static_cast<std::size_t>(count));
  const std::int64_t position = positionOfBlock(firstBlock);
  if (!tryReadRun(runtime, FILE_NUMBER, position, run)) {
    rewriteBlocksOneByOne(runtime, generator, firstBlock, count);
    return;
  }
  keys.combine(firstBlock, run);
  const std::size_t written = tryWriteRun(runtime, FILE_NUMBER, position, run);
  const std::size_t wholeBlocksWritten = std::min(written, run.size()) / BLOCK_SIZE;
  printGlyphItems(runtime, runMarks.first(wholeBlocksWritten));
  if (written < run.size()) {
    writeBackBlockByBlock(runtime, firstBlock + static_cast<std::int64_t>(wholeBlocksWritten),
                          ByteView(run).subspan(wholeBlocksWritten * BLOCK_SIZE));
  }
}

// The glyphs of blocks 0, 1, 2, ...: a run starting at block b takes its
// glyphs from position b mod 2.
ByteString alternatingMarks(std::size_t count) {
  ByteString marks(count + 1);
  for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = markOfBlock(static_cast<std::int64_t>(i));
  return marks;
}

// The table pays for itself from one table's worth of whole blocks on;
// shorter passes take their key bytes from the lanes.
KeystreamTable* keyTableFor(PassMemory& memory, std::int64_t blocks) {
  const bool longEnough = static_cast<std::uint64_t>(blocks) * BLOCK_SIZE >= KEY_TABLE_LENGTH;
  return longEnough ? &memory.keyTable() : nullptr;
}

void rewriteWholeBlocks(Runtime& runtime, KeystreamGenerator& generator, std::int64_t blocks,
                        std::size_t blocksPerRun, PassMemory& memory) {
  if (blocksPerRun <= 1 || blocks <= 1) {
    rewriteBlocksOneByOne(runtime, generator, 0, blocks);
    return;
  }
  const auto runLength = static_cast<std::int64_t>(
      std::min<std::uint64_t>(blocksPerRun, static_cast<std::uint64_t>(blocks)));
  const MutableByteView buffer = memory.runBuffer(static_cast<std::size_t>(runLength) * BLOCK_SIZE);
  const ByteString marks = alternatingMarks(static_cast<std::size_t>(runLength));
  RunKeys keys(generator, keyTableFor(memory, blocks));
  for (std::int64_t first = 0; first < blocks; first += runLength) {
    const std::int64_t count = std::min(runLength, blocks - first);
    rewriteRun(runtime, generator, keys, first, count, buffer, marks);
  }
}

void runPassWith(Runtime& runtime, KeystreamGenerator& generator, Pen pen,
                 std::size_t blocksPerRun, PassMemory& memory) {
  // The reseed: the pen with its sign flipped seeds the generator, which
  // then stands one advance past the seed.
  startPass(generator, pen);

  // The length is asked twice, once for the blocks and once for the tail.
  const std::int64_t wholeBlocks = fileLength(runtime, FILE_NUMBER) / BLOCK_LENGTH;
  const std::int64_t tailLength = fileLength(runtime, FILE_NUMBER) % BLOCK_LENGTH;

  rewriteWholeBlocks(runtime, generator, wholeBlocks, blocksPerRun, memory);
  if (tailLength > 0) {
    ByteString tail(static_cast<std::size_t>(tailLength));
    rewritePiece(runtime, generator, TAIL_MARK, positionOfBlock(wholeBlocks), tail);
  }
}

}  // namespace

void runPass(Runtime& runtime, KeystreamGenerator& generator, Pen pen, std::size_t blocksPerRun) {
  PassMemory memory;
  runPassWith(runtime, generator, pen, blocksPerRun, memory);
}

void runPasses(Runtime& runtime, KeystreamGenerator& generator, const PenList& pens,
               std::size_t blocksPerRun) {
  PassMemory memory;
  for (Pen pen : pens) runPassWith(runtime, generator, pen, blocksPerRun, memory);
}

}  // namespace mgvl
