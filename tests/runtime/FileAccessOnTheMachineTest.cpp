// File access over the real old machine: the host's failures, as a host
// gives them, become the run-time errors the program reports, through the
// machine's own rules (extended errors, the critical-error handler, a full
// disk as a short write). The fake host schedules each fault at a call or
// at an offset of the file.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/FileAccess.hpp"
#include "runtime/Runtime.hpp"
#include "support/TestMachine.hpp"

namespace mgvl {
namespace {

namespace host = platform::host;
using testing::HostFault;
using testing::HostOperation;
using testing::TestMachine;

constexpr std::string_view TYPED = "notes.txt ";
// Where the fake host keeps it: its current folder is Work\Sub on C.
constexpr std::string_view NOTES = "C:\\Work\\Sub\\notes.txt";

template <typename Action>
std::optional<RunTimeErrorCode> raisedBy(Action&& action) {
  try {
    action();
  } catch (const RaisedRunTimeError& raised) {
    return raised.code;
  }
  return std::nullopt;
}

HostFault failing(host::ErrorCode code) { return HostFault{code, std::nullopt}; }
// A critical error, by its code for the handler (0 a write-protected disk).
HostFault critical(std::uint8_t code) { return failing(host::criticalErrorCode(code)); }

class FileAccessOnTheMachineTest : public ::testing::Test {
 protected:
  FileAccessOnTheMachineTest() {
    runtime.dosVersion = platform::DosVersion{3, 30};
    installCriticalErrorHandler(runtime);
    machine.files.addFile(NOTES, "abcdefgh");
  }
  ~FileAccessOnTheMachineTest() override { restoreCriticalErrorHandler(runtime); }

  void openForRewriting() {
    openFile(runtime, bytesOf(TYPED), 1, DEFAULT_RECORD_LENGTH, BYTE_MODE);
  }
  std::optional<RunTimeErrorCode> writeError(std::string_view bytes) {
    return raisedBy([&] { writeAt(runtime, 1, 1, bytesOf(bytes)); });
  }
  std::string notes() const { return *machine.files.contentsOf(NOTES); }

  TestMachine machine;
  Runtime runtime{machine.platform};
};

TEST_F(FileAccessOnTheMachineTest, EachRefusalOfTheOpenIsItsError) {
  const struct {
    host::ErrorCode failure;
    RunTimeErrorCode error;
  } cases[] = {
      {host::FILE_NOT_FOUND, FILE_NOT_FOUND},
      {host::PATH_NOT_FOUND, PATH_NOT_FOUND},
      {host::ACCESS_DENIED, PATH_FILE_ACCESS_ERROR},
      {host::SHARING_VIOLATION, PERMISSION_DENIED},
      {host::LOCK_VIOLATION, PERMISSION_DENIED},
      {host::PROGRAM_FILE_BUSY, PERMISSION_DENIED},
      // The old system's open reported a missing drive as a path not found.
      {host::INVALID_DRIVE, PATH_NOT_FOUND},
      {host::criticalErrorCode(platform::CRITICAL_NOT_READY), DISK_NOT_READY},
  };
  for (const auto& c : cases) {
    machine.files.clearFaults();
    machine.files.scheduleFault(HostOperation::Open, failing(c.failure), 1, true);
    EXPECT_EQ(raisedBy([&] { openFile(runtime, bytesOf(TYPED), 1, DEFAULT_RECORD_LENGTH,
                                      READ_MODE); }),
              c.error)
        << "host code " << c.failure;
    EXPECT_EQ(machine.files.openFiles(), 0u);
    EXPECT_TRUE(runtime.files.open.empty());
  }
}

// A full disk is a short write to the machine, and a disk full to the
// program; the bytes the disk took stay written, the rest as they were.
TEST_F(FileAccessOnTheMachineTest, AFullDiskIsDiskFullWithWhatItTookWritten) {
  openForRewriting();
  machine.files.roomLeft = 3;
  EXPECT_EQ(writeError("123456"), DISK_FULL);
  EXPECT_EQ(notes(), "123defgh");
  EXPECT_EQ(machine.files.openFiles(), 0u);
}

TEST_F(FileAccessOnTheMachineTest, AShortWriteWithoutAFailureIsDiskFullToo) {
  openForRewriting();
  machine.files.scheduleFault(HostOperation::Write, HostFault{0, 2});
  EXPECT_EQ(writeError("123456"), DISK_FULL);
  EXPECT_EQ(notes(), "12cdefgh");
}

// A bad sector at an offset: a write that does not reach it goes through,
// the one that covers it fails with the critical error's report.
TEST_F(FileAccessOnTheMachineTest, AFaultAtAnOffsetFailsTheWriteThatCoversIt) {
  openForRewriting();
  machine.files.scheduleFaultAtOffset(HostOperation::Write, 4,
                                      critical(platform::CRITICAL_WRITE_FAULT));
  EXPECT_EQ(writeError("12"), std::nullopt);
  EXPECT_EQ(raisedBy([&] { writeAt(runtime, 1, 3, bytesOf("3456")); }), DEVICE_FAULT);
  EXPECT_EQ(notes(), "12cdefgh");
}

TEST_F(FileAccessOnTheMachineTest, CriticalErrorsOfTheHostAreTheErrorsOfTheirRows) {
  const struct {
    std::uint8_t critical;
    RunTimeErrorCode error;
  } cases[] = {
      {platform::CRITICAL_WRITE_PROTECTED, PERMISSION_DENIED},
      {platform::CRITICAL_NOT_READY, DISK_NOT_READY},
      {platform::CRITICAL_UNKNOWN_MEDIA, DISK_MEDIA_ERROR},
      {platform::CRITICAL_WRITE_FAULT, DEVICE_FAULT},
      {platform::CRITICAL_GENERAL_FAILURE, DEVICE_IO_ERROR},
  };
  openForRewriting();
  ByteString piece(4);
  for (const auto& c : cases) {
    machine.files.scheduleFault(HostOperation::Read, critical(c.critical));
    EXPECT_EQ(raisedBy([&] { readAt(runtime, 1, 1, piece); }), c.error)
        << "critical code " << int{c.critical};
  }
  EXPECT_EQ(runtime.files.open.size(), 1u);
}

// The second call of the flush fails: the first file's close is fine, the
// other's reports the full disk, and both are closed.
TEST_F(FileAccessOnTheMachineTest, TheNthFlushFailingClosesEveryFileAndIsDiskFull) {
  machine.files.addFile("C:\\Work\\Sub\\other", "xy");
  openForRewriting();
  openFile(runtime, bytesOf("other "), 2, DEFAULT_RECORD_LENGTH, BYTE_MODE);
  writeAt(runtime, 1, 1, bytesOf("1"));
  writeAt(runtime, 2, 1, bytesOf("2"));
  machine.files.scheduleFault(HostOperation::Flush, failing(host::DISK_FULL), 2);
  EXPECT_EQ(raisedBy([&] { closeAllFiles(runtime); }), DISK_FULL);
  EXPECT_EQ(machine.files.openFiles(), 0u);
  EXPECT_EQ(machine.files.flushed.size(), 1u);
}

}  // namespace
}  // namespace mgvl
