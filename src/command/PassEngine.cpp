#include "command/PassEngine.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "keystream/CombinedKeystream.hpp"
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

// Another program changed the file under the passes (it holds no lock that
// would keep it out). The old program had no word of its own for that;
// its "Path/File access error" is the one for a file that cannot be used
// as the program asked, which is what the file has become.
constexpr RunTimeErrorCode FILE_CHANGED = PATH_FILE_ACCESS_ERROR;

// --- The block rules, shared by every road -------------------------------------

Byte markOfBlock(std::int64_t block) { return block % 2 == 0 ? EVEN_BLOCK_MARK : ODD_BLOCK_MARK; }

std::int64_t positionOfBlock(std::int64_t block) { return block * BLOCK_LENGTH + 1; }

// Byte k of the file takes key byte k of every pass.
std::uint64_t keyOffsetOfBlock(std::int64_t block) {
  return static_cast<std::uint64_t>(block) * BLOCK_SIZE;
}

void printMark(Runtime& runtime, Byte mark) { printText(runtime, ByteView(&mark, 1)); }


// --- The file as the passes find it --------------------------------------------

// The length a pass measures at its start: whole blocks and a tail.
struct FileShape {
  std::int64_t wholeBlocks = 0;
  std::int64_t tailLength = 0;

  friend bool operator==(const FileShape&, const FileShape&) = default;
};

// Reported where it was found: the service that found the change has noted
// its call as the place of the failure.
[[noreturn]] void failFileChanged(Runtime& runtime) {
  raiseRunTimeError(FILE_CHANGED, runtime.callSite);
}

// The length is asked twice, once for the blocks and once for the tail; two
// answers that differ mean that the file changed in between.
FileShape measureFile(Runtime& runtime) {
  const std::int64_t forBlocks = fileLength(runtime, FILE_NUMBER);
  const std::int64_t forTail = fileLength(runtime, FILE_NUMBER);
  if (forTail != forBlocks) failFileChanged(runtime);
  return FileShape{forBlocks / BLOCK_LENGTH, forTail % BLOCK_LENGTH};
}

// The name the file was opened by must still lead to it: one that leads to
// another file, or to none, means that the file was renamed or replaced.
void checkStillTheFileNamed(Runtime& runtime) {
  if (!isStillTheFileNamed(runtime, FILE_NUMBER)) failFileChanged(runtime);
}

// Every pass after the first finds the file as the first pass did.
void startLaterPass(Runtime& runtime, const FileShape& first) {
  if (measureFile(runtime) != first) failFileChanged(runtime);
  checkStillTheFileNamed(runtime);
}

// So does the close: work done on a file that is not the user's any more,
// or on part of a file, is not reported as done.
void checkBeforeTheClose(Runtime& runtime, const FileShape& first) {
  if (fileLength(runtime, FILE_NUMBER) != first.wholeBlocks * BLOCK_LENGTH + first.tailLength) {
    failFileChanged(runtime);
  }
  checkStillTheFileNamed(runtime);
}

// --- The exact road: one piece at a time ----------------------------------------

// Every byte of the piece becomes the byte exclusive-ORed with the next key
// byte: the keystream runs on across the pieces of a pass.
void combine(KeystreamGenerator& generator, MutableByteView piece) {
  for (Byte& byte : piece) byte ^= generator.nextKeyByte();
}

// Every piece moves through these two, whichever road it is on, so that a
// failure shows the same place in its report on every road.
//
// The engine asks only for bytes inside the length it measured: a piece
// that comes back short means the file is shorter than it was.
void readWhole(Runtime& runtime, std::int64_t position, MutableByteView piece) {
  if (readAt(runtime, FILE_NUMBER, position, piece) < piece.size()) failFileChanged(runtime);
}

void writePiece(Runtime& runtime, std::int64_t position, ByteView piece) {
  writeAt(runtime, FILE_NUMBER, position, piece);
}

// One piece: its glyph, then it is read, combined and written back to the
// same place before the next piece is read.
void rewritePiece(Runtime& runtime, KeystreamGenerator& generator, Byte mark,
                  std::int64_t position, MutableByteView piece) {
  printMark(runtime, mark);
  readWhole(runtime, position, piece);
  combine(generator, piece);
  writePiece(runtime, position, piece);
}

void rewriteBlocksOneByOne(Runtime& runtime, KeystreamGenerator& generator,
                           std::int64_t firstBlock, std::int64_t count) {
  std::array<Byte, BLOCK_SIZE> block{};
  for (std::int64_t b = firstBlock; b < firstBlock + count; ++b) {
    rewritePiece(runtime, generator, markOfBlock(b), positionOfBlock(b), block);
  }
}

void rewriteTail(Runtime& runtime, KeystreamGenerator& generator, const FileShape& shape) {
  ByteString tail(static_cast<std::size_t>(shape.tailLength));
  rewritePiece(runtime, generator, TAIL_MARK, positionOfBlock(shape.wholeBlocks), tail);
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
    writePiece(runtime, positionOfBlock(b), combined.first(BLOCK_SIZE));
    combined = combined.subspan(BLOCK_SIZE);
  }
}

// One pass after another, one piece at a time: the old program's road, and
// the one every faster road must end as.
void runPassesOneByOne(Runtime& runtime, KeystreamGenerator& generator, const PenList& pens,
                       const FileShape& first) {
  for (std::size_t pass = 0; pass < pens.size(); ++pass) {
    if (pass > 0) startLaterPass(runtime, first);
    startPass(generator, pens[pass]);
    rewriteBlocksOneByOne(runtime, generator, 0, first.wholeBlocks);
    if (first.tailLength > 0) rewriteTail(runtime, generator, first);
  }
}

// --- The fast road: every pass at once, a stretch at a time ------------------------

// A buffer on a page boundary, where the system's copies into and out of it
// run at their full speed (at some other offsets they take twice as long or
// more). It grows only if a later use needs more than the first.
class RunBuffer {
 public:
  MutableByteView get(std::size_t size) {
    if (size > size_) {
      bytes_.reset(static_cast<Byte*>(
          ::operator new[](size, std::align_val_t{RUN_BUFFER_ALIGNMENT})));
      size_ = size;
    }
    assert(reinterpret_cast<std::uintptr_t>(bytes_.get()) % RUN_BUFFER_ALIGNMENT == 0);
    return MutableByteView(bytes_.get(), size);
  }

 private:
  struct Release {
    void operator()(Byte* bytes) const {
      ::operator delete[](bytes, std::align_val_t{RUN_BUFFER_ALIGNMENT});
    }
  };
  std::unique_ptr<Byte[], Release> bytes_;
  std::size_t size_ = 0;
};

// A part of the file that moves in one transfer each way: a run of whole
// blocks, or the tail.
struct Stretch {
  std::int64_t firstBlock = 0;
  std::int64_t blocks = 0;  // 0 for the tail
  std::size_t size = 0;

  bool isTail() const { return blocks == 0; }
  std::int64_t position() const { return positionOfBlock(firstBlock); }
  std::uint64_t keyOffset() const { return keyOffsetOfBlock(firstBlock); }
};

// How the fast road cuts the file, the same for every pass: runs of whole
// blocks, the last one shorter, then the tail. `marks` holds the glyphs of
// blocks 0, 1, 2, ...: a run starting at block b takes its glyphs from
// position b mod 2.
struct Plan {
  FileShape shape;
  std::vector<Stretch> stretches;
  std::int64_t runLength = 0;
  ByteString marks;
  PassRoads roads;
};

Plan planOf(const FileShape& shape, const PassRoads& roads) {
  Plan plan;
  plan.shape = shape;
  plan.roads = roads;
  plan.runLength = static_cast<std::int64_t>(
      std::min<std::uint64_t>(roads.blocksPerRun, static_cast<std::uint64_t>(shape.wholeBlocks)));
  for (std::int64_t first = 0; first < shape.wholeBlocks; first += plan.runLength) {
    const std::int64_t count = std::min(plan.runLength, shape.wholeBlocks - first);
    plan.stretches.push_back(Stretch{first, count, static_cast<std::size_t>(count) * BLOCK_SIZE});
  }
  if (shape.tailLength > 0) {
    plan.stretches.push_back(
        Stretch{shape.wholeBlocks, 0, static_cast<std::size_t>(shape.tailLength)});
  }
  plan.marks.resize(static_cast<std::size_t>(plan.runLength) + 1);
  for (std::size_t i = 0; i < plan.marks.size(); ++i) {
    plan.marks[i] = markOfBlock(static_cast<std::int64_t>(i));
  }
  return plan;
}

// The glyphs of `count` blocks from the first one on.
ByteView marksOf(const Plan& plan, std::int64_t firstBlock, std::size_t count) {
  return ByteView(plan.marks).subspan(static_cast<std::size_t>(firstBlock % 2), count);
}

// The glyphs of a stretch, printed once it is written.
void printGlyphsOf(Runtime& runtime, const Plan& plan, const Stretch& stretch) {
  if (stretch.isTail()) {
    printMark(runtime, TAIL_MARK);
    return;
  }
  printGlyphItems(runtime,
                  marksOf(plan, stretch.firstBlock, static_cast<std::size_t>(stretch.blocks)));
}

void printGlyphsOfAPass(Runtime& runtime, const Plan& plan) {
  for (const Stretch& stretch : plan.stretches) printGlyphsOf(runtime, plan, stretch);
}

// What the period of the combined keystream costs, in the cost of
// combining a byte with one pass's table (bench/run-benchmarks measures the
// roads): each byte's share of the period comes from memory, not the cache,
// which costs about three table passes; making it costs a table pass over
// the period for every pen, and its 16 MiB of fresh pages from the system
// cost about as much as 384 MiB of table passes.
constexpr std::uint64_t PERIOD_FETCH_IN_TABLE_PASSES = 3;
constexpr std::uint64_t PERIOD_PAGES_IN_TABLE_BYTES = std::uint64_t{384} << 20;

// The period pays when the table passes it saves over the file outweigh
// its making: it saves n - 3 table passes a byte, and makes 16 MiB once
// for each of n pens. So ten pens take it from about 80 MiB on, five from
// about 240 MiB, three never.
bool periodPays(std::uint64_t wholeBytes, std::uint64_t passes) {
  if (passes <= PERIOD_FETCH_IN_TABLE_PASSES) return false;
  return wholeBytes * (passes - PERIOD_FETCH_IN_TABLE_PASSES) >=
         GENERATOR_PERIOD * passes + PERIOD_PAGES_IN_TABLE_BYTES;
}

// Where the key bytes come from, by the cost of making them: the period of
// the combination for many passes over a long file; each pass's table once
// the file has a table's worth of whole blocks to pay for making it; else
// the lanes.
KeystreamForm formFor(const Plan& plan, std::size_t passes) {
  const auto wholeBytes = keyOffsetOfBlock(plan.shape.wholeBlocks);
  if (passes > 1 && (plan.roads.periodAlways || periodPays(wholeBytes, passes))) {
    return KeystreamForm::Period;
  }
  return wholeBytes >= KEY_TABLE_LENGTH ? KeystreamForm::Tables : KeystreamForm::Lanes;
}

// The passes' keystreams, each from the state its seed gives before key
// byte 0.
CombinedKeystream keystreamOf(const Plan& plan, std::span<const std::uint32_t> seeds) {
  std::vector<std::uint32_t> starts;
  for (std::uint32_t seed : seeds) starts.push_back(seedToStateBeforeKeyByte(0).apply(seed));
  return CombinedKeystream(starts, formFor(plan, seeds.size()));
}

struct StretchDone {
  bool done = false;
  bool readFailed = false;
  std::size_t written = 0;  // when the write failed: how much of it reached the file
};

// One stretch with every pass of the keystream: read whole, combined,
// written whole, and its glyphs printed once it is written (nothing can
// show them in between; those of the first pass, the later passes print
// theirs when they would have begun). A read that comes back short is a
// change of the file and ends the run at once. A transfer that fails is
// left to the caller, with nothing printed.
StretchDone rewriteStretch(Runtime& runtime, const Plan& plan, CombinedKeystream& keys,
                           const Stretch& stretch, MutableByteView bytes) {
  const auto read = tryReadRun(runtime, FILE_NUMBER, stretch.position(), bytes);
  if (!read) return StretchDone{.readFailed = true};
  if (*read < bytes.size()) failFileChanged(runtime);
  keys.combine(stretch.keyOffset(), bytes);
  const std::size_t written = tryWriteRun(runtime, FILE_NUMBER, stretch.position(), bytes);
  if (written < bytes.size()) return StretchDone{.written = written};
  printGlyphsOf(runtime, plan, stretch);
  return StretchDone{.done = true};
}

// The later passes are taken out of the blocks before `endBlock`, which
// hold every pass, so that they hold the first pass alone, as the old
// program left them when it met the failure; nothing is printed. Combining
// them with the later passes' keystream once more takes those passes out.
void takeOutLaterPasses(Runtime& runtime, const Plan& plan, CombinedKeystream& laterPasses,
                        std::int64_t endBlock, MutableByteView buffer) {
  std::array<Byte, BLOCK_SIZE> block{};
  for (std::int64_t first = 0; first < endBlock; first += plan.runLength) {
    const std::int64_t count = std::min(plan.runLength, endBlock - first);
    const MutableByteView bytes = buffer.first(static_cast<std::size_t>(count) * BLOCK_SIZE);
    const std::int64_t position = positionOfBlock(first);
    const auto read = tryReadRun(runtime, FILE_NUMBER, position, bytes);
    if (!read) {
      // The run again a block at a time: the failure is met and reported.
      for (std::int64_t b = first; b < first + count; ++b) {
        readWhole(runtime, positionOfBlock(b), block);
        laterPasses.combine(keyOffsetOfBlock(b), block);
        writePiece(runtime, positionOfBlock(b), block);
      }
      continue;
    }
    if (*read < bytes.size()) failFileChanged(runtime);
    laterPasses.combine(keyOffsetOfBlock(first), bytes);
    const std::size_t written = tryWriteRun(runtime, FILE_NUMBER, position, bytes);
    const std::size_t whole = std::min(written, bytes.size()) / BLOCK_SIZE;
    ByteView rest = ByteView(bytes).subspan(whole * BLOCK_SIZE);
    for (std::int64_t b = first + static_cast<std::int64_t>(whole); !rest.empty(); ++b) {
      writePiece(runtime, positionOfBlock(b), rest.first(BLOCK_SIZE));
      rest = rest.subspan(BLOCK_SIZE);
    }
  }
}

// The stretch whose transfer failed, done again for the first pass alone
// as the exact road does it, so that the failure ends as it does there: the
// glyphs up to the piece in hand printed, the pieces before it written, the
// piece in hand as the system left it. After a failed read it is read again
// piece by piece. After a failed write its bytes, already read and combined
// for the first pass, are written back piece by piece. A write that fell
// short has put the blocks before the place where it stopped on the disk
// whole: when the first pass went alone they hold what they should and
// only their glyphs are printed; when other passes went with it, they are
// written again with the first pass alone.
void rewriteStretchAlone(Runtime& runtime, const Plan& plan, std::uint32_t seed,
                         const Stretch& stretch, const StretchDone& failure, ByteView firstPass,
                         bool wentAlone) {
  if (failure.readFailed) {
    KeystreamGenerator generator = passGeneratorAt(seed, stretch.keyOffset());
    if (stretch.isTail()) {
      rewriteTail(runtime, generator, plan.shape);
    } else {
      rewriteBlocksOneByOne(runtime, generator, stretch.firstBlock, stretch.blocks);
    }
    return;
  }
  if (stretch.isTail()) {
    printMark(runtime, TAIL_MARK);
    writePiece(runtime, stretch.position(), firstPass);
    return;
  }
  const std::size_t whole =
      wentAlone ? std::min(failure.written, firstPass.size()) / BLOCK_SIZE : 0;
  printGlyphItems(runtime, marksOf(plan, stretch.firstBlock, whole));
  writeBackBlockByBlock(runtime, stretch.firstBlock + static_cast<std::int64_t>(whole),
                        firstPass.subspan(whole * BLOCK_SIZE));
}

// The passes of the seeds over the whole file, together, a stretch at a
// time. While no transfer fails, each stretch is read once, combined with
// every pass and written once; the later passes then print their glyphs
// at the points where they would have begun, after the file is measured
// there again.
//
// When a transfer fails, the road turns into the exact one, for the old
// program met every failure first in its first pass, at the first piece
// that fails: the later passes are taken out of the stretches before the
// one that failed, the first pass goes on alone from there, and each later
// pass then runs on its own. The file, the glyphs and the report end as
// one pass after another gives them.
void sweepTogether(Runtime& runtime, const Plan& plan, std::vector<std::uint32_t> seeds,
                   RunBuffer& runBuffer, RunBuffer& undoBuffer) {
  const MutableByteView buffer =
      runBuffer.get(std::max<std::size_t>(static_cast<std::size_t>(plan.runLength) * BLOCK_SIZE,
                                          static_cast<std::size_t>(plan.shape.tailLength)));
  std::optional<CombinedKeystream> keys(keystreamOf(plan, seeds));
  std::size_t together = seeds.size();
  for (const Stretch& stretch : plan.stretches) {
    const MutableByteView bytes = buffer.first(stretch.size);
    const StretchDone outcome = rewriteStretch(runtime, plan, *keys, stretch, bytes);
    if (outcome.done) continue;
    if (together > 1) {
      // From here the keystream is the later passes'; combined once more
      // into the stretch read, it leaves the first pass alone there.
      keys->leaveOutFirstPass();
      if (!outcome.readFailed) keys->combine(stretch.keyOffset(), bytes);
      takeOutLaterPasses(runtime, plan, *keys, stretch.firstBlock,
                         undoBuffer.get(static_cast<std::size_t>(plan.runLength) * BLOCK_SIZE));
      keys.reset();
      keys.emplace(keystreamOf(plan, std::span(seeds).first(1)));
    }
    rewriteStretchAlone(runtime, plan, seeds.front(), stretch, outcome, bytes, together == 1);
    together = 1;
  }
  for (std::size_t pass = 1; pass < seeds.size(); ++pass) {
    startLaterPass(runtime, plan.shape);
    if (pass < together) {
      printGlyphsOfAPass(runtime, plan);
    } else {
      sweepTogether(runtime, plan, {seeds[pass]}, runBuffer, undoBuffer);
    }
  }
}

}  // namespace

void runPasses(Runtime& runtime, KeystreamGenerator& generator, const PenList& pens,
               const PassRoads& roads) {
  const FileShape first = measureFile(runtime);
  if (roads.blocksPerRun <= 1) {
    runPassesOneByOne(runtime, generator, pens, first);
  } else {
    std::vector<std::uint32_t> seeds;
    for (Pen pen : pens) seeds.push_back(passSeedOf(pen));
    RunBuffer runBuffer;
    RunBuffer undoBuffer;
    sweepTogether(runtime, planOf(first, roads), std::move(seeds), runBuffer, undoBuffer);
  }
  checkBeforeTheClose(runtime, first);
}

void runPass(Runtime& runtime, KeystreamGenerator& generator, Pen pen, const PassRoads& roads) {
  runPasses(runtime, generator, PenList{pen}, roads);
}

}  // namespace mgvl
