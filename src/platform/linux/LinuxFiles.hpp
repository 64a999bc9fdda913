#pragma once

// The old system's file functions on Linux. Handles 0 to 2 are the
// standard streams; other handles are host files found through the DOS
// view of HostPaths, or the old system's own devices. Positions and lengths
// are 64-bit. Every file the program opens is held under advisory locks of
// both kinds a Linux program may take (whole-file and record locks), so that
// two programs never rewrite one file at once.

#include <map>
#include <optional>
#include <variant>

#include "platform/Platform.hpp"
#include "platform/linux/HostErrors.hpp"
#include "platform/linux/HostPaths.hpp"
#include "platform/machine/StandardStreams.hpp"

namespace mgvl::platform::linux_host {

using machine::StandardStreams;

class LinuxFiles final : public DosFiles {
 public:
  explicit LinuxFiles(StandardStreams& streams) : streams_(streams) {}
  ~LinuxFiles() override;
  LinuxFiles(const LinuxFiles&) = delete;
  LinuxFiles& operator=(const LinuxFiles&) = delete;

  DosResult<Handle> openFile(ByteView fullName, std::uint8_t accessCode) override;
  DosResult<Done> closeFile(Handle handle) override;
  DosResult<Done> commitFile(Handle handle) override;
  std::optional<FileIdentity> getFileIdentity(Handle handle) override;
  DosResult<std::size_t> readFile(Handle handle, MutableByteView target) override;
  DosResult<std::size_t> writeFile(Handle handle, ByteView source) override;
  DosResult<std::uint64_t> moveFilePointer(Handle handle, std::int64_t offset,
                                           SeekOrigin origin) override;
  DosResult<std::uint16_t> getDeviceInformation(Handle handle) override;
  DosResult<Done> setDeviceInformation(Handle handle, std::uint16_t information) override;
  DosErrorCode getExtendedError() override { return extendedError_; }
  void resetDisks() override;
  std::uint8_t getCurrentDrive() override { return HOST_DRIVE; }
  std::optional<ByteString> getCurrentDirectory(std::uint8_t drive) override;
  CriticalErrorHandler* exchangeCriticalErrorHandler(CriticalErrorHandler* handler) override;

 private:
  struct HostFile {
    int descriptor = -1;
    std::uint8_t accessCode = 0;  // as the program asked
    // On a file system mounted read-only the file is open for reading
    // underneath, and a write meets a write-protected disk.
    bool writeProtected = false;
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

  Outcome meet(const HostFailure& failure);
  Outcome meetCriticalError(std::uint8_t criticalCode);
  DosErrorCode refuse(DosErrorCode code, DosErrorCode extended);
  template <typename T>
  DosResult<T> refused(DosErrorCode code, DosErrorCode extended);
  template <typename T>
  DosResult<T> failWith(const HostFailure& failure, std::optional<T> ifIgnored);

  DosResult<Handle> openDevice(DosDevice device);
  DosResult<Handle> openHostFile(const HostPlace& place, std::uint8_t accessCode);
  DosResult<Handle> lockAndKeep(HostDescriptor descriptor, const HostFile& file);
  DosResult<Handle> keep(HostDescriptor descriptor, const HostFile& file);
  std::optional<Handle> freeHandle() const;
  OpenHandle* find(Handle handle);

  DosResult<std::size_t> readHostFile(const HostFile& file, MutableByteView target);
  DosResult<std::size_t> writeHostFile(const HostFile& file, ByteView source);
  DosResult<std::size_t> writeDevice(const DeviceFile& device, ByteView source);

  StandardStreams& streams_;
  std::map<Handle, OpenHandle> handles_;
  DosErrorCode extendedError_ = 0;
  CriticalErrorHandler* criticalErrorHandler_ = nullptr;
};

}  // namespace mgvl::platform::linux_host
