#include "command/PassEngine.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "keystream/PassKeystream.hpp"
#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

constexpr std::int64_t BLOCK_LENGTH = BLOCK_SIZE;
constexpr std::size_t RUN_BUFFER_ALIGNMENT = 4096;

// Another program changed the file under the passes (it holds no lock that
// would keep it out). The old program had no word of its own for that;
// its "Path/File access error" is the one for a file that cannot be used
// as the program asked, which is what the file has become.
constexpr RunTimeErrorCode FILE_CHANGED = PATH_FILE_ACCESS_ERROR;

// The file the passes rewrite: the run-time it is open in, under its number.
struct PassFile {
  Runtime& runtime;
  std::int16_t number;
};

// --- The pieces of the file, the same on every road --------------------------------

// The length a pass measures at its start: whole blocks and a tail. Piece
// i of the file is block i; piece `wholeBlocks` is the tail, if there is one.
struct FileShape {
  std::int64_t wholeBlocks = 0;
  std::int64_t tailLength = 0;

  std::int64_t length() const { return wholeBlocks * BLOCK_LENGTH + tailLength; }
  std::int64_t pieces() const { return wholeBlocks + (tailLength > 0 ? 1 : 0); }
  bool isTail(std::int64_t piece) const { return piece == wholeBlocks; }
  std::size_t sizeOf(std::int64_t piece) const {
    return static_cast<std::size_t>(isTail(piece) ? tailLength : BLOCK_LENGTH);
  }

  friend bool operator==(const FileShape&, const FileShape&) = default;
};

Byte markOfBlock(std::int64_t block) { return block % 2 == 0 ? EVEN_BLOCK_MARK : ODD_BLOCK_MARK; }

Byte markOfPiece(const FileShape& shape, std::int64_t piece) {
  return shape.isTail(piece) ? TAIL_MARK : markOfBlock(piece);
}

std::int64_t positionOfPiece(std::int64_t piece) { return piece * BLOCK_LENGTH + 1; }

// Byte k of the file takes key byte k of every pass.
std::uint64_t keyOffsetOfPiece(std::int64_t piece) {
  return static_cast<std::uint64_t>(piece) * BLOCK_SIZE;
}

void printMark(Runtime& runtime, Byte mark) { printText(runtime, ByteView(&mark, 1)); }

// --- The file as the passes find it --------------------------------------------

// Reported where it was found: the service that found the change has noted
// its call as the place of the failure.
[[noreturn]] void failFileChanged(Runtime& runtime) {
  raiseRunTimeError(FILE_CHANGED, runtime.callSite);
}

// The length is asked twice, once for the blocks and once for the tail; two
// answers that differ mean that the file changed in between.
FileShape measureFile(const PassFile& file) {
  const std::int64_t forBlocks = fileLength(file.runtime, file.number);
  const std::int64_t forTail = fileLength(file.runtime, file.number);
  if (forTail != forBlocks) failFileChanged(file.runtime);
  return FileShape{forBlocks / BLOCK_LENGTH, forTail % BLOCK_LENGTH};
}

// The name the file was opened by must still lead to it: one that leads to
// another file, or to none, means that the file was renamed or replaced.
void checkStillTheFileNamed(const PassFile& file) {
  if (!isStillTheFileNamed(file.runtime, file.number)) failFileChanged(file.runtime);
}

// Every pass after the first finds the file as the first pass did.
void startLaterPass(const PassFile& file, const FileShape& first) {
  if (measureFile(file) != first) failFileChanged(file.runtime);
  checkStillTheFileNamed(file);
}

// So does the close: work done on a file that is not the user's any more,
// or on part of a file, is not reported as done.
void checkBeforeTheClose(const PassFile& file, const FileShape& first) {
  if (fileLength(file.runtime, file.number) != first.length()) failFileChanged(file.runtime);
  checkStillTheFileNamed(file);
}

// The file still holds every byte of the pieces about to be written back
// from the first one on: a write past the end of a file that another
// program cut since the pieces were read would grow it back, with zeros
// from the cut to the write, and a file grown back to its old length
// would show nothing of the cut.
void checkStillHolds(const PassFile& file, std::int64_t first, ByteView bytes) {
  const std::int64_t end = first * BLOCK_LENGTH + static_cast<std::int64_t>(bytes.size());
  if (fileLength(file.runtime, file.number) < end) failFileChanged(file.runtime);
}

// --- The transfers that report a failure ---------------------------------------------

// Every piece that moves with a report of its failure moves through these
// two, whichever road it is on, so that a failure shows the same place in
// its report on every road.
//
// The engine asks only for bytes inside the length it measured: a piece
// that comes back short means the file is shorter than it was.
void readWhole(const PassFile& file, std::int64_t piece, MutableByteView bytes) {
  if (readAt(file.runtime, file.number, positionOfPiece(piece), bytes) < bytes.size()) {
    failFileChanged(file.runtime);
  }
}

void writeWhole(const PassFile& file, std::int64_t piece, ByteView bytes) {
  writeAt(file.runtime, file.number, positionOfPiece(piece), bytes);
}

// --- The exact road: one pass after another, one piece at a time ----------------------

// The old program's road, and the one every faster road must end as. Each
// piece: its glyph, then it is read, every byte combined with the next key
// byte of the pass, and written back to the same place before the next
// piece is read. The keystream runs on across the pieces of a pass.
void runPassesOneByOne(const PassFile& file, const PenList& pens, const FileShape& first) {
  std::array<Byte, BLOCK_SIZE> buffer{};
  for (std::size_t pass = 0; pass < pens.size(); ++pass) {
    if (pass > 0) startLaterPass(file, first);
    KeystreamGenerator generator;
    startPass(generator, pens[pass]);
    for (std::int64_t piece = 0; piece < first.pieces(); ++piece) {
      const MutableByteView bytes = MutableByteView(buffer).first(first.sizeOf(piece));
      printMark(file.runtime, markOfPiece(first, piece));
      readWhole(file, piece, bytes);
      for (Byte& byte : bytes) byte ^= generator.nextKeyByte();
      writeWhole(file, piece, bytes);
    }
  }
}

// --- The fast road: runs of pieces, with every pass at once ------------------------

// A buffer on a page boundary, where the system's copies into and out of it
// run at their full speed (at some other offsets they take twice as long or
// more).
class RunBuffer {
 public:
  explicit RunBuffer(std::size_t size)
      : bytes_(static_cast<Byte*>(::operator new[](std::max<std::size_t>(size, 1),
                                                   std::align_val_t{RUN_BUFFER_ALIGNMENT}))),
        size_(size) {
    assert(reinterpret_cast<std::uintptr_t>(bytes_.get()) % RUN_BUFFER_ALIGNMENT == 0);
  }

  MutableByteView bytes() const { return MutableByteView(bytes_.get(), size_); }

 private:
  struct Release {
    void operator()(Byte* bytes) const {
      ::operator delete[](bytes, std::align_val_t{RUN_BUFFER_ALIGNMENT});
    }
  };
  std::unique_ptr<Byte[], Release> bytes_;
  std::size_t size_;
};

// How the fast road moves the file: runs of up to `runLength` whole blocks,
// each in one transfer each way, and the tail in one of its own. `marks`
// holds the glyphs of blocks 0, 1, 2, ...: a run starting at block b takes
// its glyphs from position b mod 2. They are checked as glyphs once, here,
// and `markGlyphs` views them: the plan stays where it is made.
struct Plan {
  Plan(const FileShape& fileShape, const PassRoads& passRoads)
      : shape(fileShape),
        runLength(static_cast<std::int64_t>(std::min<std::uint64_t>(
            passRoads.blocksPerRun, static_cast<std::uint64_t>(fileShape.wholeBlocks)))),
        marks(marksOfBlocks(static_cast<std::size_t>(runLength) + 1)),
        markGlyphs(*PlainGlyphs::of(marks)),
        roads(passRoads) {}
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  FileShape shape;
  std::int64_t runLength = 0;
  ByteString marks;
  PlainGlyphs markGlyphs;
  PassRoads roads;

  // The end of the run that starts at the piece, in a part that ends at
  // `end`.
  std::int64_t endOfRun(std::int64_t piece, std::int64_t end) const {
    if (shape.isTail(piece)) return piece + 1;
    return std::min({piece + runLength, shape.wholeBlocks, end});
  }

  std::size_t bytesOf(std::int64_t first, std::int64_t end) const {
    if (shape.isTail(first)) return shape.sizeOf(first);
    return static_cast<std::size_t>(end - first) * BLOCK_SIZE;
  }

  std::size_t largestRun() const {
    return std::max(static_cast<std::size_t>(runLength) * BLOCK_SIZE,
                    static_cast<std::size_t>(shape.tailLength));
  }

 private:
  static ByteString marksOfBlocks(std::size_t count) {
    ByteString marks(count);
    for (std::size_t i = 0; i < count; ++i) marks[i] = markOfBlock(static_cast<std::int64_t>(i));
    return marks;
  }
};

// Whether the glyphs of the pieces are printed as they are done: they are
// for the first pass of the pens in hand, and not while later passes are
// taken out of pieces that already showed theirs.
enum class Glyphs : std::uint8_t { Printed, Silent };

// The glyphs of pieces [first, end), printed once they are written.
void printGlyphsOf(const PassFile& file, const Plan& plan, std::int64_t first, std::int64_t end) {
  const std::int64_t blocksEnd = std::min(end, plan.shape.wholeBlocks);
  for (std::int64_t block = first; block < blocksEnd; block += plan.runLength) {
    const std::int64_t count = std::min(plan.runLength, blocksEnd - block);
    printGlyphItems(file.runtime, plan.markGlyphs.subspan(static_cast<std::size_t>(block % 2),
                                                         static_cast<std::size_t>(count)));
  }
  if (end > plan.shape.wholeBlocks && first <= plan.shape.wholeBlocks) {
    printMark(file.runtime, TAIL_MARK);
  }
}

// The passes' keystreams, each from the state its seed gives before key
// byte 0, in the form that costs least for the file, or the one the roads
// give. The period's quarter, 4 MiB written once, takes its pages from
// the system as it is first written: large pages, where the system has
// them, come with a few faults instead of 1,024.
CombinedKeystream keystreamOf(const PassFile& file, const Plan& plan,
                              std::span<const std::uint32_t> seeds) {
  std::vector<std::uint32_t> starts;
  for (std::uint32_t seed : seeds) starts.push_back(seedToStateBeforeKeyByte(0).apply(seed));
  const VectorUnit unit = widestVectorUnit();
  const KeystreamForm form = plan.roads.form.value_or(
      keystreamFormFor(static_cast<std::uint64_t>(plan.shape.length()), seeds.size(), unit));
  CombinedKeystream keys(starts, form, unit);
  if (!keys.periodMemory().empty()) {
    file.runtime.platform.process.preferLargePages(keys.periodMemory());
  }
  return keys;
}

// A trial read of pieces from the first one on; false when it failed. A
// read that comes back short is a change of the file, and ends the run.
bool tryReadPieces(const PassFile& file, std::int64_t first, MutableByteView bytes) {
  const auto read = tryReadRun(file.runtime, file.number, positionOfPiece(first), bytes);
  if (!read) return false;
  if (*read < bytes.size()) failFileChanged(file.runtime);
  return true;
}

// A trial write of pieces from the first one on: how many of them it put
// on the disk whole. A write that failed tells nothing of what it moved,
// and counts none.
std::int64_t tryWritePieces(const PassFile& file, std::int64_t first, ByteView bytes) {
  const std::size_t written =
      tryWriteRun(file.runtime, file.number, positionOfPiece(first), bytes);
  const std::size_t whole = written >= bytes.size() ? bytes.size() + BLOCK_SIZE - 1 : written;
  return static_cast<std::int64_t>(whole / BLOCK_SIZE);
}

// Where combining a part of the file stopped: the first piece not done
// and, when that piece was read and combined before its write failed, its
// bytes in the buffer.
struct PartDone {
  std::int64_t end = 0;
  std::optional<MutableByteView> inHand;
};

// Every write of the passes goes through here: pieces [first, end)
// combined with the keystream, in runs, each read whole in one transfer,
// combined and written whole in one, with the glyph of each piece printed
// once it is written, if asked. A run whose read fails goes again a piece
// at a time; one whose write fails or falls short goes on a piece at a
// time from the first piece it did not put on the disk whole, from the
// bytes in hand: they are never read back, since combining them a second
// time would undo them, and writing them again puts back the same bytes
// wherever the failed write left some. The first piece whose transfer
// fails on its own ends the part there, with nothing printed for it.
//
// The file's length is asked again just before each run is written, and a
// file cut since the run was read is found there, with nothing written;
// a cut that lands between that question and the write is not. The pieces
// written again one at a time after a run's failed transfer are not asked
// for: only a failure costs more calls than the run did.
PartDone combinePart(const PassFile& file, const Plan& plan, CombinedKeystream& keys,
                     std::int64_t first, std::int64_t end, Glyphs glyphs, MutableByteView buffer) {
  for (std::int64_t piece = first; piece < end;) {
    const std::int64_t runEnd = plan.endOfRun(piece, end);
    const std::int64_t runStart = piece;
    const MutableByteView run = buffer.first(plan.bytesOf(piece, runEnd));
    const bool read = tryReadPieces(file, piece, run);
    if (read) {
      keys.combine(keyOffsetOfPiece(piece), run);
      checkStillHolds(file, piece, run);
      piece += tryWritePieces(file, piece, run);
      if (glyphs == Glyphs::Printed) printGlyphsOf(file, plan, runStart, piece);
    }
    for (; piece < runEnd; ++piece) {
      const MutableByteView bytes =
          run.subspan(static_cast<std::size_t>(piece - runStart) * BLOCK_SIZE,
                      plan.shape.sizeOf(piece));
      if (!read) {
        if (!tryReadPieces(file, piece, bytes)) return PartDone{piece, std::nullopt};
        keys.combine(keyOffsetOfPiece(piece), bytes);
      }
      if (tryWritePieces(file, piece, bytes) == 0) return PartDone{piece, bytes};
      if (glyphs == Glyphs::Printed) printMark(file.runtime, markOfPiece(plan.shape, piece));
    }
  }
  return PartDone{end, std::nullopt};
}

// The piece whose trial failed, done as the exact road does it: its glyph,
// if asked, then it is read and combined, unless its bytes are in hand,
// and written, with the transfers that report a failure. A failure that
// lasts ends the run here, as it ends the exact road.
void combinePieceExactly(const PassFile& file, const Plan& plan, CombinedKeystream& keys,
                         const PartDone& failed, Glyphs glyphs, MutableByteView buffer) {
  const std::int64_t piece = failed.end;
  if (glyphs == Glyphs::Printed) printMark(file.runtime, markOfPiece(plan.shape, piece));
  MutableByteView bytes = buffer.first(plan.shape.sizeOf(piece));
  if (failed.inHand) {
    bytes = *failed.inHand;
  } else {
    readWhole(file, piece, bytes);
    keys.combine(keyOffsetOfPiece(piece), bytes);
  }
  writeWhole(file, piece, bytes);
}

// Pieces [first, end) combined with the keystream, to the end: a piece
// that fails its trial is done exactly, and the part goes on after it.
void combineWholePart(const PassFile& file, const Plan& plan, CombinedKeystream& keys,
                      std::int64_t first, std::int64_t end, Glyphs glyphs,
                      MutableByteView buffer) {
  for (std::int64_t piece = first; piece < end;) {
    const PartDone done = combinePart(file, plan, keys, piece, end, glyphs, buffer);
    if (done.end == end) return;
    combinePieceExactly(file, plan, keys, done, glyphs, buffer);
    piece = done.end + 1;
  }
}

// The passes of the seeds over the whole file, together: each run is read
// once, combined with every pass and written once; the later passes then
// print their glyphs at the points where they would have begun, after the
// file is measured there again. Returns how many of the passes are done.
//
// When a piece fails on its own (a run that fails has gone again a piece
// at a time), the road turns into the exact one, for the old program met
// every failure in the first pass it was in, at the first piece that
// fails: the later passes are taken out of the pieces before it, the first
// pass does that piece exactly and goes on alone to the end. The file, the
// glyphs and the report end as one pass after another leaves them; the
// later passes are then still to do.
std::size_t sweepTogether(const PassFile& file, const Plan& plan,
                          std::span<const std::uint32_t> seeds, MutableByteView buffer) {
  std::array<Byte, BLOCK_SIZE> pieceInHand{};
  PartDone failed;
  {
    CombinedKeystream keys = keystreamOf(file, plan, seeds);
    failed = combinePart(file, plan, keys, 0, plan.shape.pieces(), Glyphs::Printed, buffer);
    if (failed.end == plan.shape.pieces()) {
      for (std::size_t pass = 1; pass < seeds.size(); ++pass) {
        startLaterPass(file, plan.shape);
        printGlyphsOf(file, plan, 0, plan.shape.pieces());
      }
      return seeds.size();
    }
    // The failed piece's bytes leave the buffer, which the undo needs.
    if (failed.inHand) {
      std::ranges::copy(*failed.inHand, pieceInHand.begin());
      failed.inHand = MutableByteView(pieceInHand).first(failed.inHand->size());
    }
    if (seeds.size() > 1) {
      // From here the keystream is the later passes'; combined once more,
      // it leaves the first pass alone in the pieces before the failure
      // and in the bytes in hand.
      keys.leaveOutFirstPass();
      if (failed.inHand) keys.combine(keyOffsetOfPiece(failed.end), *failed.inHand);
      combineWholePart(file, plan, keys, 0, failed.end, Glyphs::Silent, buffer);
    }
  }
  CombinedKeystream firstPass = keystreamOf(file, plan, seeds.first(1));
  combinePieceExactly(file, plan, firstPass, failed, Glyphs::Printed, buffer);
  combineWholePart(file, plan, firstPass, failed.end + 1, plan.shape.pieces(), Glyphs::Printed,
                   buffer);
  return 1;
}

// The passes that a failure left to do go together again, from where the
// next of them would begin, after the file is measured there.
void runPassesTogether(const PassFile& file, const Plan& plan,
                       std::span<const std::uint32_t> seeds) {
  const RunBuffer buffer(plan.largestRun());
  for (std::size_t done = 0; done < seeds.size();) {
    if (done > 0) startLaterPass(file, plan.shape);
    done += sweepTogether(file, plan, seeds.subspan(done), buffer.bytes());
  }
}

}  // namespace

void runPasses(Runtime& runtime, std::int16_t fileNumber, const PenList& pens,
               const PassRoads& roads) {
  const PassFile file{runtime, fileNumber};
  const FileShape first = measureFile(file);
  if (roads.blocksPerRun <= 1) {
    runPassesOneByOne(file, pens, first);
  } else {
    std::vector<std::uint32_t> seeds;
    for (Pen pen : pens) seeds.push_back(passSeedOf(pen));
    runPassesTogether(file, Plan(first, roads), seeds);
  }
  checkBeforeTheClose(file, first);
}

}  // namespace mgvl
