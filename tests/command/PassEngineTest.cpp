#include "command/PassEngine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/Runtime.hpp"
#include "support/TestMachine.hpp"

namespace mgvl {
namespace {

using platform::host::criticalErrorCode;
using testing::HostFault;
using testing::HostOperation;
using testing::TestMachine;
using testing::withOutputRedirected;

// The file as the fake host keeps it, in its current folder Work\Sub, and
// the number it is open under.
constexpr std::string_view FILE_ON_DISK = "C:\\Work\\Sub\\DATA.BIN";
constexpr std::int16_t FILE_NUMBER = 3;

// A transfer that the host refuses; a write that the disk takes only
// part of; critical errors, by the host's codes.
const HostFault FAILED_TRANSFER{platform::host::ACCESS_DENIED, std::nullopt};
const HostFault SHORT_WRITE{};
const HostFault WRITE_PROTECTED{criticalErrorCode(platform::CRITICAL_WRITE_PROTECTED),
                                std::nullopt};
const HostFault DATA_ERROR{criticalErrorCode(platform::CRITICAL_DATA_ERROR), std::nullopt};

// The roads the program can take. Runs of one block are the exact road,
// one pass after another; a form given makes the pens take their combined
// keystream in that form however short the file and however few the pens.
constexpr PassRoads EXACT{1, std::nullopt};
constexpr PassRoads RUNS_OF_100{100, std::nullopt};
constexpr PassRoads PERIOD_IN_RUNS_OF_100{100, KeystreamForm::Period};
constexpr PassRoads FAST_ROADS[] = {
    {3, std::nullopt}, RUNS_OF_100, {BLOCKS_PER_RUN, std::nullopt}, PERIOD_IN_RUNS_OF_100};

ByteString sampleContents(std::size_t length) {
  ByteString contents(length);
  for (std::size_t i = 0; i < length; ++i) contents[i] = static_cast<Byte>(i * 7 + i / 256);
  return contents;
}

// The bytes from `from` to `to` combined with key bytes `from` to `to` of
// every pen's pass, each drawn one at a time after the reseed.
ByteString applied(ByteString contents, const PenList& pens, std::size_t from, std::size_t to) {
  for (Pen pen : pens) {
    KeystreamGenerator generator;
    generator.draw(-pen);
    for (std::size_t k = 0; k < to; ++k) {
      const Byte key = generator.nextKeyByte();
      if (k >= from) contents[k] ^= key;
    }
  }
  return contents;
}

// What the file must hold after every pass: byte k of the file combined
// with the k-th key byte after the reseed of every pen.
ByteString expectedAfter(const ByteString& contents, const PenList& pens) {
  return applied(contents, pens, 0, contents.size());
}

// The glyphs of one pass over a file of the given length.
std::string glyphsOfAPass(std::size_t length) {
  std::string glyphs;
  for (std::size_t block = 0; block < length / BLOCK_SIZE; ++block) {
    glyphs += static_cast<char>(block % 2 == 0 ? EVEN_BLOCK_MARK : ODD_BLOCK_MARK);
  }
  if (length % BLOCK_SIZE != 0) glyphs += static_cast<char>(TAIL_MARK);
  return glyphs;
}

std::string glyphsOfPasses(std::size_t length, std::size_t passes) {
  std::string glyphs;
  for (std::size_t pass = 0; pass < passes; ++pass) glyphs += glyphsOfAPass(length);
  return glyphs;
}

// The glyphs as redirected output receives them from the start of a line:
// 80 to a line of the 80-column display, a line end before the 81st.
std::string onConsole(const std::string& glyphs) {
  std::string text;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (i > 0 && i % 80 == 0) text += "\r\n";
    text += glyphs[i];
  }
  return text;
}

const PenList ONE_PEN = {6.0f};
const PenList TWO_PENS = {6.0f, 0.25f};
const PenList THREE_PENS = {6.0f, 0.25f, 77777.0f};
const PenList TEN_PENS = {6.0f, 0.25f, 77777.0f, 1.0f, 2.0f, 3.5f, 1e20f, 9.0f, 0.001f, 42.0f};

// Everything a run of the passes leaves: the console's bytes, the file,
// the error that ended it and where, and the files still open; and the
// transfers it asked of the host.
struct Outcome {
  std::string printed;
  ByteString disk;
  RunTimeErrorCode error = 0;
  CodeAddress address;
  std::size_t openFiles = 0;
  // Where the file was measured and its name looked up again: the lengths
  // asked where the passes start and before the close, apart from those
  // asked just before a write.
  int lengthsAsked = 0;
  int lengthsAskedBeforeAWrite = 0;
  std::size_t namesLookedUp = 0;
  std::vector<testing::FakeHostFiles::Transfer> transfers;
};

// One run on a fresh machine; `prepare` schedules its faults and changes.
Outcome runOnce(const ByteString& contents, const PenList& pens, const PassRoads& roads,
                const std::function<void(TestMachine&)>& prepare = {}, bool readOnly = false) {
  TestMachine machine(withOutputRedirected());
  Runtime runtime{machine.platform};
  initConsoleRedirection(runtime);
  installCriticalErrorHandler(runtime);
  if (readOnly) {
    machine.files.addReadOnlyFile(FILE_ON_DISK, contents);
  } else {
    machine.files.addFile(FILE_ON_DISK, contents);
  }
  openFile(runtime, bytesOf("DATA.BIN "), FILE_NUMBER, DEFAULT_RECORD_LENGTH, BYTE_MODE);
  if (prepare) prepare(machine);
  machine.files.transfers.clear();
  machine.files.lengthsAskedAt.clear();
  const std::size_t namesLookedUpBefore = machine.files.lookedUp.size();
  Outcome outcome;
  try {
    runPasses(runtime, FILE_NUMBER, pens, roads);
  } catch (const RaisedRunTimeError& raised) {
    outcome.error = raised.code;
    outcome.address = raised.address;
  }
  outcome.printed = machine.redirectedText();
  outcome.disk = *machine.files.fileBytes(FILE_ON_DISK);
  outcome.openFiles = runtime.files.open.size();
  outcome.transfers = machine.files.transfers;
  for (const std::size_t at : machine.files.lengthsAskedAt) {
    const bool beforeAWrite =
        at < outcome.transfers.size() && outcome.transfers[at].operation == HostOperation::Write;
    ++(beforeAWrite ? outcome.lengthsAskedBeforeAWrite : outcome.lengthsAsked);
  }
  outcome.namesLookedUp = machine.files.lookedUp.size() - namesLookedUpBefore;
  return outcome;
}

void expectSameOutcome(const Outcome& fast, const Outcome& exact, const ::testing::Message& where) {
  EXPECT_EQ(fast.printed, exact.printed) << where;
  EXPECT_TRUE(fast.disk == exact.disk) << where;
  EXPECT_EQ(fast.error, exact.error) << where;
  EXPECT_EQ(fast.address, exact.address) << where;
  EXPECT_EQ(fast.openFiles, exact.openFiles) << where;
  EXPECT_EQ(fast.lengthsAsked, exact.lengthsAsked) << where;
  EXPECT_EQ(fast.namesLookedUp, exact.namesLookedUp) << where;
}

std::string roadName(const PassRoads& roads) {
  static constexpr const char* FORM_NAMES[] = {", lanes", ", tables", ", one period combined"};
  return "runs of " + std::to_string(roads.blocksPerRun) +
         (roads.form ? FORM_NAMES[static_cast<int>(*roads.form)] : "");
}

class PassEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initConsoleRedirection(runtime);
    installCriticalErrorHandler(runtime);
  }

  void open(const ByteString& contents, bool readOnly = false) {
    if (readOnly) {
      machine.files.addReadOnlyFile(FILE_ON_DISK, contents);
    } else {
      machine.files.addFile(FILE_ON_DISK, contents);
    }
    openFile(runtime, bytesOf("data.bin "), FILE_NUMBER, DEFAULT_RECORD_LENGTH, BYTE_MODE);
  }

  // Runs the passes; the code of the run-time error that ended them, or 0.
  RunTimeErrorCode runUntilTheEnd(const PenList& pens, const PassRoads& roads = {}) {
    try {
      runPasses(runtime, FILE_NUMBER, pens, roads);
    } catch (const RaisedRunTimeError& raised) {
      return raised.code;
    }
    return 0;
  }

  ByteString onDisk() const { return *machine.files.fileBytes(FILE_ON_DISK); }
  std::string printed() { return machine.redirectedText(); }

  TestMachine machine{withOutputRedirected()};
  Runtime runtime{machine.platform};
};

TEST_F(PassEngineTest, GlyphsAndContentsForEveryShapeOfFile) {
  for (const PenList& pens : {ONE_PEN, THREE_PENS}) {
    for (std::size_t length : {0, 1, 511, 512, 513, 1024, 1300, 5000, 70'000}) {
      for (const PassRoads& roads : {EXACT, PassRoads{}, PassRoads{BLOCKS_PER_RUN, KeystreamForm::Period}}) {
        const auto where = ::testing::Message()
                           << pens.size() << " pens, " << length << " bytes, " << roadName(roads);
        const ByteString contents = sampleContents(length);
        const Outcome outcome = runOnce(contents, pens, roads);
        EXPECT_EQ(outcome.error, 0) << where;
        EXPECT_EQ(outcome.printed, onConsole(glyphsOfPasses(length, pens.size()))) << where;
        EXPECT_TRUE(outcome.disk == expectedAfter(contents, pens)) << where;
      }
    }
  }
}

TEST_F(PassEngineTest, KnownBytesForPenOne) {
  // Pen 1 is 0x3F800000; its negation 0xBF800000 seeds the state
  // 0x800000 + 0xBF = 0x8000BF, the reseed advances once, and the next
  // three states give the key bytes 0x09, 0x16 and 0x2A.
  open(ByteString{0, 0, 0, 0xFF});
  runPasses(runtime, FILE_NUMBER, {1.0f});
  const ByteString after = onDisk();
  EXPECT_EQ(after[0], 0x09);
  EXPECT_EQ(after[1], 0x16);
  EXPECT_EQ(after[2], 0x2A);
}

TEST_F(PassEngineTest, ThreePensRepeatTheGlyphsOfAPass) {
  const ByteString contents = sampleContents(1300);
  open(contents);
  const PenList pens = {3.0f, 0.001f, 77777.0f};
  runPasses(runtime, FILE_NUMBER, pens);
  EXPECT_EQ(printed(), "\x18\x19\x12\x18\x19\x12\x18\x19\x12");
  EXPECT_EQ(onDisk(), expectedAfter(contents, pens));
}

TEST_F(PassEngineTest, SamePenTwiceRestoresAndOrderDoesNotMatter) {
  const ByteString contents = sampleContents(2000);
  open(contents);
  runPasses(runtime, FILE_NUMBER, {42.0f, 42.0f});
  EXPECT_EQ(onDisk(), contents);

  runPasses(runtime, FILE_NUMBER, {1.5f, 2.5f});
  const ByteString oneOrder = onDisk();
  runPasses(runtime, FILE_NUMBER, {2.5f, 1.5f});  // undoes the first run
  EXPECT_EQ(onDisk(), contents);
  EXPECT_EQ(oneOrder, expectedAfter(contents, {2.5f, 1.5f}));
}

TEST_F(PassEngineTest, FailedReadLeavesTheBlocksBeforeItRewritten) {
  const ByteString contents = sampleContents(2048);
  open(contents);
  machine.files.scheduleFaultAtOffset(HostOperation::Read, 600, FAILED_TRANSFER);
  EXPECT_EQ(runUntilTheEnd({9.0f}), PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(printed(), "\x18\x19");  // the glyph of the block in hand is shown
  EXPECT_EQ(onDisk(), applied(contents, {9.0f}, 0, 512));
}

TEST_F(PassEngineTest, DiskFullLeavesTheBlockInHandAsTheDiskLeftIt) {
  const ByteString contents = sampleContents(2048);
  open(contents);
  machine.files.scheduleFaultAtOffset(HostOperation::Write, 700, SHORT_WRITE);
  EXPECT_EQ(runUntilTheEnd({9.0f}), DISK_FULL);
  EXPECT_EQ(printed(), "\x18\x19");
  EXPECT_EQ(onDisk(), applied(contents, {9.0f}, 0, 700));
  EXPECT_TRUE(runtime.files.open.empty());  // closed before the error
}

// The old program, one pass after another, meets a failure that comes up
// in its second pass with the first pass complete.
TEST_F(PassEngineTest, FailureInTheSecondPassKeepsTheFirstPassWhole) {
  const ByteString contents = sampleContents(1500);
  open(contents);
  machine.files.scheduleFaultAtOffset(
      HostOperation::Write, 1100,
      WRITE_PROTECTED, 2);
  EXPECT_EQ(runUntilTheEnd({9.0f, 10.0f}, EXACT), PERMISSION_DENIED);
  EXPECT_EQ(printed(), "\x18\x19\x12\x18\x19\x12");
  EXPECT_EQ(onDisk(), applied(applied(contents, {9.0f}, 0, 1500), {10.0f}, 0, 1024));
}

TEST_F(PassEngineTest, ReadOnlyFileFailsAtTheFirstWriteUnchanged) {
  const ByteString contents = sampleContents(3000);
  open(contents, /*readOnly=*/true);
  EXPECT_EQ(runUntilTheEnd({9.0f, 3.0f}), PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(printed(), "\x18");
  EXPECT_EQ(onDisk(), contents);
}

TEST_F(PassEngineTest, EmptyReadOnlyFileEndsNormally) {
  open(ByteString{}, /*readOnly=*/true);
  EXPECT_EQ(runUntilTheEnd({9.0f, 1.0f}), 0);
  EXPECT_EQ(printed(), "");
}

// The period's memory is offered to the host for large pages before it
// is first written, and no other form's is.
TEST_F(PassEngineTest, ThePeriodAsksForLargePages) {
  open(sampleContents(5000));
  runPasses(runtime, FILE_NUMBER, THREE_PENS, PassRoads{BLOCKS_PER_RUN, KeystreamForm::Tables});
  EXPECT_EQ(machine.hostProcess.largePageBytes, 0U);
  runPasses(runtime, FILE_NUMBER, THREE_PENS, PassRoads{BLOCKS_PER_RUN, KeystreamForm::Period});
  EXPECT_EQ(machine.hostProcess.largePageBytes, GENERATOR_PERIOD / 4);
}

// --- Every pass at once against one pass after another -----------------------------

// A fault that is there from the start, at a place of the file: the old
// program met it in its first pass, at the first piece that covers it.
struct PlacedFault {
  std::string name;
  HostOperation operation;
  std::uint64_t offset;
  HostFault fault;
};

std::vector<PlacedFault> faultsFor(std::size_t length) {

  const struct {
    const char* name;
    HostOperation operation;
    HostFault fault;
  } kinds[] = {
      {"read fails", HostOperation::Read, FAILED_TRANSFER},
      {"data error", HostOperation::Read, DATA_ERROR},
      {"write fails", HostOperation::Write, FAILED_TRANSFER},
      {"write-protected", HostOperation::Write, WRITE_PROTECTED},
      {"disk full", HostOperation::Write, SHORT_WRITE},
  };
  const std::size_t wholeBytes = length / BLOCK_SIZE * BLOCK_SIZE;
  const std::size_t middleBlock = length / BLOCK_SIZE / 2 * BLOCK_SIZE;
  std::vector<std::pair<const char*, std::uint64_t>> places = {
      {"in the first block", 10},
      {"at the start of a middle block", middleBlock},
      {"inside a middle block", middleBlock + 300},
      {"at the end of the last block", wholeBytes - 1},
  };
  if (length > wholeBytes) places.emplace_back("in the tail", length - 1);
  std::vector<PlacedFault> faults;
  for (const auto& kind : kinds) {
    for (const auto& [place, offset] : places) {
      faults.push_back({std::string(kind.name) + " " + place, kind.operation, offset, kind.fault});
    }
  }
  return faults;
}

// For every kind of fault at every kind of place, with one, two, three and
// ten pens: every road leaves the same file, prints the same glyphs and
// ends with the same report as one pass after another, a block at a time.
// The longest file has more than one key table's worth of whole blocks.
TEST(PassEngineRoads, EveryRoadEndsEveryFailureAsOnePassAfterAnother) {
  for (const PenList& pens : {ONE_PEN, TWO_PENS, THREE_PENS, TEN_PENS}) {
    for (std::size_t length :
         {std::size_t{7 * 512 + 100}, std::size_t{10 * 512}, std::size_t{300 * 512 + 77}}) {
      const ByteString contents = sampleContents(length);
      for (const PlacedFault& placed : faultsFor(length)) {
        const auto prepare = [&](TestMachine& machine) {
          machine.files.scheduleFaultAtOffset(placed.operation, placed.offset, placed.fault);
        };
        const Outcome exact = runOnce(contents, pens, EXACT, prepare);
        EXPECT_NE(exact.error, 0) << placed.name;
        for (const PassRoads& roads : FAST_ROADS) {
          expectSameOutcome(runOnce(contents, pens, roads, prepare), exact,
                            ::testing::Message() << placed.name << ", " << pens.size()
                                                 << " pens, " << length << " bytes, "
                                                 << roadName(roads));
        }
      }
    }
  }
}

TEST(PassEngineRoads, ReadOnlyFileEndsAsOnePassAfterAnother) {
  for (const PenList& pens : {ONE_PEN, THREE_PENS}) {
    const ByteString contents = sampleContents(300 * 512 + 77);
    const Outcome exact = runOnce(contents, pens, EXACT, {}, /*readOnly=*/true);
    EXPECT_EQ(exact.error, PATH_FILE_ACCESS_ERROR);
    for (const PassRoads& roads : FAST_ROADS) {
      Outcome fast = runOnce(contents, pens, roads, {}, /*readOnly=*/true);
      // The length asked before the first run's write, which the machine
      // refuses without asking the host: no write follows it.
      EXPECT_EQ(fast.lengthsAsked, exact.lengthsAsked + 1) << roadName(roads);
      fast.lengthsAsked = exact.lengthsAsked;
      expectSameOutcome(fast, exact,
                        ::testing::Message() << pens.size() << " pens, " << roadName(roads));
    }
  }
}

// A failure that is gone when the stretch is done again a block at a time:
// the later passes are taken out of the stretches before it and each runs
// on its own after the first, and the file ends with every pen, every
// glyph printed, as if nothing had failed.
TEST(PassEngineRoads, FailureThatDoesNotComeBackEndsWithEveryPen) {
  const struct {
    const char* name;
    HostOperation operation;
    HostFault fault;
    int nthCall;
  } failures[] = {
      {"the second stretch's read", HostOperation::Read, FAILED_TRANSFER, 2},
      {"the third stretch's write", HostOperation::Write, FAILED_TRANSFER, 3},
      {"the third stretch's write falls short", HostOperation::Write, HostFault{0, 1000}, 3},
      {"the tail's read", HostOperation::Read, FAILED_TRANSFER, 4},
  };
  const ByteString contents = sampleContents(300 * 512 + 77);
  for (const auto& failure : failures) {
    for (const PenList& pens : {ONE_PEN, THREE_PENS, TEN_PENS}) {
      for (const PassRoads& roads : {RUNS_OF_100, PERIOD_IN_RUNS_OF_100}) {
        const auto where = ::testing::Message()
                           << failure.name << ", " << pens.size() << " pens, " << roadName(roads);
        const Outcome outcome = runOnce(contents, pens, roads, [&](TestMachine& machine) {
          machine.files.scheduleFault(failure.operation, failure.fault, failure.nthCall);
        });
        EXPECT_EQ(outcome.error, 0) << where;
        EXPECT_EQ(outcome.printed, onConsole(glyphsOfPasses(contents.size(), pens.size())))
            << where;
        EXPECT_TRUE(outcome.disk == expectedAfter(contents, pens)) << where;
      }
    }
  }
}

// A fault that comes up only once one pass after another would have come
// back to its block is never met by every pass at once: each block is done
// with every pen the one time it is read and written.
TEST(PassEngineRoads, FaultThatComesLaterIsNeverMetWhenEveryPassGoesAtOnce) {
  const ByteString contents = sampleContents(300 * 512 + 77);
  const auto prepare = [](TestMachine& machine) {
    machine.files.scheduleFaultAtOffset(HostOperation::Write, 2600,
                                        FAILED_TRANSFER, /*nthCoveringCall=*/2);
  };
  EXPECT_EQ(runOnce(contents, THREE_PENS, EXACT, prepare).error, PATH_FILE_ACCESS_ERROR);
  const Outcome together = runOnce(contents, THREE_PENS, RUNS_OF_100, prepare);
  EXPECT_EQ(together.error, 0);
  EXPECT_EQ(together.printed, onConsole(glyphsOfPasses(contents.size(), 3)));
  EXPECT_TRUE(together.disk == expectedAfter(contents, THREE_PENS));
}

// A second failure while the later passes are taken out ends the run
// there: the blocks before it hold the first pen alone, those from it to
// the block that failed first every pen, the rest none. The glyphs are
// those of the blocks done before the first failure.
TEST(PassEngineRoads, FailureWhileTakingOutTheLaterPassesIsReportedThere) {
  const ByteString contents = sampleContents(300 * 512 + 77);
  for (const PassRoads& roads : {RUNS_OF_100, PERIOD_IN_RUNS_OF_100}) {
    const Outcome outcome = runOnce(contents, THREE_PENS, roads, [](TestMachine& machine) {
      // The first failure, in block 117 of the second run; then the block
      // at 40,000 fails from its second write on, the one that takes out
      // the passes.
      machine.files.scheduleFaultAtOffset(HostOperation::Read, 60'000, FAILED_TRANSFER);
      machine.files.scheduleFaultAtOffset(HostOperation::Write, 40'000, FAILED_TRANSFER, 2);
    });
    const std::size_t firstFailureBlock = 60'000 / 512 * 512;
    const std::size_t secondFailureBlock = 40'000 / 512 * 512;
    ByteString expected = applied(contents, THREE_PENS, 0, firstFailureBlock);
    expected = applied(expected, {THREE_PENS[1], THREE_PENS[2]}, 0, secondFailureBlock);
    EXPECT_EQ(outcome.error, PATH_FILE_ACCESS_ERROR) << roadName(roads);
    EXPECT_EQ(outcome.printed, onConsole(glyphsOfAPass(firstFailureBlock))) << roadName(roads);
    EXPECT_TRUE(outcome.disk == expected) << roadName(roads);
  }
}

// A disk that takes nothing more once it is full cannot take the later
// passes out either: the part before the place where it filled holds every
// pen, the rest none. The glyphs are those of the blocks before the one it
// filled in. One pen alone ends as one pass does.
TEST(PassEngineRoads, DiskThatFillsLeavesEveryPenBeforeThePlaceItFilled) {
  const ByteString contents = sampleContents(300 * 512 + 77);
  for (std::uint64_t offset : {std::uint64_t{2700}, std::uint64_t{140'000}}) {
    const auto prepare = [&](TestMachine& machine) {
      machine.files.scheduleFaultAtOffset(HostOperation::Write, offset, HostFault{0, std::nullopt, true});
    };
    const Outcome alone = runOnce(contents, ONE_PEN, RUNS_OF_100, prepare);
    expectSameOutcome(alone, runOnce(contents, ONE_PEN, EXACT, prepare),
                      ::testing::Message() << "one pen");
    for (const PassRoads& roads : {RUNS_OF_100, PERIOD_IN_RUNS_OF_100}) {
      const Outcome together = runOnce(contents, THREE_PENS, roads, prepare);
      const auto where = ::testing::Message() << offset << ", " << roadName(roads);
      EXPECT_EQ(together.error, DISK_FULL) << where;
      EXPECT_EQ(together.printed, onConsole(glyphsOfAPass(offset / 512 * 512))) << where;
      EXPECT_TRUE(together.disk == applied(contents, THREE_PENS, 0, offset)) << where;
      EXPECT_EQ(together.openFiles, 0U) << where;
    }
  }
}

// --- Every fault at every call -----------------------------------------------------

// The fast roads on short files: runs of three blocks in each form of the
// keystream, and the program's own runs.
constexpr PassRoads SWEPT_ROADS[] = {{3, KeystreamForm::Lanes},
                                     {3, KeystreamForm::Tables},
                                     {3, KeystreamForm::Period},
                                     {BLOCKS_PER_RUN, std::nullopt}};
// Four runs of three blocks and a tail; two runs; a tail alone.
constexpr std::size_t SWEPT_LENGTHS[] = {10 * 512 + 77, 6 * 512, 300};

// A write that falls short by the host's count, with no failure, as a full
// disk does; one that moves part of its bytes and then fails; a write
// after which the disk takes nothing more.
const HostFault FALLS_SHORT{0, 100};
const HostFault FAILS_AFTER_700{platform::host::ACCESS_DENIED, 700};
const HostFault FILLS_THE_DISK{0, 700, true};

// A fault at the n-th call of its operation, once or from there on. A
// disk that fills stays full.
struct SweptFault {
  const char* name;
  HostOperation operation;
  HostFault fault;
  bool lasts;

  bool lastsOnTheDisk() const { return lasts || fault.fillsDisk; }
};

const SweptFault SWEPT_FAULTS[] = {
    {"a read fails", HostOperation::Read, FAILED_TRANSFER, false},
    {"a write fails", HostOperation::Write, FAILED_TRANSFER, false},
    {"a write fails after 700 bytes", HostOperation::Write, FAILS_AFTER_700, false},
    {"a write falls short", HostOperation::Write, FALLS_SHORT, false},
    {"reads fail", HostOperation::Read, FAILED_TRANSFER, true},
    {"writes fail", HostOperation::Write, FAILED_TRANSFER, true},
    {"writes fall short", HostOperation::Write, FALLS_SHORT, true},
    {"the disk fills", HostOperation::Write, FILLS_THE_DISK, false},
};

// Where the disk first did less than it was asked: the end of what that
// transfer moved, or its start when it failed, since a failed transfer
// tells nothing of what it moved.
std::optional<std::uint64_t> firstShortfall(const Outcome& run) {
  for (const auto& transfer : run.transfers) {
    if (transfer.fellShort()) return transfer.failed ? transfer.position : transfer.stop();
  }
  return std::nullopt;
}

// The same fault for one pass after another, where its first pass first
// meets it: at piece f, the (f + 1)-th read or write, and from there on; a
// disk that fills there takes the bytes before the place it filled at.
void scheduleForTheExactRoad(TestMachine& machine, const SweptFault& swept, std::uint64_t place) {
  const auto piece = static_cast<int>(place / BLOCK_SIZE);
  HostFault fault = swept.fault;
  if (fault.fillsDisk) fault.moved = static_cast<std::size_t>(place % BLOCK_SIZE);
  machine.files.scheduleFault(swept.operation, fault, piece + 1, swept.lasts);
}

// For short files, every fault at every call of its operation, once and
// for good, on every fast road, with one, three and ten pens, compared
// with one pass after another, a block at a time, over the same disk:
//  - a fault that happens once is met by a trial and gone when the piece
//    goes again, and the file ends with every pen, every glyph printed;
//  - one that lasts ends the run as it ends one pass after another, where
//    the first pass first meets it;
//  - but for the two cases where the later pens cannot be taken out: a
//    fault that lasts, after blocks that already hold every pen, fails the
//    undo too, and a disk that filled takes nothing back. The file then
//    holds the first pen alone before the place the run ended, every pen
//    from there up to where the disk first did less than asked, and
//    nothing after it; the glyphs are those of the blocks done with every
//    pen, or that of the first block when none was; the report is the one
//    of one pass after another.
TEST(PassEngineSweep, EveryFaultAtEveryCallEndsAsOnePassAfterAnother) {
  for (const std::size_t length : SWEPT_LENGTHS) {
    const ByteString contents = sampleContents(length);
    for (const PenList& pens : {ONE_PEN, THREE_PENS, TEN_PENS}) {
      const Outcome clean = runOnce(contents, pens, EXACT);
      for (const PassRoads& roads : SWEPT_ROADS) {
        const Outcome unfaulted = runOnce(contents, pens, roads);
        for (const SweptFault& swept : SWEPT_FAULTS) {
          const auto calls = static_cast<int>(std::ranges::count_if(
              unfaulted.transfers, [&](const auto& t) { return t.operation == swept.operation; }));
          for (int n = 1; n <= calls + 1; ++n) {
            const auto where = ::testing::Message()
                               << swept.name << " from call " << n << ", " << pens.size()
                               << " pens, " << length << " bytes, " << roadName(roads);
            const Outcome fast = runOnce(contents, pens, roads, [&](TestMachine& machine) {
              machine.files.scheduleFault(swept.operation, swept.fault, n, swept.lasts);
            });
            const auto place = firstShortfall(fast);
            // A write that falls short or fills the disk may take a tail
            // whole, or come after the last write.
            if (swept.fault.code != 0) {
              EXPECT_EQ(place.has_value(), n <= calls) << where;
            }
            if (!place || !swept.lastsOnTheDisk()) {
              expectSameOutcome(fast, clean, where);
              continue;
            }
            const Outcome exact = runOnce(contents, pens, EXACT, [&](TestMachine& machine) {
              scheduleForTheExactRoad(machine, swept, *place);
            });
            const std::uint64_t piece = *place / BLOCK_SIZE;
            const bool undone = pens.size() > 1 && (piece > 0 || swept.fault.fillsDisk);
            if (!undone) {
              expectSameOutcome(fast, exact, where);
              continue;
            }
            const std::uint64_t end = fast.transfers.back().stop();
            EXPECT_EQ(fast.error, exact.error) << where;
            EXPECT_EQ(fast.address, exact.address) << where;
            EXPECT_EQ(fast.openFiles, exact.openFiles) << where;
            EXPECT_EQ(fast.printed,
                      piece > 0 ? glyphsOfAPass(piece * BLOCK_SIZE)
                                : glyphsOfAPass(length).substr(0, 1))
                << where;
            const PenList later(pens.begin() + 1, pens.end());
            EXPECT_TRUE(fast.disk ==
                        applied(applied(contents, pens, 0, *place), later, 0, end))
                << where;
          }
        }
      }
    }
  }
}

// A failure that comes back when its piece is tried again on its own
// makes the later pens come out of the blocks before it. A second fault at
// any call of that undo, or of any part after it, is met as the first: a
// write that falls short once is written again from the first block it
// did not take whole, and a transfer that fails twice running makes its
// piece go again exactly, once. The file ends with every pen, every glyph
// printed, the file measured where each pass starts. But for a piece done
// exactly after a failure: a fault met there ends the run as it ends one
// pass after another that meets it at that piece, that piece as the disk
// left it.
TEST(PassEngineSweep, SecondFaultAnywhereAfterAFailureThatComesBack) {
  const ByteString contents = sampleContents(10 * 512 + 77);
  const struct {
    const char* name;
    HostOperation operation;
    HostFault fault;
    bool twice;
  } seconds[] = {
      {"write falls short", HostOperation::Write, FALLS_SHORT, false},
      {"reads fail twice", HostOperation::Read, FAILED_TRANSFER, true},
      {"writes fail twice", HostOperation::Write, FAILED_TRANSFER, true},
  };
  for (const PenList& pens : {ONE_PEN, THREE_PENS}) {
    const Outcome clean = runOnce(contents, pens, EXACT);
    for (const PassRoads& roads : SWEPT_ROADS) {
      for (const HostOperation operation : {HostOperation::Read, HostOperation::Write}) {
        for (int n = 1; n <= 5; ++n) {
          for (const auto& second : seconds) {
          for (int m = 1; m <= 12; ++m) {
            const auto where = ::testing::Message()
                               << (operation == HostOperation::Read ? "reads" : "writes") << " "
                               << n << " and " << n + 1 << " fail, from call " << m << " a "
                               << second.name << ", " << pens.size() << " pens, "
                               << roadName(roads);
            const Outcome fast = runOnce(contents, pens, roads, [&](TestMachine& machine) {
              machine.files.scheduleFault(operation, FAILED_TRANSFER, n);
              machine.files.scheduleFault(operation, FAILED_TRANSFER, n + 1);
              machine.files.scheduleFault(second.operation, second.fault, m);
              if (second.twice) machine.files.scheduleFault(second.operation, second.fault, m + 1);
            });
            if (fast.error == 0) {
              expectSameOutcome(fast, clean, where);
              continue;
            }
            const auto& last = fast.transfers.back();
            const HostFault met = last.failed ? FAILED_TRANSFER : HostFault{0, last.moved};
            const auto piece = static_cast<int>(last.position / BLOCK_SIZE);
            const Outcome exact = runOnce(contents, pens, EXACT, [&](TestMachine& machine) {
              machine.files.scheduleFault(last.operation, met, piece + 1);
            });
            // The piece in hand is as the disk left it: a trial write may
            // have put part of it there before the failure.
            Outcome outside = fast;
            const auto from = static_cast<std::ptrdiff_t>(last.position);
            const auto to = std::min<std::ptrdiff_t>(from + BLOCK_SIZE, outside.disk.size());
            std::copy(exact.disk.begin() + from, exact.disk.begin() + to,
                      outside.disk.begin() + from);
            expectSameOutcome(outside, exact, where);
          }
          }
        }
      }
    }
  }
}

// --- A file that another program changes under the passes ---------------------------

// A read that comes back short: another program has cut the file. The run
// ends there with nothing more written, and the part before it keeps what
// was done: on the exact road the first pass up to the block in hand, when
// every pass goes at once every pen up to the stretch in hand.
TEST(PassEngineChanges, ReadThatComesBackShortEndsTheRunAtOnce) {
  const ByteString contents = sampleContents(300 * 512 + 77);
  for (std::uint64_t cut : {std::uint64_t{10}, std::uint64_t{70'000}, std::uint64_t{153'640}}) {
    const auto prepare = [&](TestMachine& machine) {
      machine.files.scheduleFaultAtOffset(HostOperation::Read, cut, SHORT_WRITE);
    };
    const std::size_t blockInHand = cut / 512 * 512;
    const std::size_t stretchInHand = cut / (100 * 512) * (100 * 512);
    const Outcome exact = runOnce(contents, THREE_PENS, EXACT, prepare);
    EXPECT_EQ(exact.error, PATH_FILE_ACCESS_ERROR) << cut;
    EXPECT_EQ(exact.printed,
              onConsole(glyphsOfAPass(contents.size()).substr(0, blockInHand / 512 + 1)))
        << cut;
    EXPECT_TRUE(exact.disk == applied(contents, {THREE_PENS[0]}, 0, blockInHand)) << cut;
    for (const PenList& pens : {ONE_PEN, THREE_PENS}) {
      for (const PassRoads& roads : {RUNS_OF_100, PERIOD_IN_RUNS_OF_100}) {
        const auto where = ::testing::Message()
                           << cut << ", " << pens.size() << " pens, " << roadName(roads);
        const Outcome together = runOnce(contents, pens, roads, prepare);
        EXPECT_EQ(together.error, PATH_FILE_ACCESS_ERROR) << where;
        EXPECT_EQ(together.printed, onConsole(glyphsOfAPass(stretchInHand))) << where;
        EXPECT_TRUE(together.disk == applied(contents, pens, 0, stretchInHand)) << where;
      }
    }
  }
}

// The road that does every pass at once asks the length once more just
// before each of its runs is written: four times in the first pass for
// runs of 100 blocks over a file of 300 blocks and a tail (three runs of
// blocks and the tail), the lengths asked third to sixth. One pass after
// another does not ask there.
constexpr int ASKED_BEFORE_THE_RUNS = 4;

TEST(PassEngineChanges, LengthIsAskedJustBeforeEachRunIsWritten) {
  const ByteString contents = sampleContents(300 * 512 + 77);
  for (const PenList& pens : {ONE_PEN, THREE_PENS}) {
    EXPECT_EQ(runOnce(contents, pens, EXACT).lengthsAskedBeforeAWrite, 0) << pens.size();
    for (const PassRoads& roads : {RUNS_OF_100, PERIOD_IN_RUNS_OF_100}) {
      EXPECT_EQ(runOnce(contents, pens, roads).lengthsAskedBeforeAWrite, ASKED_BEFORE_THE_RUNS)
          << pens.size() << " pens, " << roadName(roads);
    }
  }
}

// Another program cuts the file after a run was read and before it is
// written back. The length asked just before the write finds a cut that
// leaves less than the run, and nothing more is written: not in the last
// run, whose write would give the file its old length back, nor in one
// whose cut lies before its start, whose write would grow the file back
// over zeros from the cut. A cut that leaves the run whole lets it be
// written, and the next read finds it. The file is as the cut left it,
// every pen in the runs done; the glyphs are those of those runs.
TEST(PassEngineChanges, CutBetweenARunsReadAndItsWriteIsFoundBeforeTheWrite) {
  const ByteString contents = sampleContents(300 * 512 + 77);
  const struct {
    const char* name;
    int nthLengthAsked;
    std::size_t done;
    std::size_t cut;
  } cuts[] = {
      {"in the tail, before its write", 6, 300 * 512, 300 * 512 + 10},
      {"before the last run, before the tail's write", 6, 300 * 512, 120 * 512 + 33},
      {"in the last run of blocks, before its write", 5, 200 * 512, 250 * 512 + 100},
      {"to nothing, before the first run's write", 3, 0, 0},
      {"at the first run's end, before its write", 3, 100 * 512, 100 * 512},
  };
  for (const auto& cut : cuts) {
    for (const PenList& pens : {ONE_PEN, THREE_PENS}) {
      for (const PassRoads& roads : {RUNS_OF_100, PERIOD_IN_RUNS_OF_100}) {
        const auto where = ::testing::Message()
                           << cut.name << ", " << pens.size() << " pens, " << roadName(roads);
        const Outcome outcome = runOnce(contents, pens, roads, [&](TestMachine& machine) {
          machine.files.scheduleChangeBeforeLengthAsked(cut.nthLengthAsked, [&machine, &cut] {
            ByteString now = *machine.files.fileBytes(FILE_ON_DISK);
            now.resize(cut.cut);
            machine.files.setContents(FILE_ON_DISK, now);
          });
        });
        ByteString expected = applied(contents, pens, 0, cut.done);
        expected.resize(cut.cut);
        EXPECT_EQ(outcome.error, PATH_FILE_ACCESS_ERROR) << where;
        EXPECT_EQ(outcome.printed, onConsole(glyphsOfAPass(cut.done))) << where;
        EXPECT_TRUE(outcome.disk == expected) << where;
      }
    }
  }
}

// The length is measured where every pass starts and before the close,
// twice at each start: the road that does every pass at once measures at
// the same points, so a change found there ends both roads with the same
// glyphs and the same report. The file holds what each road had done: one
// pass after another the passes before the change, every pass at once all
// of them; the bytes the other program added are as it wrote them.
TEST(PassEngineChanges, LengthThatDiffersWherePassesStartEndsTheRun) {
  const ByteString contents = sampleContents(300 * 512 + 77);
  ByteString lengthened = contents;
  lengthened.resize(contents.size() + 5000, 0xA5);
  const struct {
    const char* name;
    int nthLengthAsked;
    std::size_t passesDone;
  } changes[] = {
      {"between the first pass and the second", 3, 1},
      {"between the two lengths of the second pass", 4, 1},
      {"between the second pass and the third", 5, 2},
      {"before the close", 7, 3},
  };
  for (const auto& change : changes) {
    const auto prepare = [&](int nthLengthAsked) {
      return [&, nthLengthAsked](TestMachine& machine) {
        machine.files.scheduleChangeBeforeLengthAsked(nthLengthAsked, [&machine, &lengthened] {
          ByteString now = *machine.files.fileBytes(FILE_ON_DISK);
          now.insert(now.end(), lengthened.begin() + static_cast<std::ptrdiff_t>(now.size()),
                     lengthened.end());
          machine.files.setContents(FILE_ON_DISK, now);
        });
      };
    };
    const Outcome exact = runOnce(contents, THREE_PENS, EXACT, prepare(change.nthLengthAsked));
    EXPECT_EQ(exact.error, PATH_FILE_ACCESS_ERROR) << change.name;
    EXPECT_EQ(exact.printed, onConsole(glyphsOfPasses(contents.size(), change.passesDone)))
        << change.name;
    const PenList donePens(THREE_PENS.begin(),
                           THREE_PENS.begin() + static_cast<std::ptrdiff_t>(change.passesDone));
    EXPECT_TRUE(exact.disk == applied(lengthened, donePens, 0, contents.size())) << change.name;
    for (const PassRoads& roads : {RUNS_OF_100, PERIOD_IN_RUNS_OF_100}) {
      const auto where = ::testing::Message() << change.name << ", " << roadName(roads);
      const Outcome together = runOnce(contents, THREE_PENS, roads,
                                       prepare(change.nthLengthAsked + ASKED_BEFORE_THE_RUNS));
      EXPECT_EQ(together.error, exact.error) << where;
      EXPECT_EQ(together.address, exact.address) << where;
      EXPECT_EQ(together.printed, exact.printed) << where;
      EXPECT_TRUE(together.disk == applied(lengthened, THREE_PENS, 0, contents.size())) << where;
    }
  }
}

// Another file put in the file's place under its name (renamed over it):
// found where the next pass starts, or before the close with one pen, and
// the file now under the name is left as the other program put it.
TEST(PassEngineChanges, FileReplacedUnderItsNameEndsTheRun) {
  const ByteString contents = sampleContents(300 * 512 + 77);
  const ByteString replacement = sampleContents(contents.size() + 1);  // other bytes, one more
  ByteString sameLength(replacement.begin() + 1, replacement.end());
  for (const PenList& pens : {ONE_PEN, THREE_PENS}) {
    for (const PassRoads& roads : {EXACT, RUNS_OF_100}) {
      const auto where = ::testing::Message() << pens.size() << " pens, " << roadName(roads);
      const int nthLengthAsked = roads.blocksPerRun == 1 ? 3 : 3 + ASKED_BEFORE_THE_RUNS;
      const Outcome outcome = runOnce(contents, pens, roads, [&](TestMachine& machine) {
        machine.files.scheduleChangeBeforeLengthAsked(
            nthLengthAsked,
            [&machine, &sameLength] { machine.files.addFile(FILE_ON_DISK, sameLength); });
      });
      EXPECT_EQ(outcome.error, PATH_FILE_ACCESS_ERROR) << where;
      EXPECT_EQ(outcome.printed, onConsole(glyphsOfAPass(contents.size()))) << where;
      EXPECT_TRUE(outcome.disk == sameLength) << where;
    }
  }
}

}  // namespace
}  // namespace mgvl
