#include "runtime/FileAccess.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>

#include "runtime/Runtime.hpp"
#include "support/FakeMachine.hpp"

namespace mgvl {
namespace {

using platform::CriticalError;
using testing::CONSOLE_DEVICE;
using testing::FakeFiles;
using testing::FakeMachine;
using testing::Fault;
using testing::FileOperation;
using testing::NUL_DEVICE;

// The name the program hands over (with the blank that ended it) and the
// full name it reaches the disk under, in directory WORK of drive C (the
// fake disk, like the old system, goes by neither case nor trailing blanks).
constexpr std::string_view TYPED = "notes.txt ";
constexpr std::string_view NOTES = "C:\\WORK\\NOTES.TXT";

template <typename Action>
std::optional<RunTimeErrorCode> raisedBy(Action&& action) {
  try {
    action();
  } catch (const RaisedRunTimeError& raised) {
    return raised.code;
  }
  return std::nullopt;
}

ByteString bytes(std::initializer_list<Byte> list) { return ByteString(list); }

Fault failing(platform::DosErrorCode code, platform::DosErrorCode extended = 0) {
  return Fault{code, extended, std::nullopt, std::nullopt};
}

Fault cutShort(std::size_t moved) { return Fault{0, 0, std::nullopt, moved}; }

Fault critical(std::uint8_t code, bool diskError = true, std::uint16_t attribute = 0,
               platform::DosErrorCode extended = 0) {
  return Fault{0, extended, CriticalError{code, diskError, attribute}, std::nullopt};
}

class FileAccessTest : public ::testing::Test {
 protected:
  FileAccessTest() {
    runtime.dosVersion = platform::DosVersion{3, 30};
    installCriticalErrorHandler(runtime);
  }
  ~FileAccessTest() override { restoreCriticalErrorHandler(runtime); }

  void open(std::string_view typed, std::uint8_t mode, std::int16_t number = 1,
            std::int16_t recordLength = DEFAULT_RECORD_LENGTH) {
    openFile(runtime, bytesOf(typed), number, recordLength, mode);
  }

  std::optional<RunTimeErrorCode> openError(std::string_view typed, std::uint8_t mode,
                                            std::int16_t number = 1,
                                            std::int16_t recordLength = DEFAULT_RECORD_LENGTH) {
    return raisedBy([&] { open(typed, mode, number, recordLength); });
  }

  const OpenFile& record(std::int16_t number = 1) const {
    for (const OpenFile& file : runtime.files.open) {
      if (file.number == number) return file;
    }
    throw std::logic_error("no such record");
  }

  bool nothingLeftOpen() const {
    return runtime.files.open.empty() && files.openHandleCount() == 0;
  }

  // The file's own place as the system holds it.
  std::uint64_t filePointer(std::int16_t number = 1) {
    return files.moveFilePointer(record(number).handle, 0, platform::SeekOrigin::Current).value;
  }

  FakeMachine machine;
  FakeFiles& files = machine.files;
  Runtime runtime{machine.platform};
};

// ---------------------------------------------------------------------------
// Opening

TEST_F(FileAccessTest, TheExistenceTestOpensForReadingOnly) {
  files.addFile(NOTES, bytes({1, 2, 3}));
  open(TYPED, READ_MODE);
  const OpenFile& file = record();
  EXPECT_EQ(file.mode, READ_MODE);
  EXPECT_EQ(file.canonicalName, bytesOf("C:\\WORK\\NOTES.TXT "));
  EXPECT_FALSE(file.isDevice);
  EXPECT_EQ(files.openAccessCodes, std::vector<std::uint8_t>{0});
  EXPECT_EQ(files.calls(FileOperation::Read), 0);
  EXPECT_EQ(files.calls(FileOperation::Move), 0);
  closeAllFiles(runtime);
  EXPECT_TRUE(nothingLeftOpen());
}

struct OpenFailureCase {
  platform::DosErrorCode code;
  platform::DosErrorCode extended;
  RunTimeErrorCode error;
};

TEST_F(FileAccessTest, TheExistenceTestTurnsEachRefusalIntoItsError) {
  for (const OpenFailureCase& c : {
           OpenFailureCase{3, 3, PATH_NOT_FOUND},
           OpenFailureCase{5, 32, PERMISSION_DENIED},
           OpenFailureCase{5, 33, PERMISSION_DENIED},
           OpenFailureCase{5, 5, PATH_FILE_ACCESS_ERROR},
           OpenFailureCase{2, 2, FILE_NOT_FOUND},
           OpenFailureCase{4, 4, FILE_NOT_FOUND},
           OpenFailureCase{15, 15, FILE_NOT_FOUND},
       }) {
    files.scheduleFault(FileOperation::Open, failing(c.code, c.extended));
    EXPECT_EQ(openError(TYPED, READ_MODE), c.error) << "code " << c.code << "/" << c.extended;
    EXPECT_TRUE(nothingLeftOpen());
  }
}

TEST_F(FileAccessTest, BeforeVersionThreeAccessDeniedIsNeverPermissionDenied) {
  runtime.dosVersion = platform::DosVersion{2, 11};
  files.scheduleFault(FileOperation::Open, failing(5, 32));
  EXPECT_EQ(openError(TYPED, READ_MODE), PATH_FILE_ACCESS_ERROR);
}

struct CheckCase {
  const char* typed;
  std::int16_t number;
  std::int16_t recordLength;
  std::uint8_t mode;
  std::optional<RunTimeErrorCode> error;
};

// File number 1 is open already under another name; none of these reaches
// the platform's open.
TEST_F(FileAccessTest, TheChecksComeInTheirOrder) {
  files.addFile("C:\\WORK\\OTHER");
  open("other", READ_MODE);
  files.openAccessCodes.clear();
  for (const CheckCase& c : {
           CheckCase{"", 2, -1, READ_MODE, BAD_FILE_NAME_OR_NUMBER},
           CheckCase{"a;b ", 1, -1, READ_MODE, BAD_FILE_NAME},  // not "File already open"
           CheckCase{"*.txt ", 1, -1, READ_MODE, BAD_FILE_NAME},
           CheckCase{"d:notes ", 0, -1, READ_MODE, DEVICE_UNAVAILABLE},
           CheckCase{"notes ", 0, -1, READ_MODE, BAD_FILE_NAME_OR_NUMBER},
           CheckCase{"notes ", 256, -1, READ_MODE, BAD_FILE_NAME_OR_NUMBER},
           CheckCase{"notes ", -2, -1, READ_MODE, BAD_FILE_NAME_OR_NUMBER},
           CheckCase{"notes ", -1, -1, READ_MODE, BAD_FILE_NAME_OR_NUMBER},
           CheckCase{"notes ", 1, 0, READ_MODE, FILE_ALREADY_OPEN},
           CheckCase{"notes ", 2, 0, READ_MODE, ILLEGAL_FUNCTION_CALL},
           CheckCase{"notes ", 2, -7, READ_MODE, ILLEGAL_FUNCTION_CALL},
           CheckCase{"com1: ", 0, -1, READ_MODE, BAD_FILE_NAME_OR_NUMBER},
           CheckCase{"com1: ", 2, 0, READ_MODE, ILLEGAL_FUNCTION_CALL},
           CheckCase{"Lpt2:x", 2, -1, BYTE_MODE, DEVICE_UNAVAILABLE},
           CheckCase{"notes ", 2, -1, 7, BAD_FILE_MODE},
       }) {
    EXPECT_EQ(openError(c.typed, c.mode, c.number, c.recordLength), c.error)
        << '"' << c.typed << "\" number " << c.number << " length " << c.recordLength;
  }
  EXPECT_TRUE(files.openAccessCodes.empty());
  EXPECT_EQ(runtime.files.open.size(), 1u);
}

TEST_F(FileAccessTest, ARecordLengthOtherThanTheDefaultIsTaken) {
  files.addFile(NOTES);
  open(TYPED, BYTE_MODE, MAX_FILE_NUMBER, 128);
  EXPECT_EQ(record(MAX_FILE_NUMBER).mode, BYTE_MODE);
}

TEST_F(FileAccessTest, TheByteModeOpensAnExistingFileForReadingAndWriting) {
  files.addFile(NOTES, bytes({1, 2, 3}));
  open(TYPED, BYTE_MODE);
  EXPECT_EQ(files.openAccessCodes, std::vector<std::uint8_t>{2});
  EXPECT_EQ(*files.contentsOf(NOTES), bytes({1, 2, 3}));
}

// The old system's names do not tell case apart, a host's may: the file
// functions get the name with the letters as typed, and its `..` to take
// from the folder reached; the record keeps the canonical name in capitals.
TEST_F(FileAccessTest, TheFileFunctionsAreGivenTheNameInTheCaseItWasTyped) {
  files.addFile("C:\\WORK\\SUB\\NOTES.TXT");
  open("Sub\\..\\sub\\Notes.Txt ", READ_MODE);
  EXPECT_EQ(files.openNames, std::vector<ByteString>{bytesOf("C:Sub\\..\\sub\\Notes.Txt ")});
  EXPECT_EQ(record().canonicalName, bytesOf("C:\\WORK\\SUB\\NOTES.TXT "));
}

TEST_F(FileAccessTest, AReadOnlyFileOpensForReadingAndItsFirstWriteFails) {
  files.addReadOnlyFile(NOTES, bytes({1, 2, 3}));
  open(TYPED, BYTE_MODE);
  EXPECT_EQ(files.openAccessCodes, (std::vector<std::uint8_t>{2, 1, 0}));
  ByteString piece(3);
  readAt(runtime, 1, 1, piece);
  EXPECT_EQ(piece, bytes({1, 2, 3}));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, piece); }), PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(*files.contentsOf(NOTES), bytes({1, 2, 3}));
}

TEST_F(FileAccessTest, WhenEveryAccessIsRefusedTheAccessDeniedRuleDecides) {
  for (const OpenFailureCase& c : {OpenFailureCase{5, 5, PATH_FILE_ACCESS_ERROR},
                                   OpenFailureCase{5, 32, PERMISSION_DENIED}}) {
    files.openAccessCodes.clear();
    files.clearFaults();
    files.scheduleFault(FileOperation::Open, failing(c.code, c.extended), 1, true);
    EXPECT_EQ(openError(TYPED, BYTE_MODE), c.error);
    EXPECT_EQ(files.openAccessCodes, (std::vector<std::uint8_t>{2, 1, 0}));
    EXPECT_TRUE(nothingLeftOpen());
  }
}

TEST_F(FileAccessTest, TheByteModeTurnsOtherRefusalsIntoTheirErrors) {
  for (const OpenFailureCase& c : {OpenFailureCase{3, 3, PATH_NOT_FOUND},
                                   OpenFailureCase{2, 2, FILE_NOT_FOUND},
                                   OpenFailureCase{4, 4, PATH_FILE_ACCESS_ERROR},
                                   OpenFailureCase{32, 32, PATH_FILE_ACCESS_ERROR}}) {
    files.openAccessCodes.clear();
    files.scheduleFault(FileOperation::Open, failing(c.code, c.extended));
    EXPECT_EQ(openError(TYPED, BYTE_MODE), c.error) << "code " << c.code;
    EXPECT_EQ(files.openAccessCodes, std::vector<std::uint8_t>{2}) << "code " << c.code;
    EXPECT_TRUE(nothingLeftOpen());
  }
}

// The byte mode comes after the existence test found the file: a file that
// is not there now was moved or taken away, and none is made in its place.
TEST_F(FileAccessTest, AFileThatIsNotThereIsNotMade) {
  EXPECT_EQ(openError(TYPED, BYTE_MODE), FILE_NOT_FOUND);
  EXPECT_FALSE(files.contentsOf(NOTES));
  EXPECT_TRUE(nothingLeftOpen());
}

// Between the existence test and the byte mode another program may move
// the file away, or put another in its place; only the file the test found
// is rewritten, and nothing of another is touched.
TEST_F(FileAccessTest, TheByteModeOpensOnlyTheFileTheExistenceTestFound) {
  struct BetweenCase {
    const char* what;
    void (*change)(FakeFiles&);
    std::optional<RunTimeErrorCode> error;
    std::optional<ByteString> left;
  };
  for (const BetweenCase& c : {
           BetweenCase{"left alone", [](FakeFiles&) {}, std::nullopt, bytes({1, 2, 3})},
           BetweenCase{"replaced", [](FakeFiles& f) { f.addFile(NOTES, bytes({7, 7})); },
                       FILE_NOT_FOUND, bytes({7, 7})},
           BetweenCase{"taken away", [](FakeFiles& f) { f.removeFile(NOTES); }, FILE_NOT_FOUND,
                       std::nullopt},
       }) {
    files.addFile(NOTES, bytes({1, 2, 3}));
    open(TYPED, READ_MODE);
    closeAllFiles(runtime);
    c.change(files);
    EXPECT_EQ(openError(TYPED, BYTE_MODE), c.error) << c.what;
    if (c.error) {
      EXPECT_TRUE(nothingLeftOpen()) << c.what;
    }
    closeAllFiles(runtime);
    EXPECT_EQ(files.contentsOf(NOTES), c.left) << c.what;
    EXPECT_EQ(files.calls(FileOperation::Write), 0) << c.what;
  }
}

// Only the byte mode of the name that was tested must find the same file.
TEST_F(FileAccessTest, AnotherNameInByteModeIsNotHeldToTheFileTested) {
  files.addFile(NOTES);
  files.addFile("C:\\WORK\\OTHER");
  open(TYPED, READ_MODE);
  closeAllFiles(runtime);
  files.addFile("C:\\WORK\\OTHER", bytes({5}));
  open("other ", BYTE_MODE);
  EXPECT_EQ(fileLength(runtime, 1), 1);
}

// While the file is open, its name must still lead to it: not once another
// file is put in its place or the file is taken away; a device is always
// itself.
TEST_F(FileAccessTest, AnOpenFileIsStillTheFileNamedUntilItsNameLeadsElsewhere) {
  const struct {
    const char* what;
    void (*change)(FakeFiles&);
    bool still;
  } cases[] = {
      {"left alone", [](FakeFiles&) {}, true},
      {"rewritten in place", [](FakeFiles& f) { f.setContents(NOTES, bytes({9})); }, true},
      {"replaced", [](FakeFiles& f) { f.addFile(NOTES, bytes({7, 7})); }, false},
      {"taken away", [](FakeFiles& f) { f.removeFile(NOTES); }, false},
  };
  for (const auto& c : cases) {
    files.addFile(NOTES, bytes({1, 2, 3}));
    open(TYPED, READ_MODE);
    closeAllFiles(runtime);
    open(TYPED, BYTE_MODE);
    c.change(files);
    EXPECT_EQ(isStillTheFileNamed(runtime, 1), c.still) << c.what;
    closeAllFiles(runtime);
  }
  files.addDevice("C:\\WORK\\NUL ", NUL_DEVICE);
  open("nul ", BYTE_MODE);
  EXPECT_TRUE(isStillTheFileNamed(runtime, 1));
  EXPECT_EQ(raisedBy([&] { isStillTheFileNamed(runtime, 2); }), BAD_FILE_NAME_OR_NUMBER);
}

// ---------------------------------------------------------------------------
// Devices

TEST_F(FileAccessTest, ADeviceIsSwitchedToRawAndHasTheLengthItWasWritten) {
  files.addDevice("C:\\WORK\\NUL ", NUL_DEVICE);
  open("nul ", BYTE_MODE);
  const OpenFile& file = record();
  EXPECT_TRUE(file.isDevice);
  EXPECT_FALSE(file.consoleOutput);
  EXPECT_EQ(files.getDeviceInformation(file.handle).value, NUL_DEVICE | platform::DEVICE_RAW);
  EXPECT_EQ(fileLength(runtime, 1), 0);
  writeAt(runtime, 1, 40, bytes({7, 8, 9}));
  EXPECT_EQ(fileLength(runtime, 1), 3);
  EXPECT_EQ(files.deviceOutput, bytes({7, 8, 9}));
  EXPECT_EQ(files.calls(FileOperation::Move), 0);
  ByteString target{0xAA, 0xAA};
  readAt(runtime, 1, 1, target);
  EXPECT_EQ(target, bytes({0, 0}));
}

TEST_F(FileAccessTest, ADeviceOpenedForReadingHasLengthOne) {
  files.addDevice("C:\\WORK\\NUL ", NUL_DEVICE);
  open("nul ", READ_MODE);
  EXPECT_EQ(fileLength(runtime, 1), 1);
}

TEST_F(FileAccessTest, ADeviceThatRefusesRawTransferIsNotOpened) {
  files.addDevice("C:\\WORK\\NUL ", NUL_DEVICE);
  files.scheduleFault(FileOperation::SetDeviceInformation, failing(5));
  EXPECT_EQ(openError("nul ", BYTE_MODE), DEVICE_IO_ERROR);
  EXPECT_TRUE(nothingLeftOpen());
}

TEST_F(FileAccessTest, TheConsoleMayTakeOneByteFewerButNotTwo) {
  files.addDevice("C:\\WORK\\CON ", CONSOLE_DEVICE);
  open("con ", BYTE_MODE);
  EXPECT_TRUE(record().consoleOutput);
  files.scheduleFault(FileOperation::Write, cutShort(3));
  writeAt(runtime, 1, 1, bytes({1, 2, 3, 4}));
  files.scheduleFault(FileOperation::Write, cutShort(2));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2, 3, 4})); }), DEVICE_IO_ERROR);
  EXPECT_TRUE(nothingLeftOpen());
}

TEST_F(FileAccessTest, AFailedTransferOnADeviceIsADeviceError) {
  files.addDevice("C:\\WORK\\NUL ", NUL_DEVICE);
  open("nul ", BYTE_MODE);
  ByteString piece(4);
  files.scheduleFault(FileOperation::Read, failing(5, 32));
  EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), DEVICE_IO_ERROR);
  files.scheduleFault(FileOperation::Write, failing(5, 32));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, piece); }), DEVICE_IO_ERROR);
}

// ---------------------------------------------------------------------------
// Length

TEST_F(FileAccessTest, TheLengthLeavesThePlaceAlone) {
  files.addFile(NOTES, ByteString(1000, 5));
  open(TYPED, BYTE_MODE);
  ByteString piece(10);
  readAt(runtime, 1, 101, piece);
  const std::uint64_t place = filePointer();
  EXPECT_EQ(fileLength(runtime, 1), 1000);
  EXPECT_EQ(fileLength(runtime, 1), 1000);
  EXPECT_EQ(filePointer(), place);
  EXPECT_EQ(record().position, 110);
  EXPECT_EQ(files.calls(FileOperation::Read), 1);
}

TEST_F(FileAccessTest, AFailedMoveOfTheLengthQueryIsABadRecordNumber) {
  files.addFile(NOTES, ByteString(10, 5));
  open(TYPED, BYTE_MODE);
  EXPECT_EQ(raisedBy([&] { fileLength(runtime, 2); }), BAD_FILE_NAME_OR_NUMBER);
  for (int nth : {1, 2, 3}) {
    files.scheduleFault(FileOperation::Move, failing(6), nth);
    EXPECT_EQ(raisedBy([&] { fileLength(runtime, 1); }), BAD_RECORD_NUMBER) << "move " << nth;
  }
}

// ---------------------------------------------------------------------------
// Transfers

TEST_F(FileAccessTest, TransfersCheckPositionThenNumberThenMode) {
  files.addFile(NOTES, ByteString(10, 5));
  open(TYPED, READ_MODE);
  ByteString piece(4);
  struct TransferCase {
    std::int16_t number;
    std::int64_t position;
    RunTimeErrorCode error;
  };
  for (const TransferCase& c : {TransferCase{2, 0, BAD_RECORD_NUMBER},
                                TransferCase{1, -5, BAD_RECORD_NUMBER},
                                TransferCase{2, 1, BAD_FILE_NAME_OR_NUMBER},
                                TransferCase{1, 1, BAD_FILE_MODE}}) {
    EXPECT_EQ(raisedBy([&] { readAt(runtime, c.number, c.position, piece); }), c.error);
    EXPECT_EQ(raisedBy([&] { writeAt(runtime, c.number, c.position, piece); }), c.error);
  }
  EXPECT_EQ(files.calls(FileOperation::Move), 0);
}

TEST_F(FileAccessTest, AnEmptyStringDoesNothingAtAll) {
  files.addFile(NOTES, bytes({1, 2, 3}));
  open(TYPED, BYTE_MODE);
  ByteString empty;
  readAt(runtime, 1, 2, empty);
  writeAt(runtime, 1, 3, empty);
  EXPECT_EQ(files.calls(FileOperation::Move), 0);
  EXPECT_EQ(files.calls(FileOperation::Read), 0);
  EXPECT_EQ(files.calls(FileOperation::Write), 0);
  EXPECT_EQ(record().position, 0);
}

// It tells how many of the bytes the file held.
TEST_F(FileAccessTest, AReadPastTheEndIsFilledWithZeros) {
  files.addFile(NOTES, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  open(TYPED, BYTE_MODE);
  ByteString piece(8, 0xAA);
  EXPECT_EQ(readAt(runtime, 1, 7, piece), 4U);
  EXPECT_EQ(piece, bytes({7, 8, 9, 10, 0, 0, 0, 0}));
  EXPECT_EQ(record().position, 10);
  piece.assign(8, 0xAA);
  EXPECT_EQ(readAt(runtime, 1, 500, piece), 0U);
  EXPECT_EQ(piece, ByteString(8, 0));
  EXPECT_EQ(record().position, 499);
}

TEST_F(FileAccessTest, AWriteReachesTheFileAtItsPosition) {
  files.addFile(NOTES, bytes({1, 2, 3, 4, 5}));
  open(TYPED, BYTE_MODE);
  writeAt(runtime, 1, 2, bytes({9, 9}));
  EXPECT_EQ(*files.contentsOf(NOTES), bytes({1, 9, 9, 4, 5}));
  EXPECT_EQ(record().position, 3);
}

TEST_F(FileAccessTest, AShortWriteClosesTheFileBeforeDiskFull) {
  files.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  const platform::Handle handle = record().handle;
  files.scheduleFault(FileOperation::Write, cutShort(3));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2, 3, 4, 5, 6})); }), DISK_FULL);
  EXPECT_EQ(files.closesOf(handle), 1);
  EXPECT_TRUE(nothingLeftOpen());
  EXPECT_EQ(*files.contentsOf(NOTES), bytes({1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST_F(FileAccessTest, AShortWriteRaisesDiskFullEvenIfItsCloseFails) {
  files.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  files.scheduleFault(FileOperation::Write, cutShort(0));
  files.scheduleFault(FileOperation::Close, failing(6));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2})); }), DISK_FULL);
  EXPECT_TRUE(runtime.files.open.empty());
}

TEST_F(FileAccessTest, AFailedMoveOrTransferOnADiskFileGivesItsError) {
  files.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  ByteString piece(4);
  files.scheduleFault(FileOperation::Move, failing(1));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, piece); }), BAD_RECORD_NUMBER);
  for (const OpenFailureCase& c : {OpenFailureCase{5, 5, PATH_FILE_ACCESS_ERROR},
                                   OpenFailureCase{5, 33, PERMISSION_DENIED},
                                   OpenFailureCase{6, 6, PATH_FILE_ACCESS_ERROR}}) {
    files.scheduleFault(FileOperation::Read, failing(c.code, c.extended));
    EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), c.error);
    files.scheduleFault(FileOperation::Write, failing(c.code, c.extended));
    EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, piece); }), c.error);
  }
  EXPECT_EQ(runtime.files.open.size(), 1u);
}

// Positions are 64-bit: only a place beyond the 64-bit range is refused.
TEST_F(FileAccessTest, ThePositionMayNotPassTheSixtyFourBitRange) {
  files.addDevice("C:\\WORK\\NUL ", NUL_DEVICE);
  open("nul ", BYTE_MODE);
  constexpr std::int64_t last = std::numeric_limits<std::int64_t>::max();
  writeAt(runtime, 1, last, bytes({1}));
  EXPECT_EQ(record().position, last);
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, last, bytes({1, 2})); }), BAD_RECORD_NUMBER);
}

// ---------------------------------------------------------------------------
// Closing

TEST_F(FileAccessTest, ClosingAllWithNothingOpenDoesNothing) {
  closeAllFiles(runtime);
  closeAllFiles(runtime);
  EXPECT_EQ(files.calls(FileOperation::Close), 0);
}

TEST_F(FileAccessTest, ClosingAllClosesEveryFile) {
  files.addFile(NOTES);
  files.addFile("C:\\WORK\\OTHER");
  open(TYPED, BYTE_MODE, 1);
  open("other", READ_MODE, 2);
  closeAllFiles(runtime);
  EXPECT_TRUE(nothingLeftOpen());
}

// Closing a file open for writing puts what it was given on the disk first;
// a file open for reading, or a device, has nothing to put there.
TEST_F(FileAccessTest, AFileOpenForWritingIsOnTheDiskBeforeItsClose) {
  files.addFile(NOTES, bytes({1, 2, 3}));
  files.addFile("C:\\WORK\\OTHER");
  files.addDevice("C:\\WORK\\NUL", NUL_DEVICE);
  open(TYPED, BYTE_MODE, 1);
  open("other", READ_MODE, 2);
  open("nul", BYTE_MODE, 3);
  writeAt(runtime, 1, 2, bytes({9}));
  writeAt(runtime, 3, 1, bytes({9}));
  closeAllFiles(runtime);
  EXPECT_EQ(files.committed, (decltype(files.committed){{bytesOf(NOTES), bytes({1, 9, 3})}}));
  EXPECT_EQ(files.calls(FileOperation::Commit), 1);
  EXPECT_TRUE(nothingLeftOpen());
}

// A read-only file opens for reading in byte mode: nothing to commit.
TEST_F(FileAccessTest, AFileOpenedForReadingInByteModeIsNotCommitted) {
  files.addReadOnlyFile(NOTES, bytes({1}));
  open(TYPED, BYTE_MODE);
  closeAllFiles(runtime);
  EXPECT_EQ(files.calls(FileOperation::Commit), 0);
}

// The disk that cannot take what it accepted: the file is closed all the
// same, and the run ends with the disk's error, never as a success.
TEST_F(FileAccessTest, AFailedCommitClosesTheFileAndRaisesItsError) {
  struct CommitCase {
    Fault fault;
    RunTimeErrorCode error;
  };
  for (const CommitCase& c : {CommitCase{failing(platform::DOS_DISK_FULL), DISK_FULL},
                              CommitCase{failing(5, 5), PATH_FILE_ACCESS_ERROR},
                              CommitCase{failing(5, 32), PERMISSION_DENIED},
                              CommitCase{critical(12), DEVICE_IO_ERROR},
                              CommitCase{critical(2), DISK_NOT_READY}}) {
    files.addFile(NOTES, bytes({1, 2, 3}));
    open(TYPED, BYTE_MODE);
    const platform::Handle handle = record().handle;
    const int closesBefore = files.closesOf(handle);
    files.scheduleFault(FileOperation::Commit, c.fault);
    EXPECT_EQ(raisedBy([&] { closeAllFiles(runtime); }), c.error);
    EXPECT_EQ(files.closesOf(handle), closesBefore + 1);
    EXPECT_TRUE(nothingLeftOpen());
    EXPECT_FALSE(runtime.files.closing);
  }
}

// A short write ends as a full disk whatever its commit says.
TEST_F(FileAccessTest, AShortWriteCommitsWhatWasWrittenAndStaysDiskFull) {
  files.addFile(NOTES, ByteString(4, 0));
  open(TYPED, BYTE_MODE);
  files.scheduleFault(FileOperation::Write, cutShort(1));
  files.scheduleFault(FileOperation::Commit, failing(platform::DOS_DISK_FULL));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2})); }), DISK_FULL);
  EXPECT_EQ(files.calls(FileOperation::Commit), 1);
  EXPECT_TRUE(nothingLeftOpen());
}

TEST_F(FileAccessTest, AFailedCloseGivesTheRecordBackAndRaises) {
  files.addFile(NOTES);
  files.addDevice("C:\\WORK\\NUL ", NUL_DEVICE);
  struct CloseCase {
    const char* typed;
    platform::DosErrorCode extended;
    RunTimeErrorCode error;
  };
  for (const CloseCase& c : {CloseCase{"notes.txt ", 5, PATH_FILE_ACCESS_ERROR},
                             CloseCase{"notes.txt ", 32, PERMISSION_DENIED},
                             CloseCase{"nul ", 32, DEVICE_IO_ERROR}}) {
    open(c.typed, BYTE_MODE, 1);
    open(c.typed, READ_MODE, 2);
    files.scheduleFault(FileOperation::Close, failing(5, c.extended));
    EXPECT_EQ(raisedBy([&] { closeAllFiles(runtime); }), c.error) << c.typed;
    ASSERT_EQ(runtime.files.open.size(), 1u);
    EXPECT_EQ(runtime.files.open.front().number, 2);
    closeAllFiles(runtime);
    EXPECT_TRUE(runtime.files.open.empty());
  }
}

// ---------------------------------------------------------------------------
// Critical errors

struct CriticalCase {
  Fault fault;
  RunTimeErrorCode error;
};

TEST_F(FileAccessTest, ACriticalErrorBecomesTheErrorOfItsRow) {
  constexpr std::uint16_t CHARACTER = platform::DEVICE_ATTRIBUTE_CHARACTER;
  files.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  ByteString piece(4);
  for (const CriticalCase& c : {
           CriticalCase{critical(2, true, 0, 32), PERMISSION_DENIED},
           CriticalCase{critical(10, false, CHARACTER, 33), PERMISSION_DENIED},
           CriticalCase{critical(0), PERMISSION_DENIED},
           CriticalCase{critical(1), DEVICE_UNAVAILABLE},
           CriticalCase{critical(9, false, CHARACTER), OUT_OF_PAPER},
           CriticalCase{critical(10), DEVICE_FAULT},
           CriticalCase{critical(2), DISK_NOT_READY},
           CriticalCase{critical(7), DISK_MEDIA_ERROR},
           CriticalCase{critical(2, false, CHARACTER), DEVICE_TIMEOUT},
           CriticalCase{critical(7, false, CHARACTER), DEVICE_IO_ERROR},
           // not marked as a disk error, but no character device either: a
           // disk's allocation table
           CriticalCase{critical(2, false, 0), DISK_NOT_READY},
           CriticalCase{critical(3), DEVICE_IO_ERROR},
           CriticalCase{critical(4), DEVICE_IO_ERROR},
           CriticalCase{critical(12), DEVICE_IO_ERROR},
       }) {
    files.scheduleFault(FileOperation::Read, c.fault);
    EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), c.error)
        << "code " << int{c.fault.critical->code};
  }
  EXPECT_EQ(runtime.files.open.size(), 1u);
}

TEST_F(FileAccessTest, BeforeVersionThreeASharingViolationIsNotAsked) {
  runtime.dosVersion = platform::DosVersion{2, 11};
  files.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  ByteString piece(4);
  files.scheduleFault(FileOperation::Read, critical(2, true, 0, 32));
  EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), DISK_NOT_READY);
}

TEST_F(FileAccessTest, AWriteProtectedDiskResetsTheDisksFirst) {
  files.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  files.scheduleFault(FileOperation::Write, critical(0));
  runtime.callSite = CodeAddress{};
  try {
    writeAt(runtime, 1, 1, bytes({1}));
    FAIL() << "no error raised";
  } catch (const RaisedRunTimeError& raised) {
    EXPECT_EQ(raised.code, PERMISSION_DENIED);
    EXPECT_EQ(raised.address, runtime.callSite);  // the writeAt call, not the handler
    EXPECT_NE(raised.address, CodeAddress{});
  }
  EXPECT_EQ(files.diskResets, 1);
}

// A failure while the disks are reset is ignored; the first failure is the
// one reported.
TEST_F(FileAccessTest, ACriticalErrorDuringTheDiskResetIsIgnored) {
  files.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  files.scheduleFault(FileOperation::Write, critical(0));
  files.criticalErrorOnReset = CriticalError{2, true, 0};
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1})); }), PERMISSION_DENIED);
  EXPECT_EQ(files.diskResets, 1);
  EXPECT_FALSE(files.criticalErrorOnReset);
}

TEST_F(FileAccessTest, AFileBeingClosedAtACriticalErrorIsClosedAgain) {
  files.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  const platform::Handle handle = record().handle;
  files.scheduleFault(FileOperation::Close, critical(2));
  EXPECT_EQ(raisedBy([&] { closeAllFiles(runtime); }), DISK_NOT_READY);
  EXPECT_EQ(files.closesOf(handle), 2);
  EXPECT_TRUE(nothingLeftOpen());
  EXPECT_FALSE(runtime.files.closing);
}

TEST_F(FileAccessTest, ACriticalErrorInTheCloseOfAShortWriteClosesAgain) {
  files.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  const platform::Handle handle = record().handle;
  files.scheduleFault(FileOperation::Write, cutShort(1));
  files.scheduleFault(FileOperation::Close, critical(12));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2})); }), DEVICE_IO_ERROR);
  EXPECT_EQ(files.closesOf(handle), 2);
  EXPECT_TRUE(nothingLeftOpen());
}

TEST_F(FileAccessTest, ACriticalErrorAtTheOpenLeavesNothingOpen) {
  files.addFile(NOTES);
  files.scheduleFault(FileOperation::Open, critical(2));
  EXPECT_EQ(openError(TYPED, READ_MODE), DISK_NOT_READY);
  EXPECT_TRUE(nothingLeftOpen());
  EXPECT_EQ(files.calls(FileOperation::Close), 0);
}

struct PreviousHandler final : platform::CriticalErrorHandler {
  void onCriticalError(const CriticalError&) override {}
};

TEST(CriticalErrorHandler, IsInstalledAndTheOneItReplacedPutBack) {
  FakeMachine machine;
  Runtime runtime{machine.platform};
  PreviousHandler previous;
  machine.files.criticalErrorHandler = &previous;
  installCriticalErrorHandler(runtime);
  EXPECT_EQ(machine.files.criticalErrorHandler, runtime.criticalErrorHandler.get());
  EXPECT_EQ(runtime.replacedCriticalErrorHandler, &previous);
  restoreCriticalErrorHandler(runtime);
  EXPECT_EQ(machine.files.criticalErrorHandler, &previous);
  restoreCriticalErrorHandler(runtime);
  EXPECT_EQ(machine.files.criticalErrorHandler, &previous);
}

}  // namespace
}  // namespace mgvl
