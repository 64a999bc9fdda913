#include "platform/linux/LinuxHostFiles.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/linux/FileIdentities.hpp"
#include "platform/linux/HostErrors.hpp"
#include "platform/linux/KernelFileSystems.hpp"

namespace mgvl::platform::linux_host {

static_assert(sizeof(off_t) == 8, "file positions on the host are 64-bit");

namespace {

using host::Result;

constexpr std::array<int, 3> OPEN_FLAGS_FOR_ACCESS{O_RDONLY, O_WRONLY, O_RDWR};

// No open may hang on a named pipe or take over a terminal; what is opened
// must be a plain file anyway.
constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

constexpr Byte SLASH = '/';

template <typename T>
Result<T> lastFailure() {
  return Result<T>::failure(errorCodeFor(errno));
}

// A NUL-terminated copy of a name, for the host's calls.
struct HostName {
  explicit HostName(ByteView name) : bytes(name.begin(), name.end()) { bytes.push_back(0); }
  const char* get() const { return reinterpret_cast<const char*>(bytes.data()); }
  ByteString bytes;
};

int descriptorOf(host::FileId file) { return static_cast<int>(file); }

host::EntryKind kindOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return host::EntryKind::File;
  if (S_ISDIR(status.st_mode)) return host::EntryKind::Folder;
  return host::EntryKind::Other;
}

int whenceOf(host::SeekOrigin origin) {
  switch (origin) {
    case host::SeekOrigin::Start:
      return SEEK_SET;
    case host::SeekOrigin::Current:
      return SEEK_CUR;
    case host::SeekOrigin::End:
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

// The open was non-blocking only so as not to hang; transfers block.
void makeBlocking(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

bool LinuxHostFiles::isWriteProtected(int descriptor) const {
  const auto file = writeProtected_.find(descriptor);
  return file != writeProtected_.end() && file->second;
}

LinuxHostFiles::~LinuxHostFiles() {
  for (const auto& [descriptor, writeProtected] : writeProtected_) ::close(descriptor);
}

// ---------------------------------------------------------------------------
// Drives and names

Result<ByteString> LinuxHostFiles::currentFolder(host::Drive drive) {
  if (drive != host::DRIVE_C) return Result<ByteString>::failure(host::INVALID_DRIVE);
  auto folder = currentFolderOnHost();
  if (!folder) return Result<ByteString>::failure(host::PATH_NOT_FOUND);
  return Result<ByteString>::success(std::move(*folder));
}

// The entry's kind and identity are those of what its name leads to, past
// symbolic links, as an open would reach it. A name without an entry is
// the folder reached itself.
Result<host::Entry> LinuxHostFiles::lookUp(const host::PathName& pathName,
                                           const host::EntryRule& rule) {
  const auto located = locateOnHost(pathName, rule);
  if (const auto* failure = std::get_if<host::ErrorCode>(&located)) {
    return Result<host::Entry>::failure(*failure);
  }
  const HostPlace& place = std::get<HostPlace>(located);
  ByteString name{'.'};
  if (pathName.entry) {
    auto found = findEntry(place, *pathName.entry, rule);
    if (const auto* failure = std::get_if<host::ErrorCode>(&found)) {
      return Result<host::Entry>::failure(*failure);
    }
    name = std::get<ByteString>(std::move(found));
  }
  host::Entry entry{place.folderPath, host::EntryKind::Other, {}};
  if (entry.hostPath.back() != SLASH) entry.hostPath.push_back(SLASH);
  append(entry.hostPath, name);
  const HostName hostName(name);
  struct stat status {};
  if (retryOnInterrupt([&] { return ::fstatat(place.folder.get(), hostName.get(), &status, 0); }) ==
      0) {
    entry.kind = kindOf(status);
    entry.identity = identityOf(status);
  } else if (errno == ENOENT) {
    // A symbolic link that leads nowhere names no file.
    return Result<host::Entry>::failure(host::FILE_NOT_FOUND);
  }
  return Result<host::Entry>::success(std::move(entry));
}

// ---------------------------------------------------------------------------
// Files

// Two programs rewriting one file at once would leave it corrupted: an
// open for writing holds the file alone, one for reading shares it with
// other readers. The locks go with the descriptor and end with its close.
Result<host::FileId> LinuxHostFiles::open(const host::Entry& entry, host::Access access) {
  // Only a plain file is opened: opening a named pipe or a device can do
  // something by itself (it lets a pipe's writer go on, wakes a serial
  // line), so anything else is refused before it is touched.
  if (entry.kind != host::EntryKind::File) {
    return Result<host::FileId>::failure(host::ACCESS_DENIED);
  }
  const HostName name(entry.hostPath);
  // A kernel's file is refused before it is opened at all, for reading too:
  // it may be writable, and a write would change the running system.
  if (isOnKernelFileSystem(name.get())) return Result<host::FileId>::failure(host::ACCESS_DENIED);
  const auto openWith = [&](int flags) {
    return retryOnInterrupt([&] { return ::open(name.get(), flags | OPEN_FLAGS); });
  };
  const bool writing = access != host::Access::Read;
  bool writeProtected = false;
  int descriptor = openWith(OPEN_FLAGS_FOR_ACCESS[static_cast<std::size_t>(access)]);
  // A file system mounted read-only is a write-protected disk: the file
  // opens, and its first write meets the protection.
  if (descriptor < 0 && errno == EROFS && writing) {
    descriptor = openWith(O_RDONLY);
    writeProtected = true;
  }
  if (descriptor < 0) return lastFailure<host::FileId>();
  HostDescriptor opened(descriptor);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return Result<host::FileId>::failure(host::ACCESS_DENIED);
  }
  // Another file under the name that was found is not the file meant.
  if (identityOf(status) != entry.identity) {
    return Result<host::FileId>::failure(host::FILE_NOT_FOUND);
  }
  makeBlocking(descriptor);
  if (heldByAnother(descriptor, writing)) {
    return Result<host::FileId>::failure(host::SHARING_VIOLATION);
  }
  writeProtected_[descriptor] = writeProtected;
  return Result<host::FileId>::success(static_cast<host::FileId>(opened.release()));
}

// Fewer bytes than asked only at the end of the file.
Result<std::size_t> LinuxHostFiles::read(host::FileId file, std::uint64_t place,
                                         MutableByteView target) {
  std::size_t done = 0;
  while (done < target.size()) {
    const ssize_t count = retryOnInterrupt([&] {
      return ::pread(descriptorOf(file), target.data() + done, target.size() - done,
                     static_cast<off_t>(place + done));
    });
    if (count < 0) return lastFailure<std::size_t>();
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return Result<std::size_t>::success(done);
}

// A failure part way (a full disk) is reported with the count written
// before it.
Result<std::size_t> LinuxHostFiles::write(host::FileId file, std::uint64_t place,
                                          ByteView source) {
  if (isWriteProtected(descriptorOf(file))) {
    return Result<std::size_t>::failure(host::WRITE_PROTECTED);
  }
  std::size_t done = 0;
  while (done < source.size()) {
    const ssize_t count = retryOnInterrupt([&] {
      return ::pwrite(descriptorOf(file), source.data() + done, source.size() - done,
                      static_cast<off_t>(place + done));
    });
    if (count < 0) return Result<std::size_t>{done, errorCodeFor(errno)};
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return Result<std::size_t>::success(done);
}

Result<std::uint64_t> LinuxHostFiles::seek(host::FileId file, std::int64_t offset,
                                           host::SeekOrigin origin) {
  const off_t place = ::lseek(descriptorOf(file), offset, whenceOf(origin));
  if (place < 0) return lastFailure<std::uint64_t>();
  return Result<std::uint64_t>::success(static_cast<std::uint64_t>(place));
}

// A file system that has nothing to flush for the file (one that keeps no
// data of its own, or a read-only one) takes the flush as done.
Result<host::Done> LinuxHostFiles::flush(host::FileId file) {
  if (isWriteProtected(descriptorOf(file))) return Result<host::Done>::success({});
  if (retryOnInterrupt([&] { return ::fdatasync(descriptorOf(file)); }) == 0 || errno == EINVAL) {
    return Result<host::Done>::success({});
  }
  return lastFailure<host::Done>();
}

host::FileIdentity LinuxHostFiles::identity(host::FileId file) {
  struct stat status {};
  if (::fstat(descriptorOf(file), &status) != 0) return {};
  return identityOf(status);
}

// The descriptor is gone even when close reports an interruption.
Result<host::Done> LinuxHostFiles::close(host::FileId file) {
  writeProtected_.erase(descriptorOf(file));
  if (::close(descriptorOf(file)) != 0 && errno != EINTR) return lastFailure<host::Done>();
  return Result<host::Done>::success({});
}

}  // namespace mgvl::platform::linux_host
