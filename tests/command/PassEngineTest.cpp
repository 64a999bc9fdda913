#include "command/PassEngine.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/Runtime.hpp"
#include "support/FakeMachine.hpp"

namespace mgvl {
namespace {

using testing::Fault;
using testing::FakeMachine;
using testing::FileOperation;

constexpr std::string_view FILE_ON_DISK = "C:\\WORK\\DATA.BIN";

ByteString sampleContents(std::size_t length) {
  ByteString contents(length);
  for (std::size_t i = 0; i < length; ++i) contents[i] = static_cast<Byte>(i * 7 + i / 256);
  return contents;
}

// What the file must hold afterwards: byte k of the file combined with the
// k-th key byte after the reseed of every pen.
ByteString expectedAfter(ByteString contents, const PenList& pens) {
  for (Pen pen : pens) {
    KeystreamGenerator generator;
    generator.draw(-pen);
    for (Byte& byte : contents) byte ^= generator.nextKeyByte();
  }
  return contents;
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

class PassEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.redirectOutput();
    initConsoleRedirection(runtime);
    installCriticalErrorHandler(runtime);
  }

  void open(const ByteString& contents, bool readOnly = false) {
    if (readOnly) {
      machine.files.addReadOnlyFile(FILE_ON_DISK, contents);
    } else {
      machine.files.addFile(FILE_ON_DISK, contents);
    }
    openFile(runtime, bytesOf("data.bin "), 1, DEFAULT_RECORD_LENGTH, BYTE_MODE);
  }

  // Runs the passes; the code of the run-time error that ended them, or 0.
  RunTimeErrorCode runUntilTheEnd(const PenList& pens) {
    try {
      runPasses(runtime, generator, pens);
    } catch (const RaisedRunTimeError& raised) {
      return raised.code;
    }
    return 0;
  }

  ByteString onDisk() const { return *machine.files.contentsOf(FILE_ON_DISK); }
  std::string printed() const { return machine.streams.redirectedText(); }

  FakeMachine machine;
  Runtime runtime{machine.platform};
  KeystreamGenerator generator;
};

TEST_F(PassEngineTest, GlyphsAndContentsForEveryShapeOfFile) {
  for (std::size_t length : {0, 1, 511, 512, 513, 1024, 1300, 5000}) {
    FakeMachine machine;
    machine.redirectOutput();
    Runtime runtime{machine.platform};
    initConsoleRedirection(runtime);
    const ByteString contents = sampleContents(length);
    machine.files.addFile(FILE_ON_DISK, contents);
    openFile(runtime, bytesOf("DATA.BIN "), 1, DEFAULT_RECORD_LENGTH, BYTE_MODE);
    KeystreamGenerator generator;
    const PenList pens = {1234.5f};
    runPasses(runtime, generator, pens);
    EXPECT_EQ(machine.streams.redirectedText(), glyphsOfAPass(length)) << length;
    EXPECT_EQ(*machine.files.contentsOf(FILE_ON_DISK), expectedAfter(contents, pens)) << length;
  }
}

TEST_F(PassEngineTest, KnownBytesForPenOne) {
  // Pen 1 is 0x3F800000; its negation 0xBF800000 seeds the state
  // 0x800000 + 0xBF = 0x8000BF, the reseed advances once, and the next
  // three states give the key bytes 0x09, 0x16 and 0x2A.
  open(ByteString{0, 0, 0, 0xFF});
  runPasses(runtime, generator, {1.0f});
  const ByteString after = onDisk();
  EXPECT_EQ(after[0], 0x09);
  EXPECT_EQ(after[1], 0x16);
  EXPECT_EQ(after[2], 0x2A);
}

TEST_F(PassEngineTest, ThreePensRepeatTheGlyphsOfAPass) {
  const ByteString contents = sampleContents(1300);
  open(contents);
  const PenList pens = {3.0f, 0.001f, 77777.0f};
  runPasses(runtime, generator, pens);
  EXPECT_EQ(printed(), "\x18\x19\x12\x18\x19\x12\x18\x19\x12");
  EXPECT_EQ(onDisk(), expectedAfter(contents, pens));
}

TEST_F(PassEngineTest, SamePenTwiceRestoresAndOrderDoesNotMatter) {
  const ByteString contents = sampleContents(2000);
  open(contents);
  runPasses(runtime, generator, {42.0f, 42.0f});
  EXPECT_EQ(onDisk(), contents);

  runPasses(runtime, generator, {1.5f, 2.5f});
  const ByteString oneOrder = onDisk();
  runPasses(runtime, generator, {2.5f, 1.5f});  // undoes the first run
  EXPECT_EQ(onDisk(), contents);
  EXPECT_EQ(oneOrder, expectedAfter(contents, {2.5f, 1.5f}));
}

TEST_F(PassEngineTest, FailedReadLeavesTheBlocksBeforeItRewritten) {
  const ByteString contents = sampleContents(2048);
  open(contents);
  machine.files.scheduleFaultAtOffset(FileOperation::Read, 600, Fault{5, 5, {}, {}});
  EXPECT_EQ(runUntilTheEnd({9.0f}), PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(printed(), "\x18\x19");  // the glyph of the block in hand is shown
  ByteString expected = contents;
  const ByteString whole = expectedAfter(contents, {9.0f});
  std::copy_n(whole.begin(), 512, expected.begin());
  EXPECT_EQ(onDisk(), expected);
}

TEST_F(PassEngineTest, DiskFullLeavesTheBlockInHandAsTheDiskLeftIt) {
  const ByteString contents = sampleContents(2048);
  open(contents);
  machine.files.scheduleFaultAtOffset(FileOperation::Write, 700, Fault{});
  EXPECT_EQ(runUntilTheEnd({9.0f}), DISK_FULL);
  EXPECT_EQ(printed(), "\x18\x19");
  ByteString expected = contents;
  const ByteString whole = expectedAfter(contents, {9.0f});
  std::copy_n(whole.begin(), 700, expected.begin());
  EXPECT_EQ(onDisk(), expected);
  EXPECT_TRUE(runtime.files.open.empty());  // closed before the error
}

TEST_F(PassEngineTest, FailureInTheSecondPassKeepsTheFirstPassWhole) {
  const ByteString contents = sampleContents(1500);
  open(contents);
  machine.files.scheduleFaultAtOffset(
      FileOperation::Write, 1100,
      Fault{0, 0, platform::CriticalError{platform::CRITICAL_WRITE_PROTECTED, true, 0}, {}}, 2);
  EXPECT_EQ(runUntilTheEnd({9.0f, 10.0f}), PERMISSION_DENIED);
  EXPECT_EQ(printed(), "\x18\x19\x12\x18\x19\x12");
  ByteString expected = expectedAfter(contents, {9.0f});
  const ByteString both = expectedAfter(contents, {9.0f, 10.0f});
  std::copy_n(both.begin(), 1024, expected.begin());
  EXPECT_EQ(onDisk(), expected);
}

TEST_F(PassEngineTest, ReadOnlyFileFailsAtTheFirstWriteUnchanged) {
  const ByteString contents = sampleContents(3000);
  open(contents, /*readOnly=*/true);
  EXPECT_EQ(runUntilTheEnd({9.0f}), PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(printed(), "\x18");
  EXPECT_EQ(onDisk(), contents);
}

TEST_F(PassEngineTest, EmptyReadOnlyFileEndsNormally) {
  open(ByteString{}, /*readOnly=*/true);
  EXPECT_EQ(runUntilTheEnd({9.0f, 1.0f}), 0);
  EXPECT_EQ(printed(), "");
}

// The fast road (runs of blocks in one transfer) against the exact road
// (one block at a time): for every failure, the same glyphs, the same file
// and the same error. The longest file has more than one key table's worth
// of whole blocks, so its fast road takes the key bytes from the table.
TEST(PassEngineRoads, FastRoadEndsEveryFailureAsTheExactRoadDoes) {
  using platform::CriticalError;
  const Fault failedTransfer{5, 5, {}, {}};
  const Fault shortTransfer{};
  const Fault fillsTheDisk{0, 0, {}, {}, true};
  const Fault writeProtected{0, 0, CriticalError{platform::CRITICAL_WRITE_PROTECTED, true, 0}, {}};
  const Fault dataError{0, 0, CriticalError{platform::CRITICAL_DATA_ERROR, true, 0}, {}};
  const struct {
    const char* name;
    std::optional<FileOperation> operation;
    std::uint64_t offset;
    Fault fault;
    int nthCoveringCall;
    bool readOnly;
  } scenarios[] = {
      {"no failure", {}, 0, {}, 1, false},
      {"read fails in the first block", FileOperation::Read, 10, failedTransfer, 1, false},
      {"read fails in the middle", FileOperation::Read, 2100, failedTransfer, 1, false},
      {"data error in the last block", FileOperation::Read, 3583, dataError, 1, false},
      {"disk full in the middle", FileOperation::Write, 1900, shortTransfer, 1, false},
      {"disk full at a block start", FileOperation::Write, 1536, shortTransfer, 1, false},
      {"write-protected in the second pass", FileOperation::Write, 2600, writeProtected, 2, false},
      {"read fails in the second pass", FileOperation::Read, 1000, failedTransfer, 2, false},
      {"read-only file", {}, 0, {}, 1, true},
      // A run's write falls short in its third block and nothing more fits.
      {"disk fills inside a run", FileOperation::Write, 2700, fillsTheDisk, 1, false},
      {"disk fills in the second pass", FileOperation::Write, 4000, fillsTheDisk, 2, false},
      {"disk fills in the third key period", FileOperation::Write, 140'000, fillsTheDisk, 1, false},
      {"read fails in the second key period", FileOperation::Read, 70'000, failedTransfer, 1,
       false},
      {"disk full in the third key period", FileOperation::Write, 150'001, shortTransfer, 2, false},
  };
  const PenList pens = {6.0f, 0.25f};
  for (const auto& scenario : scenarios) {
    for (std::size_t length :
         {std::size_t{7 * 512 + 100}, std::size_t{10 * 512}, std::size_t{300 * 512 + 77}}) {
      if (scenario.operation && scenario.offset >= length) continue;
      struct Outcome {
        std::string printed;
        ByteString disk;
        RunTimeErrorCode error = 0;
        std::size_t openFiles = 0;
      };
      auto runWith = [&](std::size_t blocksPerRun) {
        FakeMachine machine;
        machine.redirectOutput();
        Runtime runtime{machine.platform};
        initConsoleRedirection(runtime);
        installCriticalErrorHandler(runtime);
        if (scenario.readOnly) {
          machine.files.addReadOnlyFile(FILE_ON_DISK, sampleContents(length));
        } else {
          machine.files.addFile(FILE_ON_DISK, sampleContents(length));
        }
        openFile(runtime, bytesOf("DATA.BIN "), 1, DEFAULT_RECORD_LENGTH, BYTE_MODE);
        if (scenario.operation) {
          machine.files.scheduleFaultAtOffset(*scenario.operation, scenario.offset, scenario.fault,
                                              scenario.nthCoveringCall);
        }
        KeystreamGenerator generator;
        Outcome outcome;
        try {
          runPasses(runtime, generator, pens, blocksPerRun);
        } catch (const RaisedRunTimeError& raised) {
          outcome.error = raised.code;
        }
        outcome.printed = machine.streams.redirectedText();
        outcome.disk = *machine.files.contentsOf(FILE_ON_DISK);
        outcome.openFiles = runtime.files.open.size();
        return outcome;
      };
      const Outcome exact = runWith(1);
      for (std::size_t blocksPerRun : {std::size_t{3}, std::size_t{100}, BLOCKS_PER_RUN}) {
        const Outcome fast = runWith(blocksPerRun);
        const auto where = ::testing::Message()
                           << scenario.name << ", " << length << " bytes, runs of " << blocksPerRun;
        EXPECT_EQ(fast.printed, exact.printed) << where;
        EXPECT_EQ(fast.disk, exact.disk) << where;
        EXPECT_EQ(fast.error, exact.error) << where;
        EXPECT_EQ(fast.openFiles, exact.openFiles) << where;
      }
      if (!scenario.operation && !scenario.readOnly) {
        EXPECT_EQ(exact.error, 0);
        EXPECT_EQ(exact.disk, expectedAfter(sampleContents(length), pens));
      } else {
        EXPECT_NE(exact.error, 0) << scenario.name;
      }
    }
  }
}

}  // namespace
}  // namespace mgvl
