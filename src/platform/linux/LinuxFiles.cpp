#include "platform/linux/LinuxFiles.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <limits>

namespace mgvl::platform::linux_host {

static_assert(sizeof(off_t) == 8, "file positions on the host are 64-bit");

namespace {

// Handles 0 to 4 are the system's own (the standard streams, AUX and PRN);
// the program's files get the lowest free handle from 5 on.
constexpr Handle FIRST_FILE_HANDLE = 5;

constexpr std::uint8_t WRITE_ONLY_ACCESS = 1;
constexpr std::uint8_t READ_WRITE_ACCESS = 2;
constexpr std::array<int, 3> OPEN_FLAGS_FOR_ACCESS{O_RDONLY, O_WRONLY, O_RDWR};

// No open may hang on a named pipe or take over a terminal; what is opened
// must be a plain file anyway.
constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

constexpr std::uint16_t CONSOLE_INFORMATION =
    DEVICE_IS_CHARACTER_DEVICE | DEVICE_CONSOLE_INPUT | DEVICE_CONSOLE_OUTPUT;
constexpr std::uint16_t NULL_INFORMATION = DEVICE_IS_CHARACTER_DEVICE | DEVICE_NUL;
constexpr std::uint16_t DEVICE_CONTROL_BYTE = 0x00FF;

ByteString hostNameOf(const ByteString& name) {
  ByteString terminated = name;
  terminated.push_back(0);
  return terminated;
}

const char* chars(const ByteString& terminated) {
  return reinterpret_cast<const char*>(terminated.data());
}

int whenceOf(SeekOrigin origin) {
  switch (origin) {
    case SeekOrigin::Start:
      return SEEK_SET;
    case SeekOrigin::Current:
      return SEEK_CUR;
    case SeekOrigin::End:
      break;
  }
  return SEEK_END;
}

// Whoever holds the file under either kind of lock (one that would keep
// us out) has it; a file system that cannot lock is used without.
bool heldByAnother(int descriptor, bool exclusive) {
  const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (retryOnInterrupt([&] { return ::flock(descriptor, operation); }) != 0 &&
      errno == EWOULDBLOCK) {
    return true;
  }
  struct flock record {};
  record.l_type = exclusive ? F_WRLCK : F_RDLCK;
  record.l_whence = SEEK_SET;  // from the start, to the end however long
  if (retryOnInterrupt([&] { return ::fcntl(descriptor, F_OFD_SETLK, &record); }) != 0) {
    return errno == EAGAIN || errno == EACCES;
  }
  return false;
}

bool isPlainFile(int descriptor) {
  struct stat status {};
  return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// The open was non-blocking only so as not to hang; transfers block.
void makeBlocking(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

LinuxFiles::~LinuxFiles() {
  for (const auto& [handle, open] : handles_) {
    if (const auto* file = std::get_if<HostFile>(&open)) ::close(file->descriptor);
  }
}

// ---------------------------------------------------------------------------
// Failures

DosErrorCode LinuxFiles::refuse(DosErrorCode code, DosErrorCode extended) {
  extendedError_ = extended;
  return code;
}

template <typename T>
DosResult<T> LinuxFiles::refused(DosErrorCode code, DosErrorCode extended) {
  return DosResult<T>::failure(refuse(code, extended));
}

LinuxFiles::Outcome LinuxFiles::meet(const HostFailure& failure) {
  switch (failure.kind) {
    case HostFailureKind::Error:
      return Outcome{false, refuse(failure.code, failure.extended)};
    case HostFailureKind::Critical:
      return meetCriticalError(failure.criticalCode);
    case HostFailureKind::NoRoom:
      break;
  }
  // Outside a write, a full disk is one without room for another entry.
  return Outcome{false, refuse(DOS_ACCESS_DENIED, DOS_CANNOT_MAKE_DIRECTORY_ENTRY)};
}

// The handler is called from inside the call, as the old system did; it
// normally leaves by an exception and the call is abandoned.
LinuxFiles::Outcome LinuxFiles::meetCriticalError(std::uint8_t criticalCode) {
  const auto code = static_cast<DosErrorCode>(DOS_CRITICAL_ERROR_BASE + criticalCode);
  extendedError_ = code;
  if (criticalErrorHandler_ == nullptr) return Outcome{false, code};
  criticalErrorHandler_->onCriticalError(CriticalError{criticalCode, true, 0});
  return Outcome{true, 0};
}

// A failure the handler ignored ends as if the call had done its work;
// where there is no such thing, as a general failure.
template <typename T>
DosResult<T> LinuxFiles::failWith(const HostFailure& failure, std::optional<T> ifIgnored) {
  const Outcome outcome = meet(failure);
  if (!outcome.ignored) return DosResult<T>::failure(outcome.code);
  if (ifIgnored) return DosResult<T>::success(*ifIgnored);
  return refused<T>(DOS_GENERAL_FAILURE, DOS_GENERAL_FAILURE);
}

// ---------------------------------------------------------------------------
// Handles

LinuxFiles::OpenHandle* LinuxFiles::find(Handle handle) {
  const auto open = handles_.find(handle);
  return open == handles_.end() ? nullptr : &open->second;
}

std::optional<Handle> LinuxFiles::freeHandle() const {
  Handle handle = FIRST_FILE_HANDLE;
  for (auto open = handles_.lower_bound(handle); open != handles_.end() && open->first == handle;
       ++open) {
    if (handle == std::numeric_limits<Handle>::max()) return std::nullopt;
    ++handle;
  }
  return handle;
}

DosResult<Handle> LinuxFiles::keep(HostDescriptor descriptor, const HostFile& file) {
  const auto handle = freeHandle();
  if (!handle) return refused<Handle>(DOS_TOO_MANY_OPEN_FILES, DOS_TOO_MANY_OPEN_FILES);
  HostFile kept = file;
  kept.descriptor = descriptor.release();
  handles_[*handle] = kept;
  return DosResult<Handle>::success(*handle);
}

// ---------------------------------------------------------------------------
// Opening

DosResult<Handle> LinuxFiles::openDevice(DosDevice device) {
  const auto handle = freeHandle();
  if (!handle) return refused<Handle>(DOS_TOO_MANY_OPEN_FILES, DOS_TOO_MANY_OPEN_FILES);
  const std::uint16_t information =
      device == DosDevice::Console ? CONSOLE_INFORMATION : NULL_INFORMATION;
  handles_[*handle] = DeviceFile{device, information};
  return DosResult<Handle>::success(*handle);
}

// Two programs rewriting one file at once would leave it corrupted: an
// open for writing holds the file alone, one for reading shares it with
// other readers. The locks go with the descriptor and end with its close.
DosResult<Handle> LinuxFiles::lockAndKeep(HostDescriptor descriptor, const HostFile& file) {
  if (heldByAnother(descriptor.get(), file.accessCode != 0)) {
    return refused<Handle>(DOS_ACCESS_DENIED, DOS_SHARING_VIOLATION);
  }
  return keep(std::move(descriptor), file);
}

DosResult<Handle> LinuxFiles::openHostFile(const HostPlace& place, std::uint8_t accessCode) {
  const auto entry = findEntry(place);
  if (const auto* failure = std::get_if<HostFailure>(&entry)) {
    return failWith<Handle>(*failure, std::nullopt);
  }
  const ByteString name = hostNameOf(std::get<ByteString>(entry));
  const auto openWith = [&](int access) {
    return retryOnInterrupt(
        [&] { return ::openat(place.folder.get(), chars(name), access | OPEN_FLAGS); });
  };
  HostFile file{-1, accessCode, false};
  int descriptor = openWith(OPEN_FLAGS_FOR_ACCESS[accessCode]);
  // A file system mounted read-only is a write-protected disk: the file
  // opens, and its first write meets the protection.
  if (descriptor < 0 && errno == EROFS && accessCode > 0) {
    descriptor = openWith(O_RDONLY);
    file.writeProtected = true;
  }
  if (descriptor < 0) return failWith<Handle>(hostFailureFor(errno), std::nullopt);
  HostDescriptor opened(descriptor);
  if (!isPlainFile(descriptor)) {
    return refused<Handle>(DOS_ACCESS_DENIED, DOS_ACCESS_DENIED);
  }
  makeBlocking(descriptor);
  return lockAndKeep(std::move(opened), file);
}

// The folders of the path come first, for a device name as for any
// other: NUL behind a folder that is not there is a path not found.
DosResult<Handle> LinuxFiles::openFile(ByteView fullName, std::uint8_t accessCode) {
  if (accessCode > READ_WRITE_ACCESS) {
    return refused<Handle>(DOS_INVALID_ACCESS_CODE, DOS_INVALID_ACCESS_CODE);
  }
  const auto located = locateOnHost(fullName);
  if (const auto* failure = std::get_if<HostFailure>(&located)) {
    return failWith<Handle>(*failure, std::nullopt);
  }
  const HostPlace& place = std::get<HostPlace>(located);
  if (const auto device = dosDeviceNamed(place.lastPart)) return openDevice(*device);
  return openHostFile(place, accessCode);
}

// The standard streams belong to the host process and stay open.
DosResult<Done> LinuxFiles::closeFile(Handle handle) {
  if (StandardStreams::isStandardHandle(handle)) return DosResult<Done>::success({});
  OpenHandle* open = find(handle);
  if (open == nullptr) return refused<Done>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  const auto* file = std::get_if<HostFile>(open);
  const int descriptor = file ? file->descriptor : -1;
  handles_.erase(handle);
  // The descriptor is gone even when close reports an interruption.
  if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR) {
    return failWith<Done>(hostFailureFor(errno), Done{});
  }
  return DosResult<Done>::success({});
}

// A file system that has nothing to flush for the file (one that keeps no
// data of its own) takes the commit as done; one that cannot write back
// what it accepted reports it here, where a close would say nothing.
DosResult<Done> LinuxFiles::commitFile(Handle handle) {
  if (StandardStreams::isStandardHandle(handle)) return DosResult<Done>::success({});
  OpenHandle* open = find(handle);
  if (open == nullptr) return refused<Done>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  const auto* file = std::get_if<HostFile>(open);
  if (file == nullptr || file->writeProtected) return DosResult<Done>::success({});
  if (retryOnInterrupt([&] { return ::fdatasync(file->descriptor); }) == 0 || errno == EINVAL) {
    return DosResult<Done>::success({});
  }
  const HostFailure failure = hostFailureFor(errno);
  if (failure.kind == HostFailureKind::NoRoom) return refused<Done>(DOS_DISK_FULL, DOS_DISK_FULL);
  return failWith<Done>(failure, Done{});
}

std::optional<FileIdentity> LinuxFiles::getFileIdentity(Handle handle) {
  OpenHandle* open = find(handle);
  const auto* file = open == nullptr ? nullptr : std::get_if<HostFile>(open);
  struct stat status {};
  if (file == nullptr || ::fstat(file->descriptor, &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

// ---------------------------------------------------------------------------
// Transfers

// A read gives fewer bytes than asked only at the end of the file.
DosResult<std::size_t> LinuxFiles::readHostFile(const HostFile& file, MutableByteView target) {
  if (file.accessCode == WRITE_ONLY_ACCESS) {
    return refused<std::size_t>(DOS_ACCESS_DENIED, DOS_ACCESS_DENIED);
  }
  std::size_t done = 0;
  while (done < target.size()) {
    const ssize_t count = retryOnInterrupt(
        [&] { return ::read(file.descriptor, target.data() + done, target.size() - done); });
    if (count < 0) return failWith<std::size_t>(hostFailureFor(errno), target.size());
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return DosResult<std::size_t>::success(done);
}

// A full disk is no error here: the write is short, and the caller says so.
DosResult<std::size_t> LinuxFiles::writeHostFile(const HostFile& file, ByteView source) {
  if (file.writeProtected) {
    const Outcome outcome = meetCriticalError(CRITICAL_WRITE_PROTECTED);
    if (outcome.ignored) return DosResult<std::size_t>::success(source.size());
    return DosResult<std::size_t>::failure(outcome.code);
  }
  if (file.accessCode == 0) {
    return refused<std::size_t>(DOS_ACCESS_DENIED, DOS_ACCESS_DENIED);
  }
  std::size_t done = 0;
  while (done < source.size()) {
    const ssize_t count = retryOnInterrupt(
        [&] { return ::write(file.descriptor, source.data() + done, source.size() - done); });
    if (count < 0) {
      const HostFailure failure = hostFailureFor(errno);
      if (failure.kind == HostFailureKind::NoRoom) break;
      return failWith<std::size_t>(failure, source.size());
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return DosResult<std::size_t>::success(done);
}

// The console shows what is written to it even when standard output is
// redirected; every other device takes bytes and keeps none.
DosResult<std::size_t> LinuxFiles::writeDevice(const DeviceFile& device, ByteView source) {
  if (device.device == DosDevice::Console) streams_.showOnConsole(source);
  return DosResult<std::size_t>::success(source.size());
}

DosResult<std::size_t> LinuxFiles::readFile(Handle handle, MutableByteView target) {
  if (StandardStreams::isStandardHandle(handle)) return streams_.read(handle, target);
  OpenHandle* open = find(handle);
  if (open == nullptr) {
    return refused<std::size_t>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  }
  if (const auto* file = std::get_if<HostFile>(open)) return readHostFile(*file, target);
  return DosResult<std::size_t>::success(0);  // devices give nothing to read
}

DosResult<std::size_t> LinuxFiles::writeFile(Handle handle, ByteView source) {
  if (StandardStreams::isStandardHandle(handle)) return streams_.write(handle, source);
  OpenHandle* open = find(handle);
  if (open == nullptr) {
    return refused<std::size_t>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  }
  if (const auto* file = std::get_if<HostFile>(open)) return writeHostFile(*file, source);
  return writeDevice(std::get<DeviceFile>(*open), source);
}

// Devices and the standard streams have no place to move to.
DosResult<std::uint64_t> LinuxFiles::moveFilePointer(Handle handle, std::int64_t offset,
                                                     SeekOrigin origin) {
  if (StandardStreams::isStandardHandle(handle)) return DosResult<std::uint64_t>::success(0);
  OpenHandle* open = find(handle);
  if (open == nullptr) {
    return refused<std::uint64_t>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  }
  const auto* file = std::get_if<HostFile>(open);
  if (file == nullptr) return DosResult<std::uint64_t>::success(0);
  const off_t place = ::lseek(file->descriptor, offset, whenceOf(origin));
  if (place < 0) return failWith<std::uint64_t>(hostFailureFor(errno), std::uint64_t{0});
  return DosResult<std::uint64_t>::success(static_cast<std::uint64_t>(place));
}

// ---------------------------------------------------------------------------
// Device information, disks, drives, the handler

DosResult<std::uint16_t> LinuxFiles::getDeviceInformation(Handle handle) {
  if (StandardStreams::isStandardHandle(handle)) return streams_.deviceInformation(handle);
  OpenHandle* open = find(handle);
  if (open == nullptr) {
    return refused<std::uint16_t>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  }
  if (const auto* device = std::get_if<DeviceFile>(open)) {
    return DosResult<std::uint16_t>::success(device->information);
  }
  return DosResult<std::uint16_t>::success(HOST_DRIVE);  // a file reports its drive
}

// Only a device's control byte can be set; it stays a character device.
DosResult<Done> LinuxFiles::setDeviceInformation(Handle handle, std::uint16_t information) {
  if (StandardStreams::isStandardHandle(handle)) return DosResult<Done>::success({});
  OpenHandle* open = find(handle);
  if (open == nullptr) return refused<Done>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  if (auto* device = std::get_if<DeviceFile>(open)) {
    device->information = static_cast<std::uint16_t>((device->information & ~DEVICE_CONTROL_BYTE) |
                                                     (information & DEVICE_CONTROL_BYTE) |
                                                     DEVICE_IS_CHARACTER_DEVICE);
  }
  return DosResult<Done>::success({});
}

// What the program wrote reaches the disk; nothing is held back.
void LinuxFiles::resetDisks() {
  for (const auto& [handle, open] : handles_) {
    if (const auto* file = std::get_if<HostFile>(&open)) {
      retryOnInterrupt([&] { return ::fsync(file->descriptor); });
    }
  }
}

// Drive 0 is the current drive; only C has a current directory.
std::optional<ByteString> LinuxFiles::getCurrentDirectory(std::uint8_t drive) {
  if (drive != 0 && drive != HOST_DRIVE + 1) return std::nullopt;
  return dosCurrentDirectory();
}

CriticalErrorHandler* LinuxFiles::exchangeCriticalErrorHandler(CriticalErrorHandler* handler) {
  return std::exchange(criticalErrorHandler_, handler);
}

}  // namespace mgvl::platform::linux_host
