// File access over the real old machine: what the run-time asks of the
// file functions, and what it does with each answer. The fake host gives
// the failures a host can give (its codes, critical errors among them, a
// read-only file, another program changing the disk). Some answers the
// old system could give and no host of this machine ever does: a device
// that fails a transfer or takes fewer bytes, a device that cannot be set
// to raw, a critical error of a character device or with another extended
// error, a critical error while the disks are reset. For those the test
// puts ScriptedFiles between the run-time and the machine: it forwards
// every call and replaces the answer of the one call a case scripts.

#include "runtime/FileAccess.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/Runtime.hpp"
#include "support/NamesOf.hpp"
#include "support/TestMachine.hpp"

namespace mgvl {
namespace {

namespace host = platform::host;
using platform::CriticalError;
using platform::DosErrorCode;
using platform::DosResult;
using platform::Done;
using platform::Handle;
using testing::HostFault;
using testing::HostOperation;
using testing::TestMachine;

// The name the program hands over (with the blank that ended it), and the
// file the host keeps in its current folder Work of drive C.
constexpr std::string_view TYPED = "notes.txt ";
constexpr std::string_view NOTES = "C:\\Work\\NOTES.TXT";
constexpr std::string_view OTHER = "C:\\Work\\OTHER";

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

HostFault failing(host::ErrorCode code) { return HostFault{code, std::nullopt}; }
HostFault cutShort(std::size_t moved) { return HostFault{0, moved}; }
// A critical error, by its code for the handler (0 a write-protected disk).
HostFault critical(std::uint8_t code) { return failing(host::criticalErrorCode(code)); }

enum class FileCall : std::uint8_t { Open, Close, Commit, Read, Write, Move, SetDeviceInformation };

// What a scripted call answers instead of the machine: a failure with its
// extended error, a count of bytes moved, or a critical error met inside
// the call (the handler called with it, the extended error it leaves).
struct Answer {
  std::optional<DosErrorCode> failure;
  DosErrorCode extended = 0;
  std::optional<std::size_t> moved;
  std::optional<CriticalError> critical;
};

Answer refusal(DosErrorCode code, DosErrorCode extended) { return Answer{code, extended, {}, {}}; }
Answer taking(std::size_t moved) { return Answer{std::nullopt, 0, moved, std::nullopt}; }
Answer criticalAnswer(std::uint8_t code, bool diskError, std::uint16_t attribute,
                      DosErrorCode extended) {
  return Answer{std::nullopt, extended, std::nullopt, CriticalError{code, diskError, attribute}};
}

// The real machine's file functions, each call forwarded, the one call a
// test scripts answered as the script says. It notes what the run-time
// asked: the names and access codes of the opens, the calls, each handle's
// closes, the disk resets.
class ScriptedFiles final : public platform::DosFiles {
 public:
  explicit ScriptedFiles(platform::DosFiles& machine) : machine_(machine) {}

  // The next call (or, with everyLater, every later call) answers so;
  // with `passing`, the calls before it go to the machine.
  void script(FileCall call, Answer answer, bool everyLater = false, int passing = 0) {
    scripts_[call] = Script{std::move(answer), everyLater, passing};
  }
  // The next disk reset meets the critical error.
  std::optional<CriticalError> criticalErrorOnReset;

  DosResult<Handle> openFile(const platform::DosName& name, std::uint8_t accessCode) override {
    openNames.push_back(name);
    openAccessCodes.push_back(accessCode);
    const auto opened = machine_.openFile(name, accessCode);
    const auto answered = answer(FileCall::Open, opened);
    // A refusal scripted for an open the machine made leaves nothing open.
    if (opened.ok() && !answered.ok()) machine_.closeFile(opened.value);
    return answered;
  }
  DosResult<Done> closeFile(Handle handle) override {
    ++closes[handle];
    return answer(FileCall::Close, machine_.closeFile(handle));
  }
  DosResult<Done> commitFile(Handle handle) override {
    return answer(FileCall::Commit, machine_.commitFile(handle));
  }
  std::optional<platform::FileIdentity> getFileIdentity(Handle handle) override {
    return machine_.getFileIdentity(handle);
  }
  std::optional<platform::FileIdentity> findFileIdentity(const platform::DosName& name) override {
    return machine_.findFileIdentity(name);
  }
  DosResult<std::size_t> readFile(Handle handle, MutableByteView target) override {
    return answer(FileCall::Read, machine_.readFile(handle, target));
  }
  DosResult<std::size_t> writeFile(Handle handle, ByteView source) override {
    return answer(FileCall::Write, machine_.writeFile(handle, source));
  }
  DosResult<std::uint64_t> moveFilePointer(Handle handle, std::int64_t offset,
                                           platform::SeekOrigin origin) override {
    return answer(FileCall::Move, machine_.moveFilePointer(handle, offset, origin));
  }
  DosResult<std::uint16_t> getDeviceInformation(Handle handle) override {
    return machine_.getDeviceInformation(handle);
  }
  DosResult<Done> setDeviceInformation(Handle handle, std::uint16_t information) override {
    return answer(FileCall::SetDeviceInformation,
                  machine_.setDeviceInformation(handle, information));
  }
  DosErrorCode getExtendedError() override {
    return extended_ ? *extended_ : machine_.getExtendedError();
  }
  void resetDisks() override {
    ++diskResets;
    machine_.resetDisks();
    if (const auto error = std::exchange(criticalErrorOnReset, std::nullopt)) {
      handler_->onCriticalError(*error);
    }
  }
  std::uint8_t getCurrentDrive() override { return machine_.getCurrentDrive(); }
  std::optional<ByteString> getCurrentDirectory(std::uint8_t drive) override {
    return machine_.getCurrentDirectory(drive);
  }
  platform::CriticalErrorHandler* exchangeCriticalErrorHandler(
      platform::CriticalErrorHandler* handler) override {
    handler_ = handler;
    return machine_.exchangeCriticalErrorHandler(handler);
  }

  int callsOf(FileCall call) const {
    const auto found = calls_.find(call);
    return found == calls_.end() ? 0 : found->second;
  }

  std::vector<platform::DosName> openNames;
  std::vector<std::uint8_t> openAccessCodes;
  std::map<Handle, int> closes;
  int diskResets = 0;

 private:
  struct Script {
    Answer answer;
    bool everyLater = false;
    int passing = 0;
  };

  template <typename T>
  DosResult<T> answer(FileCall call, DosResult<T> machine) {
    ++calls_[call];
    const auto found = scripts_.find(call);
    if (found == scripts_.end() || found->second.passing-- > 0) {
      extended_.reset();
      return machine;
    }
    const Answer scripted = found->second.answer;
    if (!found->second.everyLater) scripts_.erase(found);
    extended_ = scripted.extended;
    if (scripted.critical) {
      handler_->onCriticalError(*scripted.critical);
      return DosResult<T>::failure(host::criticalErrorCode(scripted.critical->code));
    }
    if (scripted.failure) return DosResult<T>::failure(*scripted.failure);
    if constexpr (std::is_same_v<T, std::size_t>) {
      if (scripted.moved) return DosResult<T>::success(*scripted.moved);
    }
    return machine;
  }

  platform::DosFiles& machine_;
  platform::CriticalErrorHandler* handler_ = nullptr;
  std::map<FileCall, Script> scripts_;
  std::map<FileCall, int> calls_;
  std::optional<DosErrorCode> extended_;
};

class FileAccessTest : public ::testing::Test {
 protected:
  FileAccessTest() {
    machine.files.folder = bytesOf("Work");
    machine.files.addFolder("C:\\Work");
    runtime.dosVersion = platform::DosVersion{3, 30};
    installCriticalErrorHandler(runtime);
  }
  ~FileAccessTest() override { restoreCriticalErrorHandler(runtime); }

  void useVersion(platform::DosVersion version) {
    runtime.dosVersion = version;
    machine.process.version = version;
  }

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
    return runtime.files.open.empty() && machine.files.openFiles() == 0;
  }

  // The file's own place as the machine holds it.
  std::uint64_t filePointer(std::int16_t number = 1) {
    return machine.machineFiles()
        .moveFilePointer(record(number).handle, 0, platform::SeekOrigin::Current)
        .value;
  }

  std::optional<ByteString> notes() const { return machine.files.fileBytes(NOTES); }

  TestMachine machine;
  testing::FakeHostFiles& host = machine.files;
  ScriptedFiles files{machine.machineFiles()};
  platform::Platform platform{machine.process, files, machine.reportingDisplay};
  Runtime runtime{platform};
};

// ---------------------------------------------------------------------------
// Opening

TEST_F(FileAccessTest, TheExistenceTestOpensForReadingOnly) {
  host.addFile(NOTES, bytes({1, 2, 3}));
  open(TYPED, READ_MODE);
  const OpenFile& file = record();
  EXPECT_EQ(file.mode, READ_MODE);
  EXPECT_EQ(file.canonicalName, bytesOf("C:\\WORK\\NOTES.TXT "));
  EXPECT_FALSE(file.isDevice);
  EXPECT_EQ(files.openAccessCodes, std::vector<std::uint8_t>{0});
  EXPECT_EQ(host.opens, std::vector<host::Access>{host::Access::Read});
  EXPECT_EQ(files.callsOf(FileCall::Read), 0);
  EXPECT_EQ(files.callsOf(FileCall::Move), 0);
  closeAllFiles(runtime);
  EXPECT_TRUE(nothingLeftOpen());
}

struct OpenFailureCase {
  host::ErrorCode failure;
  RunTimeErrorCode error;
};

TEST_F(FileAccessTest, TheExistenceTestTurnsEachRefusalIntoItsError) {
  host.addFile(NOTES);
  for (const OpenFailureCase& c : {
           OpenFailureCase{host::PATH_NOT_FOUND, PATH_NOT_FOUND},
           OpenFailureCase{host::SHARING_VIOLATION, PERMISSION_DENIED},
           OpenFailureCase{host::LOCK_VIOLATION, PERMISSION_DENIED},
           OpenFailureCase{host::ACCESS_DENIED, PATH_FILE_ACCESS_ERROR},
           OpenFailureCase{host::FILE_NOT_FOUND, FILE_NOT_FOUND},
           OpenFailureCase{host::TOO_MANY_OPEN_FILES, FILE_NOT_FOUND},
       }) {
    host.scheduleFault(HostOperation::Open, failing(c.failure));
    EXPECT_EQ(openError(TYPED, READ_MODE), c.error) << "host code " << c.failure;
    EXPECT_TRUE(nothingLeftOpen());
  }
  // A missing drive the machine reports as a path not found; the old
  // system's own code for it, which no host leads to, is a file not found.
  files.script(FileCall::Open, refusal(platform::DOS_INVALID_DRIVE, platform::DOS_INVALID_DRIVE));
  EXPECT_EQ(openError(TYPED, READ_MODE), FILE_NOT_FOUND);
  EXPECT_TRUE(nothingLeftOpen());
}

TEST_F(FileAccessTest, BeforeVersionThreeAccessDeniedIsNeverPermissionDenied) {
  useVersion(platform::DosVersion{2, 11});
  host.addFile(NOTES);
  host.scheduleFault(HostOperation::Open, failing(host::SHARING_VIOLATION));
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
// the machine's open.
TEST_F(FileAccessTest, TheChecksComeInTheirOrder) {
  host.addFile(OTHER);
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
  host.addFile(NOTES);
  open(TYPED, BYTE_MODE, MAX_FILE_NUMBER, 128);
  EXPECT_EQ(record(MAX_FILE_NUMBER).mode, BYTE_MODE);
}

TEST_F(FileAccessTest, TheByteModeOpensAnExistingFileForReadingAndWriting) {
  host.addFile(NOTES, bytes({1, 2, 3}));
  open(TYPED, BYTE_MODE);
  EXPECT_EQ(files.openAccessCodes, std::vector<std::uint8_t>{2});
  EXPECT_EQ(host.opens, std::vector<host::Access>{host::Access::ReadWrite});
  EXPECT_EQ(notes(), bytes({1, 2, 3}));
}

// The old system's names do not tell case apart, a host's may: the file
// functions get the name with the letters as typed, and its `..` to take
// from the folder reached; the record keeps the canonical name in capitals.
TEST_F(FileAccessTest, TheFileFunctionsAreGivenTheNameInTheCaseItWasTyped) {
  host.addFile("C:\\Work\\Sub\\Notes.txt");
  open("Sub\\..\\sub\\Notes.Txt ", READ_MODE);
  EXPECT_EQ(files.openNames, std::vector<platform::DosName>{testing::dosNameOf("C:Sub\\..\\sub\\Notes.Txt ")});
  EXPECT_EQ(record().canonicalName, bytesOf("C:\\WORK\\SUB\\NOTES.TXT "));
}

TEST_F(FileAccessTest, AReadOnlyFileOpensForReadingAndItsFirstWriteFails) {
  host.addReadOnlyFile(NOTES, bytes({1, 2, 3}));
  open(TYPED, BYTE_MODE);
  EXPECT_EQ(files.openAccessCodes, (std::vector<std::uint8_t>{2, 1, 0}));
  ByteString piece(3);
  readAt(runtime, 1, 1, piece);
  EXPECT_EQ(piece, bytes({1, 2, 3}));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, piece); }), PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(notes(), bytes({1, 2, 3}));
}

TEST_F(FileAccessTest, WhenEveryAccessIsRefusedTheAccessDeniedRuleDecides) {
  host.addFile(NOTES);
  for (const OpenFailureCase& c : {OpenFailureCase{host::ACCESS_DENIED, PATH_FILE_ACCESS_ERROR},
                                   OpenFailureCase{host::SHARING_VIOLATION, PERMISSION_DENIED}}) {
    files.openAccessCodes.clear();
    host.clearFaults();
    host.scheduleFault(HostOperation::Open, failing(c.failure), 1, true);
    EXPECT_EQ(openError(TYPED, BYTE_MODE), c.error);
    EXPECT_EQ(files.openAccessCodes, (std::vector<std::uint8_t>{2, 1, 0}));
    EXPECT_TRUE(nothingLeftOpen());
  }
}

TEST_F(FileAccessTest, TheByteModeTurnsOtherRefusalsIntoTheirErrors) {
  host.addFile(NOTES);
  for (const OpenFailureCase& c : {OpenFailureCase{host::PATH_NOT_FOUND, PATH_NOT_FOUND},
                                   OpenFailureCase{host::FILE_NOT_FOUND, FILE_NOT_FOUND},
                                   OpenFailureCase{host::TOO_MANY_OPEN_FILES,
                                                   PATH_FILE_ACCESS_ERROR},
                                   OpenFailureCase{host::NOT_ENOUGH_MEMORY,
                                                   PATH_FILE_ACCESS_ERROR}}) {
    files.openAccessCodes.clear();
    host.scheduleFault(HostOperation::Open, failing(c.failure));
    EXPECT_EQ(openError(TYPED, BYTE_MODE), c.error) << "host code " << c.failure;
    EXPECT_EQ(files.openAccessCodes, std::vector<std::uint8_t>{2}) << "host code " << c.failure;
    EXPECT_TRUE(nothingLeftOpen());
  }
}

// The byte mode comes after the existence test found the file: a file that
// is not there now was moved or taken away, and none is made in its place.
TEST_F(FileAccessTest, AFileThatIsNotThereIsNotMade) {
  EXPECT_EQ(openError(TYPED, BYTE_MODE), FILE_NOT_FOUND);
  EXPECT_FALSE(notes());
  EXPECT_TRUE(nothingLeftOpen());
}

// Between the existence test and the byte mode another program may move
// the file away, or put another in its place; only the file the test found
// is rewritten, and nothing of another is touched.
TEST_F(FileAccessTest, TheByteModeOpensOnlyTheFileTheExistenceTestFound) {
  using Host = testing::FakeHostFiles;
  struct BetweenCase {
    const char* what;
    void (*change)(Host&);
    std::optional<RunTimeErrorCode> error;
    std::optional<ByteString> left;
  };
  for (const BetweenCase& c : {
           BetweenCase{"left alone", [](Host&) {}, std::nullopt, bytes({1, 2, 3})},
           BetweenCase{"replaced", [](Host& h) { h.replaceFile(NOTES, bytes({7, 7})); },
                       FILE_NOT_FOUND, bytes({7, 7})},
           BetweenCase{"taken away", [](Host& h) { h.removeFile(NOTES); }, FILE_NOT_FOUND,
                       std::nullopt},
       }) {
    host.addFile(NOTES, bytes({1, 2, 3}));
    open(TYPED, READ_MODE);
    closeAllFiles(runtime);
    c.change(host);
    const int writesBefore = host.calls(HostOperation::Write);
    EXPECT_EQ(openError(TYPED, BYTE_MODE), c.error) << c.what;
    if (c.error) {
      EXPECT_TRUE(nothingLeftOpen()) << c.what;
    }
    closeAllFiles(runtime);
    EXPECT_EQ(notes(), c.left) << c.what;
    EXPECT_EQ(host.calls(HostOperation::Write), writesBefore) << c.what;
  }
}

// Only the byte mode of the name that was tested must find the same file.
TEST_F(FileAccessTest, AnotherNameInByteModeIsNotHeldToTheFileTested) {
  host.addFile(NOTES);
  host.addFile(OTHER);
  open(TYPED, READ_MODE);
  closeAllFiles(runtime);
  host.replaceFile(OTHER, bytes({5}));
  open("other ", BYTE_MODE);
  EXPECT_EQ(fileLength(runtime, 1), 1);
}

// While the file is open, its name must still lead to it: not once another
// file is put in its place or the file is taken away; a device is always
// itself.
TEST_F(FileAccessTest, AnOpenFileIsStillTheFileNamedUntilItsNameLeadsElsewhere) {
  using Host = testing::FakeHostFiles;
  const struct {
    const char* what;
    void (*change)(Host&);
    bool still;
  } cases[] = {
      {"left alone", [](Host&) {}, true},
      {"rewritten in place", [](Host& h) { h.setContents(NOTES, bytes({9})); }, true},
      {"replaced", [](Host& h) { h.replaceFile(NOTES, bytes({7, 7})); }, false},
      {"taken away", [](Host& h) { h.removeFile(NOTES); }, false},
  };
  for (const auto& c : cases) {
    host.addFile(NOTES, bytes({1, 2, 3}));
    open(TYPED, READ_MODE);
    closeAllFiles(runtime);
    open(TYPED, BYTE_MODE);
    c.change(host);
    EXPECT_EQ(isStillTheFileNamed(runtime, 1), c.still) << c.what;
    closeAllFiles(runtime);
  }
  open("nul ", BYTE_MODE);
  EXPECT_TRUE(isStillTheFileNamed(runtime, 1));
  EXPECT_EQ(raisedBy([&] { isStillTheFileNamed(runtime, 2); }), BAD_FILE_NAME_OR_NUMBER);
}

// ---------------------------------------------------------------------------
// Devices

// NUL takes the bytes and keeps none: nothing reaches the host's files.
TEST_F(FileAccessTest, ADeviceIsSwitchedToRawAndHasTheLengthItWasWritten) {
  open("nul ", BYTE_MODE);
  const OpenFile& file = record();
  EXPECT_TRUE(file.isDevice);
  EXPECT_FALSE(file.consoleOutput);
  EXPECT_EQ(files.getDeviceInformation(file.handle).value,
            platform::DEVICE_IS_CHARACTER_DEVICE | platform::DEVICE_NUL | platform::DEVICE_RAW);
  EXPECT_EQ(fileLength(runtime, 1), 0);
  writeAt(runtime, 1, 40, bytes({7, 8, 9}));
  EXPECT_EQ(fileLength(runtime, 1), 3);
  EXPECT_EQ(files.callsOf(FileCall::Write), 1);
  EXPECT_EQ(host.calls(HostOperation::Write), 0);
  EXPECT_EQ(files.callsOf(FileCall::Move), 0);
  ByteString target{0xAA, 0xAA};
  readAt(runtime, 1, 1, target);
  EXPECT_EQ(target, bytes({0, 0}));
}

TEST_F(FileAccessTest, ADeviceOpenedForReadingHasLengthOne) {
  open("nul ", READ_MODE);
  EXPECT_EQ(fileLength(runtime, 1), 1);
}

// The machine sets any device to raw; the old system's device could refuse.
TEST_F(FileAccessTest, ADeviceThatRefusesRawTransferIsNotOpened) {
  files.script(FileCall::SetDeviceInformation, refusal(5, 5));
  EXPECT_EQ(openError("nul ", BYTE_MODE), DEVICE_IO_ERROR);
  EXPECT_TRUE(nothingLeftOpen());
}

// The machine's console takes every byte; the old system's console could
// take fewer.
TEST_F(FileAccessTest, TheConsoleMayTakeOneByteFewerButNotTwo) {
  open("con ", BYTE_MODE);
  EXPECT_TRUE(record().consoleOutput);
  files.script(FileCall::Write, taking(3));
  writeAt(runtime, 1, 1, bytes({1, 2, 3, 4}));
  files.script(FileCall::Write, taking(2));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2, 3, 4})); }), DEVICE_IO_ERROR);
  EXPECT_TRUE(nothingLeftOpen());
}

// The machine's devices never fail a transfer; the old system's could.
TEST_F(FileAccessTest, AFailedTransferOnADeviceIsADeviceError) {
  open("nul ", BYTE_MODE);
  ByteString piece(4);
  files.script(FileCall::Read, refusal(5, 32));
  EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), DEVICE_IO_ERROR);
  files.script(FileCall::Write, refusal(5, 32));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, piece); }), DEVICE_IO_ERROR);
}

// ---------------------------------------------------------------------------
// Length

TEST_F(FileAccessTest, TheLengthLeavesThePlaceAlone) {
  host.addFile(NOTES, ByteString(1000, 5));
  open(TYPED, BYTE_MODE);
  ByteString piece(10);
  readAt(runtime, 1, 101, piece);
  const std::uint64_t place = filePointer();
  EXPECT_EQ(fileLength(runtime, 1), 1000);
  EXPECT_EQ(fileLength(runtime, 1), 1000);
  EXPECT_EQ(filePointer(), place);
  EXPECT_EQ(record().position, 110);
  EXPECT_EQ(files.callsOf(FileCall::Read), 1);
}

TEST_F(FileAccessTest, AFailedMoveOfTheLengthQueryIsABadRecordNumber) {
  host.addFile(NOTES, ByteString(10, 5));
  open(TYPED, BYTE_MODE);
  EXPECT_EQ(raisedBy([&] { fileLength(runtime, 2); }), BAD_FILE_NAME_OR_NUMBER);
  for (int nth : {1, 2, 3}) {
    files.script(FileCall::Move, refusal(platform::DOS_INVALID_HANDLE, platform::DOS_INVALID_HANDLE),
                 false, nth - 1);
    EXPECT_EQ(raisedBy([&] { fileLength(runtime, 1); }), BAD_RECORD_NUMBER) << "move " << nth;
  }
  // The move to the end is the one the system's disk answers.
  host.scheduleFault(HostOperation::Seek, failing(host::INVALID_HANDLE));
  EXPECT_EQ(raisedBy([&] { fileLength(runtime, 1); }), BAD_RECORD_NUMBER);
}

// ---------------------------------------------------------------------------
// Transfers

TEST_F(FileAccessTest, TransfersCheckPositionThenNumberThenMode) {
  host.addFile(NOTES, ByteString(10, 5));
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
  EXPECT_EQ(files.callsOf(FileCall::Move), 0);
}

TEST_F(FileAccessTest, AnEmptyStringDoesNothingAtAll) {
  host.addFile(NOTES, bytes({1, 2, 3}));
  open(TYPED, BYTE_MODE);
  ByteString empty;
  readAt(runtime, 1, 2, empty);
  writeAt(runtime, 1, 3, empty);
  EXPECT_EQ(files.callsOf(FileCall::Move), 0);
  EXPECT_EQ(files.callsOf(FileCall::Read), 0);
  EXPECT_EQ(files.callsOf(FileCall::Write), 0);
  EXPECT_EQ(record().position, 0);
}

// It tells how many of the bytes the file held.
TEST_F(FileAccessTest, AReadPastTheEndIsFilledWithZeros) {
  host.addFile(NOTES, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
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
  host.addFile(NOTES, bytes({1, 2, 3, 4, 5}));
  open(TYPED, BYTE_MODE);
  writeAt(runtime, 1, 2, bytes({9, 9}));
  EXPECT_EQ(notes(), bytes({1, 9, 9, 4, 5}));
  EXPECT_EQ(record().position, 3);
}

TEST_F(FileAccessTest, AShortWriteClosesTheFileBeforeDiskFull) {
  host.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  const Handle handle = record().handle;
  host.scheduleFault(HostOperation::Write, cutShort(3));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2, 3, 4, 5, 6})); }), DISK_FULL);
  EXPECT_EQ(files.closes[handle], 1);
  EXPECT_TRUE(nothingLeftOpen());
  EXPECT_EQ(notes(), bytes({1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST_F(FileAccessTest, AShortWriteRaisesDiskFullEvenIfItsCloseFails) {
  host.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  host.scheduleFault(HostOperation::Write, cutShort(0));
  host.scheduleFault(HostOperation::Close, failing(host::INVALID_HANDLE));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2})); }), DISK_FULL);
  EXPECT_TRUE(runtime.files.open.empty());
}

TEST_F(FileAccessTest, AFailedMoveOrTransferOnADiskFileGivesItsError) {
  host.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  ByteString piece(4);
  files.script(FileCall::Move, refusal(1, 1));  // an invalid function
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, piece); }), BAD_RECORD_NUMBER);
  for (const OpenFailureCase& c : {OpenFailureCase{host::ACCESS_DENIED, PATH_FILE_ACCESS_ERROR},
                                   OpenFailureCase{host::LOCK_VIOLATION, PERMISSION_DENIED},
                                   OpenFailureCase{host::INVALID_HANDLE, PATH_FILE_ACCESS_ERROR}}) {
    host.scheduleFault(HostOperation::Read, failing(c.failure));
    EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), c.error)
        << "host code " << c.failure;
    host.scheduleFault(HostOperation::Write, failing(c.failure));
    EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, piece); }), c.error)
        << "host code " << c.failure;
  }
  EXPECT_EQ(runtime.files.open.size(), 1u);
}

// Positions are 64-bit: only a place beyond the 64-bit range is refused.
TEST_F(FileAccessTest, ThePositionMayNotPassTheSixtyFourBitRange) {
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
  EXPECT_EQ(files.callsOf(FileCall::Close), 0);
}

TEST_F(FileAccessTest, ClosingAllClosesEveryFile) {
  host.addFile(NOTES);
  host.addFile(OTHER);
  open(TYPED, BYTE_MODE, 1);
  open("other", READ_MODE, 2);
  closeAllFiles(runtime);
  EXPECT_TRUE(nothingLeftOpen());
}

// Closing a file open for writing puts what it was given on the disk first;
// a file open for reading, or a device, has nothing to put there.
TEST_F(FileAccessTest, AFileOpenForWritingIsOnTheDiskBeforeItsClose) {
  host.addFile(NOTES, bytes({1, 2, 3}));
  host.addFile(OTHER);
  open(TYPED, BYTE_MODE, 1);
  open("other", READ_MODE, 2);
  open("nul", BYTE_MODE, 3);
  writeAt(runtime, 1, 2, bytes({9}));
  writeAt(runtime, 3, 1, bytes({9}));
  closeAllFiles(runtime);
  EXPECT_EQ(host.flushed, (decltype(host.flushed){{std::string(NOTES), "\x01\x09\x03"}}));
  EXPECT_EQ(files.callsOf(FileCall::Commit), 1);
  EXPECT_TRUE(nothingLeftOpen());
}

// A read-only file opens for reading in byte mode: nothing to commit.
TEST_F(FileAccessTest, AFileOpenedForReadingInByteModeIsNotCommitted) {
  host.addReadOnlyFile(NOTES, bytes({1}));
  open(TYPED, BYTE_MODE);
  closeAllFiles(runtime);
  EXPECT_EQ(files.callsOf(FileCall::Commit), 0);
}

// The disk that cannot take what it accepted: the file is closed all the
// same, and the run ends with the disk's error, never as a success.
TEST_F(FileAccessTest, AFailedCommitClosesTheFileAndRaisesItsError) {
  struct CommitCase {
    HostFault fault;
    RunTimeErrorCode error;
  };
  for (const CommitCase& c : {CommitCase{failing(host::DISK_FULL), DISK_FULL},
                              CommitCase{failing(host::HANDLE_DISK_FULL), DISK_FULL},
                              CommitCase{failing(host::ACCESS_DENIED), PATH_FILE_ACCESS_ERROR},
                              CommitCase{failing(host::SHARING_VIOLATION), PERMISSION_DENIED},
                              CommitCase{critical(12), DEVICE_IO_ERROR},
                              CommitCase{critical(2), DISK_NOT_READY}}) {
    host.addFile(NOTES, bytes({1, 2, 3}));
    open(TYPED, BYTE_MODE);
    const Handle handle = record().handle;
    const int closesBefore = files.closes[handle];
    host.scheduleFault(HostOperation::Flush, c.fault);
    EXPECT_EQ(raisedBy([&] { closeAllFiles(runtime); }), c.error) << "host code " << c.fault.code;
    EXPECT_EQ(files.closes[handle], closesBefore + 1);
    EXPECT_TRUE(nothingLeftOpen());
    EXPECT_FALSE(runtime.files.closing);
  }
}

// A short write ends as a full disk whatever its commit says.
TEST_F(FileAccessTest, AShortWriteCommitsWhatWasWrittenAndStaysDiskFull) {
  host.addFile(NOTES, ByteString(4, 0));
  open(TYPED, BYTE_MODE);
  host.scheduleFault(HostOperation::Write, cutShort(1));
  host.scheduleFault(HostOperation::Flush, failing(host::DISK_FULL));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2})); }), DISK_FULL);
  EXPECT_EQ(files.callsOf(FileCall::Commit), 1);
  EXPECT_TRUE(nothingLeftOpen());
}

// A device's close never reaches the host: the old system's could fail.
TEST_F(FileAccessTest, AFailedCloseGivesTheRecordBackAndRaises) {
  host.addFile(NOTES);
  struct CloseCase {
    const char* typed;
    host::ErrorCode failure;
    RunTimeErrorCode error;
  };
  for (const CloseCase& c : {CloseCase{"notes.txt ", host::ACCESS_DENIED, PATH_FILE_ACCESS_ERROR},
                             CloseCase{"notes.txt ", host::SHARING_VIOLATION, PERMISSION_DENIED},
                             CloseCase{"nul ", 0, DEVICE_IO_ERROR}}) {
    open(c.typed, BYTE_MODE, 1);
    open(c.typed, READ_MODE, 2);
    if (c.failure != 0) {
      host.scheduleFault(HostOperation::Close, failing(c.failure));
    } else {
      files.script(FileCall::Close, refusal(5, 32));
    }
    EXPECT_EQ(raisedBy([&] { closeAllFiles(runtime); }), c.error) << c.typed;
    ASSERT_EQ(runtime.files.open.size(), 1u);
    EXPECT_EQ(runtime.files.open.front().number, 2);
    closeAllFiles(runtime);
    EXPECT_TRUE(runtime.files.open.empty());
  }
}

// ---------------------------------------------------------------------------
// Critical errors

// The host's critical errors come from a disk, with their own code as the
// extended error; the old system's could come from a character device, or
// leave a sharing violation as the extended error: those are scripted.
TEST_F(FileAccessTest, ACriticalErrorBecomesTheErrorOfItsRow) {
  constexpr std::uint16_t CHARACTER = platform::DEVICE_ATTRIBUTE_CHARACTER;
  host.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  ByteString piece(4);
  const struct {
    std::uint8_t code;
    RunTimeErrorCode error;
  } fromTheHost[] = {
      {platform::CRITICAL_WRITE_PROTECTED, PERMISSION_DENIED},
      {platform::CRITICAL_UNKNOWN_UNIT, DEVICE_UNAVAILABLE},
      {platform::CRITICAL_WRITE_FAULT, DEVICE_FAULT},
      {platform::CRITICAL_NOT_READY, DISK_NOT_READY},
      {platform::CRITICAL_UNKNOWN_MEDIA, DISK_MEDIA_ERROR},
      {platform::CRITICAL_BAD_REQUEST, DEVICE_IO_ERROR},
      {platform::CRITICAL_DATA_ERROR, DEVICE_IO_ERROR},
      {platform::CRITICAL_GENERAL_FAILURE, DEVICE_IO_ERROR},
  };
  for (const auto& c : fromTheHost) {
    host.scheduleFault(HostOperation::Read, critical(c.code));
    EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), c.error)
        << "critical code " << int{c.code};
  }
  const struct {
    Answer answer;
    RunTimeErrorCode error;
  } scripted[] = {
      {criticalAnswer(2, true, 0, 32), PERMISSION_DENIED},
      {criticalAnswer(10, false, CHARACTER, 33), PERMISSION_DENIED},
      {criticalAnswer(9, false, CHARACTER, 0), OUT_OF_PAPER},
      {criticalAnswer(2, false, CHARACTER, 0), DEVICE_TIMEOUT},
      {criticalAnswer(7, false, CHARACTER, 0), DEVICE_IO_ERROR},
      // not marked as a disk error, but no character device either: a
      // disk's allocation table
      {criticalAnswer(2, false, 0, 0), DISK_NOT_READY},
      // marked as a disk error: the disk's, whatever the attribute says
      {criticalAnswer(2, true, CHARACTER, 0), DISK_NOT_READY},
  };
  for (const auto& c : scripted) {
    files.script(FileCall::Read, c.answer);
    EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), c.error)
        << "critical code " << int{c.answer.critical->code} << " attribute "
        << c.answer.critical->deviceAttribute;
  }
  EXPECT_EQ(runtime.files.open.size(), 1u);
}

TEST_F(FileAccessTest, BeforeVersionThreeASharingViolationIsNotAsked) {
  useVersion(platform::DosVersion{2, 11});
  host.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  ByteString piece(4);
  files.script(FileCall::Read, criticalAnswer(2, true, 0, 32));
  EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), DISK_NOT_READY);
}

TEST_F(FileAccessTest, AWriteProtectedDiskResetsTheDisksFirst) {
  host.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  host.scheduleFault(HostOperation::Write, critical(platform::CRITICAL_WRITE_PROTECTED));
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
// one reported. The machine's reset meets no failure: it is scripted.
TEST_F(FileAccessTest, ACriticalErrorDuringTheDiskResetIsIgnored) {
  host.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  host.scheduleFault(HostOperation::Write, critical(platform::CRITICAL_WRITE_PROTECTED));
  files.criticalErrorOnReset = CriticalError{2, true, 0};
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1})); }), PERMISSION_DENIED);
  EXPECT_EQ(files.diskResets, 1);
  EXPECT_FALSE(files.criticalErrorOnReset);
}

TEST_F(FileAccessTest, AFileBeingClosedAtACriticalErrorIsClosedAgain) {
  host.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  const Handle handle = record().handle;
  host.scheduleFault(HostOperation::Close, critical(platform::CRITICAL_NOT_READY));
  EXPECT_EQ(raisedBy([&] { closeAllFiles(runtime); }), DISK_NOT_READY);
  EXPECT_EQ(files.closes[handle], 2);
  EXPECT_TRUE(nothingLeftOpen());
  EXPECT_FALSE(runtime.files.closing);
}

TEST_F(FileAccessTest, ACriticalErrorInTheCloseOfAShortWriteClosesAgain) {
  host.addFile(NOTES, ByteString(8, 0));
  open(TYPED, BYTE_MODE);
  const Handle handle = record().handle;
  host.scheduleFault(HostOperation::Write, cutShort(1));
  host.scheduleFault(HostOperation::Close, critical(platform::CRITICAL_GENERAL_FAILURE));
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 1, bytes({1, 2})); }), DEVICE_IO_ERROR);
  EXPECT_EQ(files.closes[handle], 2);
  EXPECT_TRUE(nothingLeftOpen());
}

TEST_F(FileAccessTest, ACriticalErrorAtTheOpenLeavesNothingOpen) {
  host.addFile(NOTES);
  host.scheduleFault(HostOperation::Open, critical(platform::CRITICAL_NOT_READY));
  EXPECT_EQ(openError(TYPED, READ_MODE), DISK_NOT_READY);
  EXPECT_TRUE(nothingLeftOpen());
  EXPECT_EQ(files.callsOf(FileCall::Close), 0);
}

struct PreviousHandler final : platform::CriticalErrorHandler {
  void onCriticalError(const CriticalError&) override {}
};

// The machine's handler is what the run-time's replaced: a critical error
// the host gives reaches whichever is installed.
TEST(CriticalErrorHandler, IsInstalledAndTheOneItReplacedPutBack) {
  TestMachine machine;
  Runtime runtime{machine.platform};
  PreviousHandler previous;
  platform::DosFiles& files = machine.platform.files;
  files.exchangeCriticalErrorHandler(&previous);
  installCriticalErrorHandler(runtime);
  EXPECT_EQ(files.exchangeCriticalErrorHandler(runtime.criticalErrorHandler.get()),
            runtime.criticalErrorHandler.get());
  EXPECT_EQ(runtime.replacedCriticalErrorHandler, &previous);
  restoreCriticalErrorHandler(runtime);
  EXPECT_EQ(files.exchangeCriticalErrorHandler(&previous), &previous);
  restoreCriticalErrorHandler(runtime);
  EXPECT_EQ(files.exchangeCriticalErrorHandler(&previous), &previous);
}

}  // namespace
}  // namespace mgvl
