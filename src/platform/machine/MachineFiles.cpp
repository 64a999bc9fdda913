#include "platform/machine/MachineFiles.hpp"

#include "platform/machine/EntryRule.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace mgvl::platform::machine {

namespace {

constexpr std::array<host::Access, 3> HOST_ACCESS_FOR{host::Access::Read, host::Access::Write,
                                                      host::Access::ReadWrite};

// The old system's own codes that the file functions give themselves.
constexpr DosErrorCode DOS_INVALID_ACCESS_CODE = 12;
constexpr DosErrorCode DOS_GENERAL_FAILURE = 31;

}  // namespace

MachineFiles::~MachineFiles() {
  for (const auto& [handle, open] : handles_) {
    if (const auto* file = std::get_if<HostFile>(&open)) host_.close(file->file);
  }
}

// ---------------------------------------------------------------------------
// Failures

DosErrorCode MachineFiles::refuse(DosErrorCode code, DosErrorCode extended) {
  extendedError_ = extended;
  return code;
}

template <typename T>
DosResult<T> MachineFiles::refused(DosErrorCode code, DosErrorCode extended) {
  return DosResult<T>::failure(refuse(code, extended));
}

// A file that another program holds is refused access, with the sharing
// or lock violation as the extended error; outside a write, a full disk is
// one without room for another entry; a name on a drive that is not there
// is a path not found, as the old system's open reported it.
MachineFiles::Outcome MachineFiles::meet(host::ErrorCode failure) {
  if (host::isCriticalError(failure)) return meetCriticalError(host::criticalCodeOf(failure));
  if (host::isDiskFull(failure)) {
    return Outcome{false, refuse(DOS_ACCESS_DENIED, DOS_CANNOT_MAKE_DIRECTORY_ENTRY)};
  }
  switch (failure) {
    case host::SHARING_VIOLATION:
    case host::LOCK_VIOLATION:
      return Outcome{false, refuse(DOS_ACCESS_DENIED, failure)};
    case host::PROGRAM_FILE_BUSY:
      return Outcome{false, refuse(DOS_ACCESS_DENIED, DOS_SHARING_VIOLATION)};
    case host::INVALID_DRIVE:
      return Outcome{false, refuse(DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND)};
    default:
      return Outcome{false, refuse(failure, failure)};
  }
}

// The handler is called from inside the call, as the old system did; it
// normally leaves by an exception and the call is abandoned.
MachineFiles::Outcome MachineFiles::meetCriticalError(std::uint8_t criticalCode) {
  const DosErrorCode code = host::criticalErrorCode(criticalCode);
  extendedError_ = code;
  if (criticalErrorHandler_ == nullptr) return Outcome{false, code};
  criticalErrorHandler_->onCriticalError(CriticalError{criticalCode, true, 0});
  return Outcome{true, 0};
}

// A failure the handler ignored ends as if the call had done its work;
// where there is no such thing, as a general failure.
template <typename T>
DosResult<T> MachineFiles::failWith(host::ErrorCode failure, std::optional<T> ifIgnored) {
  const Outcome outcome = meet(failure);
  if (!outcome.ignored) return DosResult<T>::failure(outcome.code);
  if (ifIgnored) return DosResult<T>::success(*ifIgnored);
  return refused<T>(DOS_GENERAL_FAILURE, DOS_GENERAL_FAILURE);
}

// ---------------------------------------------------------------------------
// Handles

MachineFiles::OpenHandle* MachineFiles::find(Handle handle) {
  const auto open = handles_.find(handle);
  return open == handles_.end() ? nullptr : &open->second;
}

std::optional<Handle> MachineFiles::freeHandle() const {
  Handle handle = FIRST_FILE_HANDLE;
  for (auto open = handles_.lower_bound(handle); open != handles_.end() && open->first == handle;
       ++open) {
    if (handle == std::numeric_limits<Handle>::max()) return std::nullopt;
    ++handle;
  }
  return handle;
}

// ---------------------------------------------------------------------------
// Opening

DosResult<Handle> MachineFiles::openDevice(DosDevice device) {
  const auto handle = freeHandle();
  if (!handle) return refused<Handle>(DOS_TOO_MANY_OPEN_FILES, DOS_TOO_MANY_OPEN_FILES);
  const std::uint16_t information =
      device == DosDevice::Console ? CONSOLE_INFORMATION : NULL_INFORMATION;
  handles_[*handle] = DeviceFile{device, information};
  return DosResult<Handle>::success(*handle);
}

// The folder that holds the name's entry must be there, for a device name
// as for any other: NUL behind a folder that is not there, or behind a
// file, is a path not found.
DosResult<Done> MachineFiles::findFolderOf(const host::PathName& name) {
  const auto folder = host_.lookUp(host::PathName{name.drive, name.start, name.folders, {}}, entryRule());
  if (folder.error == host::FILE_NOT_FOUND || folder.error == host::PATH_NOT_FOUND ||
      (folder.ok() && folder.value.kind != host::EntryKind::Folder)) {
    return refused<Done>(DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND);
  }
  if (!folder.ok()) return failWith<Done>(folder.error, std::nullopt);
  return DosResult<Done>::success({});
}

// A file is held against every access when the program's own standard
// input, output or error leads to it and writing is asked for (the stream
// holds it as another program would: rewriting it would write the
// program's output into it, or change the input under the reader), or when
// the open just before found it so. A caller that steps down from writing
// to reading, as the byte mode does, then meets the refusal at the open,
// not at its first write to a file it could only read.
bool MachineFiles::isHeld(const FileIdentity& file, std::uint8_t accessCode) {
  const bool heldBefore = std::exchange(heldFile_, std::nullopt) == file;
  const bool writing = accessCode != ACCESS_READ_ONLY;
  if (!heldBefore && !(writing && streams_.leadsTo(file))) return false;
  // Reading is the lowest step: an open after it starts afresh.
  if (writing) heldFile_ = file;
  return true;
}

// A program running from the file holds it against every access too: the
// host refuses only the writing, but reading it leads nowhere.
void MachineFiles::noteRefusal(const FileIdentity& file, host::ErrorCode failure,
                               std::uint8_t accessCode) {
  if (failure == host::PROGRAM_FILE_BUSY && accessCode != ACCESS_READ_ONLY) heldFile_ = file;
}

// The host finds the name as typed, or as the old system reads it, and
// opens that file and no other, held against other programs as the access
// needs.
DosResult<Handle> MachineFiles::openHostFile(const host::PathName& name, std::uint8_t accessCode) {
  // An entry of nothing but blanks and dots names nothing.
  if (name.entry && name.entry->significant.empty()) {
    const DosResult<Done> folder = findFolderOf(name);
    if (!folder.ok()) return DosResult<Handle>::failure(folder.error);
    return refused<Handle>(DOS_FILE_NOT_FOUND, DOS_FILE_NOT_FOUND);
  }
  const auto entry = host_.lookUp(name, entryRule());
  if (!entry.ok()) return failWith<Handle>(entry.error, std::nullopt);
  return openEntry(entry.value, name.drive, accessCode);
}

DosResult<Handle> MachineFiles::openEntry(const host::Entry& entry, host::Drive drive,
                                          std::uint8_t accessCode) {
  const FileIdentity& file = entry.identity;
  streams_.keepOutOf(file);
  if (isHeld(file, accessCode)) return refused<Handle>(DOS_ACCESS_DENIED, DOS_SHARING_VIOLATION);
  const auto opened = host_.open(entry, HOST_ACCESS_FOR[accessCode]);
  if (!opened.ok()) {
    noteRefusal(file, opened.error, accessCode);
    return failWith<Handle>(opened.error, std::nullopt);
  }
  const auto handle = freeHandle();
  if (!handle) {
    host_.close(opened.value);
    return refused<Handle>(DOS_TOO_MANY_OPEN_FILES, DOS_TOO_MANY_OPEN_FILES);
  }
  handles_[*handle] = HostFile{opened.value, accessCode, drive, 0};
  return DosResult<Handle>::success(*handle);
}

// A device's name on a host whose folders may hold a file of that name
// (Linux): the file there, if there is one, is the one meant. No user of
// the old system could have had it, and skipping it would leave the file
// as it was while the program reports it rewritten. Anything else of the
// name, nothing there included, is the device.
std::optional<host::Entry> MachineFiles::fileNamedLikeADevice(const host::PathName& name) {
  if (host_.reservesDeviceNames()) return std::nullopt;
  const auto entry = host_.lookUp(name, entryRule());
  if (!entry.ok() || entry.value.kind != host::EntryKind::File) return std::nullopt;
  return entry.value;
}

// The run-time read the name; the host is given its parts, never text.
DosResult<Handle> MachineFiles::openFile(const DosName& name, std::uint8_t accessCode) {
  if (accessCode > ACCESS_READ_WRITE) {
    return refused<Handle>(DOS_INVALID_ACCESS_CODE, DOS_INVALID_ACCESS_CODE);
  }
  const host::PathName path = hostPathOf(name);
  if (const auto device = path.entry ? dosDeviceNamed(path.entry->significant) : std::nullopt) {
    if (const auto file = fileNamedLikeADevice(path)) return openEntry(*file, path.drive, accessCode);
    const DosResult<Done> folder = findFolderOf(path);
    if (!folder.ok()) return DosResult<Handle>::failure(folder.error);
    return openDevice(*device);
  }
  return openHostFile(path, accessCode);
}

// The standard streams belong to the host process and stay open.
DosResult<Done> MachineFiles::closeFile(Handle handle) {
  if (StandardHandles::isStandardHandle(handle)) return DosResult<Done>::success({});
  OpenHandle* open = find(handle);
  if (open == nullptr) return refused<Done>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  const auto* file = std::get_if<HostFile>(open);
  const std::optional<host::FileId> hostFile =
      file ? std::optional<host::FileId>(file->file) : std::nullopt;
  handles_.erase(handle);
  if (!hostFile) return DosResult<Done>::success({});
  const auto closed = host_.close(*hostFile);
  if (!closed.ok()) return failWith<Done>(closed.error, Done{});
  return DosResult<Done>::success({});
}

// One that cannot write back what it accepted reports it here, where a
// close would say nothing.
DosResult<Done> MachineFiles::commitFile(Handle handle) {
  if (StandardHandles::isStandardHandle(handle)) return DosResult<Done>::success({});
  OpenHandle* open = find(handle);
  if (open == nullptr) return refused<Done>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  const auto* file = std::get_if<HostFile>(open);
  if (file == nullptr) return DosResult<Done>::success({});
  const auto flushed = host_.flush(file->file);
  if (flushed.ok()) return DosResult<Done>::success({});
  if (host::isDiskFull(flushed.error)) return refused<Done>(DOS_DISK_FULL, DOS_DISK_FULL);
  return failWith<Done>(flushed.error, Done{});
}

std::optional<FileIdentity> MachineFiles::getFileIdentity(Handle handle) {
  OpenHandle* open = find(handle);
  const auto* file = open == nullptr ? nullptr : std::get_if<HostFile>(open);
  if (file == nullptr) return std::nullopt;
  return host_.identity(file->file);
}

// Parsed and looked up as openFile does it, but nothing is opened and no
// failure is met: a name that leads to no file the program could open has
// no identity.
std::optional<FileIdentity> MachineFiles::findFileIdentity(const DosName& name) {
  const host::PathName path = hostPathOf(name);
  if (!path.entry || path.entry->significant.empty()) return std::nullopt;
  if (dosDeviceNamed(path.entry->significant)) {
    const auto file = fileNamedLikeADevice(path);
    return file ? std::optional<FileIdentity>(file->identity) : std::nullopt;
  }
  const auto entry = host_.lookUp(path, entryRule());
  if (!entry.ok() || entry.value.kind != host::EntryKind::File) return std::nullopt;
  return entry.value.identity;
}

// ---------------------------------------------------------------------------
// Transfers

// A read gives fewer bytes than asked only at the end of the file.
DosResult<std::size_t> MachineFiles::readHostFile(HostFile& file, MutableByteView target) {
  if (file.accessCode == ACCESS_WRITE_ONLY) {
    return refused<std::size_t>(DOS_ACCESS_DENIED, DOS_ACCESS_DENIED);
  }
  const auto read = host_.read(file.file, file.place, target);
  file.place += read.value;
  if (!read.ok()) return failWith<std::size_t>(read.error, target.size());
  return read;
}

// A full disk is no error here: the write is short, and the caller says so.
DosResult<std::size_t> MachineFiles::writeHostFile(HostFile& file, ByteView source) {
  if (file.accessCode == ACCESS_READ_ONLY) {
    return refused<std::size_t>(DOS_ACCESS_DENIED, DOS_ACCESS_DENIED);
  }
  const auto written = host_.write(file.file, file.place, source);
  file.place += written.value;
  if (written.ok()) return written;
  if (host::isDiskFull(written.error)) return DosResult<std::size_t>::success(written.value);
  return failWith<std::size_t>(written.error, source.size());
}

// A move to a place from the start of the file is the pointer's alone, and
// so is one from where it is; the host is asked only for a move from the
// end, which needs the file's length, and for a place before the start,
// which it refuses as it refuses it.
DosResult<std::uint64_t> MachineFiles::movePlace(HostFile& file, std::int64_t offset,
                                                 SeekOrigin origin) {
  if (origin == SeekOrigin::Current) {
    // A place past the 64-bit range is no place at all, as it is not for
    // the host.
    if (__builtin_add_overflow(static_cast<std::int64_t>(file.place), offset, &offset)) {
      return failWith<std::uint64_t>(host::INVALID_FUNCTION, std::uint64_t{0});
    }
    origin = SeekOrigin::Start;
  }
  if (origin == SeekOrigin::Start && offset >= 0) {
    file.place = static_cast<std::uint64_t>(offset);
    return DosResult<std::uint64_t>::success(file.place);
  }
  const auto place = host_.seek(file.file, offset, origin);
  if (!place.ok()) return failWith<std::uint64_t>(place.error, std::uint64_t{0});
  file.place = place.value;
  return place;
}

// The console shows what is written to it even when standard output is
// redirected; every other device takes bytes and keeps none.
DosResult<std::size_t> MachineFiles::writeDevice(const DeviceFile& device, ByteView source) {
  if (device.device == DosDevice::Console) streams_.showOnConsole(source);
  return DosResult<std::size_t>::success(source.size());
}

DosResult<std::size_t> MachineFiles::readFile(Handle handle, MutableByteView target) {
  if (StandardHandles::isStandardHandle(handle)) return streams_.read(handle, target);
  OpenHandle* open = find(handle);
  if (open == nullptr) {
    return refused<std::size_t>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  }
  if (auto* file = std::get_if<HostFile>(open)) return readHostFile(*file, target);
  return DosResult<std::size_t>::success(0);  // devices give nothing to read
}

DosResult<std::size_t> MachineFiles::writeFile(Handle handle, ByteView source) {
  if (StandardHandles::isStandardHandle(handle)) return streams_.write(handle, source);
  OpenHandle* open = find(handle);
  if (open == nullptr) {
    return refused<std::size_t>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  }
  if (auto* file = std::get_if<HostFile>(open)) return writeHostFile(*file, source);
  return writeDevice(std::get<DeviceFile>(*open), source);
}

// Devices and the standard streams have no place to move to.
DosResult<std::uint64_t> MachineFiles::moveFilePointer(Handle handle, std::int64_t offset,
                                                       SeekOrigin origin) {
  if (StandardHandles::isStandardHandle(handle)) return DosResult<std::uint64_t>::success(0);
  OpenHandle* open = find(handle);
  if (open == nullptr) {
    return refused<std::uint64_t>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  }
  auto* file = std::get_if<HostFile>(open);
  if (file == nullptr) return DosResult<std::uint64_t>::success(0);
  return movePlace(*file, offset, origin);
}

// ---------------------------------------------------------------------------
// Device information, disks, drives, the handler

DosResult<std::uint16_t> MachineFiles::getDeviceInformation(Handle handle) {
  if (StandardHandles::isStandardHandle(handle)) return streams_.deviceInformation(handle);
  OpenHandle* open = find(handle);
  if (open == nullptr) {
    return refused<std::uint16_t>(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE);
  }
  if (const auto* device = std::get_if<DeviceFile>(open)) {
    return DosResult<std::uint16_t>::success(device->information);
  }
  return DosResult<std::uint16_t>::success(std::get<HostFile>(*open).drive);  // a file, its drive
}

// Only a device's control byte can be set; it stays a character device.
DosResult<Done> MachineFiles::setDeviceInformation(Handle handle, std::uint16_t information) {
  if (StandardHandles::isStandardHandle(handle)) return DosResult<Done>::success({});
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
void MachineFiles::resetDisks() {
  for (const auto& [handle, open] : handles_) {
    if (const auto* file = std::get_if<HostFile>(&open)) host_.flush(file->file);
  }
}

// Drive 0 is the current drive, 1 is A. The old system reports the folder
// in capitals, whatever case the host keeps it in.
std::optional<ByteString> MachineFiles::getCurrentDirectory(std::uint8_t drive) {
  const host::Drive hostDrive =
      drive == 0 ? host_.currentDrive() : static_cast<host::Drive>(drive - 1);
  auto folder = host_.currentFolder(hostDrive);
  if (!folder.ok()) return std::nullopt;
  for (Byte& byte : folder.value) byte = toCapital(byte);
  return std::move(folder.value);
}

CriticalErrorHandler* MachineFiles::exchangeCriticalErrorHandler(CriticalErrorHandler* handler) {
  return std::exchange(criticalErrorHandler_, handler);
}

}  // namespace mgvl::platform::machine
