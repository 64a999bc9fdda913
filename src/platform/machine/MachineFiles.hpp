#pragma once

// The old system's file functions over a host's files. Handles 0 to 2 are
// the standard streams; other handles are host files, found by their names
// as the old system reads them, or the old system's own devices, which no
// host ever sees. A host's failure becomes what the old system reported:
// an error code with its extended error, a call of the critical-error
// handler, or a short write on a full disk.

#include <map>
#include <optional>
#include <variant>

#include "platform/Platform.hpp"
#include "platform/host/Host.hpp"
#include "platform/machine/DosNames.hpp"
#include "platform/machine/StandardHandles.hpp"

namespace mgvl::platform::machine {

// Handles 0 to 4 are the system's own (the standard streams, AUX and PRN);
// the program's files get the lowest free handle from 5 on.
inline constexpr Handle FIRST_FILE_HANDLE = 5;

// The device-information words of the old system's own devices.
inline constexpr std::uint16_t CONSOLE_INFORMATION =
    DEVICE_IS_CHARACTER_DEVICE | DEVICE_CONSOLE_INPUT | DEVICE_CONSOLE_OUTPUT;
inline constexpr std::uint16_t NULL_INFORMATION = DEVICE_IS_CHARACTER_DEVICE | DEVICE_NUL;

class MachineFiles final : public DosFiles {
 public:
  MachineFiles(host::HostFiles& host, StandardHandles& streams) : host_(host), streams_(streams) {}
  ~MachineFiles() override;
  MachineFiles(const MachineFiles&) = delete;
  MachineFiles& operator=(const MachineFiles&) = delete;

  DosResult<Handle> openFile(const DosName& name, std::uint8_t accessCode) override;
  DosResult<Done> closeFile(Handle handle) override;
  DosResult<Done> commitFile(Handle handle) override;
  std::optional<FileIdentity> getFileIdentity(Handle handle) override;
  std::optional<FileIdentity> findFileIdentity(const DosName& name) override;
  DosResult<std::size_t> readFile(Handle handle, MutableByteView target) override;
  DosResult<std::size_t> writeFile(Handle handle, ByteView source) override;
  DosResult<std::uint64_t> moveFilePointer(Handle handle, std::int64_t offset,
                                           SeekOrigin origin) override;
  DosResult<std::uint16_t> getDeviceInformation(Handle handle) override;
  DosResult<Done> setDeviceInformation(Handle handle, std::uint16_t information) override;
  DosErrorCode getExtendedError() override { return extendedError_; }
  void resetDisks() override;
  std::uint8_t getCurrentDrive() override { return host_.currentDrive(); }
  std::optional<ByteString> getCurrentDirectory(std::uint8_t drive) override;
  CriticalErrorHandler* exchangeCriticalErrorHandler(CriticalErrorHandler* handler) override;

 private:
  struct HostFile {
    host::FileId file = 0;
    std::uint8_t accessCode = 0;  // as the program asked
    host::Drive drive = 0;        // what the file's device information reports
    // The file pointer, kept here as the old system kept it in its table
    // of open files: moving it asks nothing of the disk, and every
    // transfer goes at it and moves it on by the count moved.
    std::uint64_t place = 0;
  };
  struct DeviceFile {
    DosDevice device = DosDevice::Null;
    std::uint16_t information = 0;
  };
  using OpenHandle = std::variant<HostFile, DeviceFile>;

  // How a failure ends for the caller: with an error code, or not at all
  // because the critical-error handler chose to ignore it.
  struct Outcome {
    bool ignored = false;
    DosErrorCode code = 0;
  };

  Outcome meet(host::ErrorCode failure);
  Outcome meetCriticalError(std::uint8_t criticalCode);
  DosErrorCode refuse(DosErrorCode code, DosErrorCode extended);
  template <typename T>
  DosResult<T> refused(DosErrorCode code, DosErrorCode extended);
  template <typename T>
  DosResult<T> failWith(host::ErrorCode failure, std::optional<T> ifIgnored);

  DosResult<Handle> openDevice(DosDevice device);
  DosResult<Handle> openHostFile(const host::PathName& name, std::uint8_t accessCode);
  DosResult<Handle> openEntry(const host::Entry& entry, host::Drive drive, std::uint8_t accessCode);
  std::optional<host::Entry> fileNamedLikeADevice(const host::PathName& name);
  bool isHeld(const FileIdentity& file, std::uint8_t accessCode);
  void noteRefusal(const FileIdentity& file, host::ErrorCode failure, std::uint8_t accessCode);
  DosResult<Done> findFolderOf(const host::PathName& name);
  std::optional<Handle> freeHandle() const;
  OpenHandle* find(Handle handle);

  DosResult<std::size_t> readHostFile(HostFile& file, MutableByteView target);
  DosResult<std::size_t> writeHostFile(HostFile& file, ByteView source);
  DosResult<std::uint64_t> movePlace(HostFile& file, std::int64_t offset, SeekOrigin origin);
  DosResult<std::size_t> writeDevice(const DeviceFile& device, ByteView source);

  host::HostFiles& host_;
  StandardHandles& streams_;
  std::map<Handle, OpenHandle> handles_;
  DosErrorCode extendedError_ = 0;
  CriticalErrorHandler* criticalErrorHandler_ = nullptr;
  // The file that the last open found held against every access; the open
  // that follows it at a lower access meets the same refusal.
  std::optional<FileIdentity> heldFile_;
};

}  // namespace mgvl::platform::machine
