// Drives, names and files on Windows.

#include <algorithm>
#include <array>

#include "platform/windows/WindowsHost.hpp"
#include "platform/windows/WindowsPaths.hpp"
#include "platform/windows/WindowsText.hpp"

namespace mgvl::platform::windows_host {

namespace {

using host::Result;

struct ErrorRow {
  DWORD windowsError;
  host::ErrorCode code;
};

constexpr DWORD DISK_QUOTA_EXCEEDED = 1295;

// Windows' codes up to 88 are the old system's and pass as they are.
constexpr DWORD LAST_OLD_SYSTEM_CODE = 88;
constexpr std::array LATER_ERRORS{
    ErrorRow{ERROR_DISK_FULL, host::DISK_FULL},
    ErrorRow{ERROR_INVALID_NAME, host::FILE_NOT_FOUND},
    ErrorRow{ERROR_BAD_PATHNAME, host::PATH_NOT_FOUND},
    ErrorRow{ERROR_FILENAME_EXCED_RANGE, host::PATH_NOT_FOUND},
    ErrorRow{ERROR_DIRECTORY, host::PATH_NOT_FOUND},
    ErrorRow{ERROR_CANT_RESOLVE_FILENAME, host::PATH_NOT_FOUND},
    ErrorRow{DISK_QUOTA_EXCEEDED, host::DISK_FULL},
    ErrorRow{ERROR_NO_MEDIA_IN_DRIVE, host::NOT_READY},
    ErrorRow{ERROR_DEVICE_NOT_CONNECTED, host::NOT_READY},
    ErrorRow{ERROR_IO_DEVICE, host::GENERAL_FAILURE},
    ErrorRow{ERROR_NOT_ENOUGH_QUOTA, host::NOT_ENOUGH_MEMORY},
};

HANDLE handleOf(host::FileId file) { return reinterpret_cast<HANDLE>(file); }

template <typename T>
Result<T> lastFailure() {
  return Result<T>::failure(errorCodeFor(::GetLastError()));
}

bool driveExists(host::Drive drive) { return drive < 26 && (::GetLogicalDrives() >> drive & 1) != 0; }

host::EntryKind kindOf(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& information) {
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return host::EntryKind::Folder;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      ::GetFileType(handle) != FILE_TYPE_DISK) {
    return host::EntryKind::Other;
  }
  return host::EntryKind::File;
}

// Asking what an entry is opens it for no access at all, sharing
// everything, so that it disturbs no other program.
HANDLE openToAsk(const std::wstring& path) {
  return ::CreateFileW(longPathOf(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

constexpr DWORD desiredAccessFor(host::Access access) {
  switch (access) {
    case host::Access::Read:
      return GENERIC_READ;
    case host::Access::Write:
      return GENERIC_WRITE;
    case host::Access::ReadWrite:
      break;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

// A file being written is held alone; one being read is shared with other
// readers only, as two programs rewriting one file would corrupt it.
constexpr DWORD shareModeFor(host::Access access) {
  return access == host::Access::Read ? FILE_SHARE_READ : 0;
}

// Windows moves at most a DWORD's worth of bytes in one call: a transfer
// goes in pieces until every byte has moved, a piece moves nothing (the
// end of a file), or a piece fails. The end of the file only ends the
// transfer; a failure is reported with the count moved before it.
template <typename Piece>
Result<std::size_t> transferInPieces(std::size_t size, Piece piece) {
  constexpr std::size_t LARGEST_PIECE = std::size_t{1} << 30;
  std::size_t done = 0;
  while (done < size) {
    const auto wanted = static_cast<DWORD>(std::min(size - done, LARGEST_PIECE));
    DWORD count = 0;
    if (!piece(done, wanted, count)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return Result<std::size_t>{done, errorCodeFor(error)};
    }
    if (count == 0) break;
    done += count;
  }
  return Result<std::size_t>::success(done);
}

// The place of a transfer on a handle opened for synchronous use: the
// transfer goes there and is done when the call returns. (At the end of
// the file such a read fails with ERROR_HANDLE_EOF, which ends the pieces
// above as a plain read of nothing would.)
OVERLAPPED placeOf(std::uint64_t place) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(place);
  at.OffsetHigh = static_cast<DWORD>(place >> 32);
  return at;
}

}  // namespace

host::FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return host::FileIdentity{
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

host::ErrorCode errorCodeFor(DWORD windowsError) {
  if (windowsError != 0 && windowsError <= LAST_OLD_SYSTEM_CODE) {
    return static_cast<host::ErrorCode>(windowsError);
  }
  const auto row = std::ranges::find(LATER_ERRORS, windowsError, &ErrorRow::windowsError);
  return row == LATER_ERRORS.end() ? host::GENERAL_FAILURE : row->code;
}

// ---------------------------------------------------------------------------
// Drives and names

// A current folder without a drive letter (a network folder) has the
// stand-in drive, on which a name that begins in the current folder is
// then found nowhere.
host::Drive WindowsHost::currentDrive() { return driveOfCurrentFolder().value_or(STAND_IN_DRIVE); }

host::Result<ByteString> WindowsHost::currentFolder(host::Drive drive) {
  if (!driveExists(drive)) return Result<ByteString>::failure(host::INVALID_DRIVE);
  const auto current = currentPathOf(drive);
  if (!current || current->size() < 3) return Result<ByteString>::failure(host::INVALID_DRIVE);
  std::wstring_view folder(*current);
  folder.remove_prefix(3);
  if (!folder.empty() && folder.back() == L'\\') folder.remove_suffix(1);
  return Result<ByteString>::success(codePage437Of(folder));
}

host::Result<host::Entry> WindowsHost::lookUp(const host::PathName& name,
                                              const host::EntryRule& rule) {
  if (!driveExists(name.drive)) return Result<host::Entry>::failure(host::INVALID_DRIVE);
  const auto hostPath = hostPathOf(name, rule);
  if (!hostPath.ok()) return Result<host::Entry>::failure(hostPath.error);
  const std::wstring& path = hostPath.value;
  const HANDLE handle = openToAsk(path);
  if (handle == INVALID_HANDLE_VALUE) return lastFailure<host::Entry>();
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
  const host::EntryKind kind = known ? kindOf(handle, information) : host::EntryKind::Other;
  ::CloseHandle(handle);
  if (!known) return lastFailure<host::Entry>();
  return Result<host::Entry>::success(host::Entry{bytesOfWide(path), kind, identityOf(information)});
}

// ---------------------------------------------------------------------------
// Files

host::Result<host::FileId> WindowsHost::open(const host::Entry& entry, host::Access access) {
  if (entry.kind != host::EntryKind::File) return Result<host::FileId>::failure(host::ACCESS_DENIED);
  const std::wstring path = longPathOf(wideOfBytes(entry.hostPath));
  const HANDLE handle = ::CreateFileW(path.c_str(), desiredAccessFor(access), shareModeFor(access),
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // The entry that was found is gone.
    if (error == ERROR_PATH_NOT_FOUND) return Result<host::FileId>::failure(host::FILE_NOT_FOUND);
    return Result<host::FileId>::failure(errorCodeFor(error));
  }
  const auto file = reinterpret_cast<host::FileId>(handle);
  BY_HANDLE_FILE_INFORMATION information{};
  // A read-only file refuses writing also to a user whom the file system
  // underneath would let through.
  const bool writing = access != host::Access::Read;
  if (::GetFileInformationByHandle(handle, &information) == 0 ||
      kindOf(handle, information) != host::EntryKind::File ||
      (writing && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)) {
    ::CloseHandle(handle);
    return Result<host::FileId>::failure(host::ACCESS_DENIED);
  }
  // Another file under the name that was found is not the file meant.
  if (identityOf(information) != entry.identity) {
    ::CloseHandle(handle);
    return Result<host::FileId>::failure(host::FILE_NOT_FOUND);
  }
  return Result<host::FileId>::success(file);
}

host::Result<std::size_t> WindowsHost::read(host::FileId file, std::uint64_t place,
                                            MutableByteView target) {
  return transferInPieces(target.size(), [&](std::size_t done, DWORD wanted, DWORD& count) {
    OVERLAPPED at = placeOf(place + done);
    return ::ReadFile(handleOf(file), target.data() + done, wanted, &count, &at) != 0;
  });
}

host::Result<std::size_t> WindowsHost::write(host::FileId file, std::uint64_t place,
                                             ByteView source) {
  return transferInPieces(source.size(), [&](std::size_t done, DWORD wanted, DWORD& count) {
    OVERLAPPED at = placeOf(place + done);
    return ::WriteFile(handleOf(file), source.data() + done, wanted, &count, &at) != 0;
  });
}

host::Result<std::uint64_t> WindowsHost::seek(host::FileId file, std::int64_t offset,
                                              host::SeekOrigin origin) {
  static constexpr DWORD METHODS[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER place{};
  if (::SetFilePointerEx(handleOf(file), distance, &place,
                         METHODS[static_cast<std::size_t>(origin)]) == 0) {
    return lastFailure<std::uint64_t>();
  }
  return Result<std::uint64_t>::success(static_cast<std::uint64_t>(place.QuadPart));
}

host::Result<host::Done> WindowsHost::flush(host::FileId file) {
  if (::FlushFileBuffers(handleOf(file)) == 0) return lastFailure<host::Done>();
  return Result<host::Done>::success({});
}

host::FileIdentity WindowsHost::identity(host::FileId file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(handleOf(file), &information) == 0) return {};
  return identityOf(information);
}

host::Result<host::Done> WindowsHost::close(host::FileId file) {
  if (::CloseHandle(handleOf(file)) == 0) return lastFailure<host::Done>();
  return Result<host::Done>::success({});
}

}  // namespace mgvl::platform::windows_host
