#pragma once

// The file functions of a fake machine: an in-memory disk of files by full
// name, character devices, and faults a test schedules for the n-th call of
// an operation (an error code with its extended error, a short transfer, or
// a critical error that calls the installed handler from inside the call).
// The standard handles lead to the fake standard streams.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Platform.hpp"
#include "platform/machine/MachineFiles.hpp"
#include "support/ByteOrder.hpp"
#include "support/FakeStandardStreams.hpp"

namespace mgvl::testing {

enum class FileOperation : std::uint8_t {
  Open,
  Close,
  Commit,
  Read,
  Write,
  Move,
  GetDeviceInformation,
  SetDeviceInformation,
};
inline constexpr std::size_t FILE_OPERATION_COUNT = 8;

// What a call meets. With a critical error, the handler is called from
// inside the call; if it returns (ignore), the call goes on as usual.
// Otherwise a code fails the call; without one, `moved` cuts a read or a
// write short.
struct Fault {
  platform::DosErrorCode code = 0;
  platform::DosErrorCode extended = 0;  // 0: the same as the code
  std::optional<platform::CriticalError> critical;
  std::optional<std::size_t> moved;
  // A short write after which the disk is full: every later write, wherever
  // it goes, moves nothing.
  bool fillsDisk = false;
};

// Device-information words of the usual devices.
inline constexpr std::uint16_t CONSOLE_DEVICE = platform::machine::CONSOLE_INFORMATION;
inline constexpr std::uint16_t NUL_DEVICE = platform::machine::NULL_INFORMATION;
// What a file on drive C reports.
inline constexpr std::uint16_t DISK_FILE_ON_C = 2;

class FakeFiles final : public platform::DosFiles {
 public:
  explicit FakeFiles(FakeStandardStreams& streams) : streams_(streams) {}

  platform::DosResult<platform::Handle> openFile(ByteView fullName,
                                                 std::uint8_t accessCode) override;
  platform::DosResult<platform::Done> closeFile(platform::Handle handle) override;
  platform::DosResult<platform::Done> commitFile(platform::Handle handle) override;
  std::optional<platform::FileIdentity> getFileIdentity(platform::Handle handle) override;
  std::optional<platform::FileIdentity> findFileIdentity(ByteView name) override;
  platform::DosResult<std::size_t> readFile(platform::Handle handle,
                                            MutableByteView target) override;
  platform::DosResult<std::size_t> writeFile(platform::Handle handle, ByteView source) override;
  platform::DosResult<std::uint64_t> moveFilePointer(platform::Handle handle, std::int64_t offset,
                                                     platform::SeekOrigin origin) override;
  platform::DosResult<std::uint16_t> getDeviceInformation(platform::Handle handle) override;
  platform::DosResult<platform::Done> setDeviceInformation(platform::Handle handle,
                                                           std::uint16_t information) override;
  platform::DosErrorCode getExtendedError() override { return extendedError; }
  void resetDisks() override;
  std::uint8_t getCurrentDrive() override { return currentDrive; }
  std::optional<ByteString> getCurrentDirectory(std::uint8_t drive) override;
  platform::CriticalErrorHandler* exchangeCriticalErrorHandler(
      platform::CriticalErrorHandler* handler) override;

  // Set-up. Names are full names; case and blanks at their end do not
  // matter, as they do not to the old system. A file added under the name
  // of one already there takes its place: another file, as a file moved
  // there would be.
  void addFile(std::string_view canonicalName, ByteString contents = {});
  void removeFile(std::string_view canonicalName);
  // Opens with an access code above 0 are refused (code 5, extended 5).
  void addReadOnlyFile(std::string_view canonicalName, ByteString contents = {});
  void addDevice(std::string_view canonicalName, std::uint16_t information);
  // The fault hits the n-th call of the operation from now on (1: the
  // next call), or that call and every later one.
  void scheduleFault(FileOperation operation, Fault fault, int nthCall = 1,
                     bool everyLaterCall = false);
  // The fault hits every read or write whose bytes cover the file offset,
  // as a bad sector or a disk that is full from there on would. A fault
  // with neither a code nor a critical error cuts the transfer short just
  // before the offset. It starts with the n-th call that covers the offset.
  void scheduleFaultAtOffset(FileOperation operation, std::uint64_t offset, Fault fault,
                             int nthCoveringCall = 1);
  // Another program at work on the disk: the change is made just before
  // the n-th time that a handle is moved to the end of its file (the length
  // asked), counted from now.
  void scheduleChangeBeforeLengthAsked(int nthAsk, std::function<void()> change);
  // The file keeps its identity and takes the new contents, as one that
  // another program shortens, lengthens or rewrites.
  void setContents(std::string_view canonicalName, ByteString contents);
  void clearFaults() {
    faults_.clear();
    offsetFaults_.clear();
  }
  // A critical error for the next resetDisks, as a disk might give.
  std::optional<platform::CriticalError> criticalErrorOnReset;

  std::uint8_t currentDrive = 2;  // C
  ByteString currentDirectory = bytesOf("WORK");
  platform::DosErrorCode extendedError = 0;
  platform::CriticalErrorHandler* criticalErrorHandler = nullptr;

  using NameOrder = ByteOrder;

  // Inspection.
  std::optional<ByteString> contentsOf(std::string_view canonicalName) const;
  int calls(FileOperation operation) const;
  int closesOf(platform::Handle handle) const;
  std::size_t openHandleCount() const { return handles_.size(); }
  // The access codes and the names that openFile was called with, in order.
  std::vector<std::uint8_t> openAccessCodes;
  std::vector<ByteString> openNames;
  // What commitFile put on the disk: the contents of each file at its
  // last commit.
  std::map<ByteString, ByteString, NameOrder> committed;
  ByteString deviceOutput;  // every byte written to a device
  int diskResets = 0;

 private:
  ByteString keyOf(ByteView name) const;
  ByteString keyOf(std::string_view name) const;

  struct DiskFile {
    ByteString contents;
    bool readOnly = false;
    std::uint64_t identity = 0;
  };
  struct OpenHandle {
    ByteString name;
    std::uint8_t accessCode = 0;
    std::uint64_t pointer = 0;
    std::optional<std::uint16_t> deviceInformation;
  };
  struct ScheduledFault {
    Fault fault;
    int nthCall = 1;
    bool everyLaterCall = false;
  };
  // What the call goes on with after meeting its fault, if any.
  struct Met {
    std::optional<platform::DosErrorCode> failure;
    std::optional<std::size_t> moved;
    bool fillsDisk = false;
  };

  Met meetFault(FileOperation operation);
  Met meetFaultAtOffset(FileOperation operation, std::uint64_t pointer, std::size_t count);
  Met meetFault(const Fault& fault);
  platform::DosErrorCode fail(platform::DosErrorCode code, platform::DosErrorCode extended = 0);
  platform::Handle newHandle(OpenHandle open);
  OpenHandle* findHandle(platform::Handle handle);

  FakeStandardStreams& streams_;
  struct OffsetFault {
    std::uint64_t offset = 0;
    Fault fault;
    int nthCoveringCall = 1;
    int coveringCalls = 0;
  };
  std::multimap<FileOperation, OffsetFault> offsetFaults_;
  std::map<ByteString, DiskFile, NameOrder> disk_;
  std::map<ByteString, std::uint16_t, NameOrder> devices_;
  std::map<platform::Handle, OpenHandle> handles_;
  std::multimap<FileOperation, ScheduledFault> faults_;
  std::array<int, FILE_OPERATION_COUNT> calls_{};
  std::map<platform::Handle, int> closes_;
  std::uint64_t filesMade_ = 0;
  int lengthAsks_ = 0;
  std::multimap<int, std::function<void()>> changes_;
  bool diskFull_ = false;
};

}  // namespace mgvl::testing
