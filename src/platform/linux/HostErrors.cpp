#include "platform/linux/HostErrors.hpp"

#include <algorithm>
#include <array>

namespace mgvl::platform::linux_host {

namespace {

struct ErrnoRow {
  int errorNumber;
  host::ErrorCode code;
};

// A folder missing on the way is told apart by the path walk, which turns
// ENOENT there into path not found.
constexpr std::array ERRNO_TABLE{
    ErrnoRow{ENOENT, host::FILE_NOT_FOUND},
    ErrnoRow{ENOTDIR, host::PATH_NOT_FOUND},
    ErrnoRow{ELOOP, host::PATH_NOT_FOUND},
    ErrnoRow{ENAMETOOLONG, host::PATH_NOT_FOUND},
    ErrnoRow{EACCES, host::ACCESS_DENIED},
    ErrnoRow{EPERM, host::ACCESS_DENIED},
    ErrnoRow{EISDIR, host::ACCESS_DENIED},
    // A socket, or a device node without its device: not a file to open.
    ErrnoRow{ENXIO, host::ACCESS_DENIED},
    // Another program has the file: a lock held, a program running from it.
    ErrnoRow{EWOULDBLOCK, host::SHARING_VIOLATION},
    ErrnoRow{ETXTBSY, host::PROGRAM_FILE_BUSY},
    ErrnoRow{EBUSY, host::SHARING_VIOLATION},
    ErrnoRow{EMFILE, host::TOO_MANY_OPEN_FILES},
    ErrnoRow{ENFILE, host::TOO_MANY_OPEN_FILES},
    ErrnoRow{EBADF, host::INVALID_HANDLE},
    ErrnoRow{ENOMEM, host::NOT_ENOUGH_MEMORY},
    ErrnoRow{EINVAL, host::INVALID_FUNCTION},
    // The disk, or the user's quota, is full.
    ErrnoRow{ENOSPC, host::DISK_FULL},
    ErrnoRow{EDQUOT, host::DISK_FULL},
    ErrnoRow{EFBIG, host::DISK_FULL},
    // A file system mounted read-only is a write-protected disk.
    ErrnoRow{EROFS, host::criticalErrorCode(CRITICAL_WRITE_PROTECTED)},
    ErrnoRow{EIO, host::criticalErrorCode(CRITICAL_GENERAL_FAILURE)},
    ErrnoRow{ENOMEDIUM, host::criticalErrorCode(CRITICAL_NOT_READY)},
    ErrnoRow{EMEDIUMTYPE, host::criticalErrorCode(CRITICAL_UNKNOWN_MEDIA)},
};

}  // namespace

// Any other failure is a general failure of the disk.
host::ErrorCode errorCodeFor(int errorNumber) {
  const auto row = std::ranges::find(ERRNO_TABLE, errorNumber, &ErrnoRow::errorNumber);
  return row == ERRNO_TABLE.end() ? host::GENERAL_FAILURE : row->code;
}

}  // namespace mgvl::platform::linux_host
