#include "platform/linux/HostErrors.hpp"

#include <algorithm>
#include <array>

namespace mgvl::platform::linux_host {

namespace {

struct ErrnoRow {
  int errorNumber;
  HostFailure failure;
};

// A folder missing on the way is told apart by the path walk, which turns
// ENOENT there into path not found.
constexpr std::array ERRNO_TABLE{
    ErrnoRow{ENOENT, dosError(DOS_FILE_NOT_FOUND, DOS_FILE_NOT_FOUND)},
    ErrnoRow{ENOTDIR, dosError(DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND)},
    ErrnoRow{ELOOP, dosError(DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND)},
    ErrnoRow{ENAMETOOLONG, dosError(DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND)},
    ErrnoRow{EACCES, dosError(DOS_ACCESS_DENIED, DOS_ACCESS_DENIED)},
    ErrnoRow{EPERM, dosError(DOS_ACCESS_DENIED, DOS_ACCESS_DENIED)},
    ErrnoRow{EISDIR, dosError(DOS_ACCESS_DENIED, DOS_ACCESS_DENIED)},
    // A socket, or a device node without its device: not a file to open.
    ErrnoRow{ENXIO, dosError(DOS_ACCESS_DENIED, DOS_ACCESS_DENIED)},
    // Another program has the file: a lock held, a program running from it.
    ErrnoRow{EWOULDBLOCK, dosError(DOS_ACCESS_DENIED, DOS_SHARING_VIOLATION)},
    ErrnoRow{ETXTBSY, dosError(DOS_ACCESS_DENIED, DOS_SHARING_VIOLATION)},
    ErrnoRow{EBUSY, dosError(DOS_ACCESS_DENIED, DOS_SHARING_VIOLATION)},
    ErrnoRow{EMFILE, dosError(DOS_TOO_MANY_OPEN_FILES, DOS_TOO_MANY_OPEN_FILES)},
    ErrnoRow{ENFILE, dosError(DOS_TOO_MANY_OPEN_FILES, DOS_TOO_MANY_OPEN_FILES)},
    ErrnoRow{EBADF, dosError(DOS_INVALID_HANDLE, DOS_INVALID_HANDLE)},
    ErrnoRow{ENOMEM, dosError(DOS_NOT_ENOUGH_MEMORY, DOS_NOT_ENOUGH_MEMORY)},
    ErrnoRow{EINVAL, dosError(DOS_INVALID_FUNCTION, DOS_INVALID_FUNCTION)},
    ErrnoRow{ENOSPC, NO_ROOM},
    ErrnoRow{EDQUOT, NO_ROOM},
    ErrnoRow{EFBIG, NO_ROOM},
    // A file system mounted read-only is a write-protected disk.
    ErrnoRow{EROFS, criticalError(CRITICAL_WRITE_PROTECTED)},
    ErrnoRow{EIO, criticalError(CRITICAL_GENERAL_FAILURE)},
    ErrnoRow{ENOMEDIUM, criticalError(CRITICAL_NOT_READY)},
    ErrnoRow{EMEDIUMTYPE, criticalError(CRITICAL_UNKNOWN_MEDIA)},
};

}  // namespace

HostFailure hostFailureFor(int errorNumber) {
  const auto row = std::ranges::find(ERRNO_TABLE, errorNumber, &ErrnoRow::errorNumber);
  return row == ERRNO_TABLE.end() ? dosError(DOS_GENERAL_FAILURE, DOS_GENERAL_FAILURE)
                                  : row->failure;
}

}  // namespace mgvl::platform::linux_host
