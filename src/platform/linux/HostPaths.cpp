#include "platform/linux/HostPaths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace mgvl::platform::linux_host {

namespace {

constexpr Byte BACKSLASH = '\\';
constexpr Byte SLASH = '/';
constexpr Byte DOT = '.';

ByteView viewOf(const char* text) {
  return ByteView(reinterpret_cast<const Byte*>(text), std::strlen(text));
}

// A NUL-terminated copy of a name, for the host's calls.
struct HostName {
  explicit HostName(ByteView name) : bytes(name.begin(), name.end()) { bytes.push_back(0); }
  const char* get() const { return reinterpret_cast<const char*>(bytes.data()); }
  ByteString bytes;
};

std::optional<ByteString> hostWorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      const ByteView directory = viewOf(buffer.data());
      return ByteString(directory.begin(), directory.end());
    }
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

using Folder = std::variant<HostDescriptor, host::ErrorCode>;

// Folders are held only to look up and open what is in them.
Folder openFolder(int in, ByteView name) {
  const HostName hostName(name);
  const int descriptor = retryOnInterrupt(
      [&] { return ::openat(in, hostName.get(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (descriptor >= 0) return HostDescriptor(descriptor);
  if (errno == ENOENT) return host::PATH_NOT_FOUND;
  return errorCodeFor(errno);
}

// The one entry that differs from the wanted name only in case; nothing
// when there is none, or more than one.
std::optional<ByteString> onlyTwinOf(const HostDescriptor& folder, ByteView wanted) {
  const int listing = retryOnInterrupt(
      [&] { return ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (listing < 0) return std::nullopt;
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(listing), &::closedir);
  if (!directory) {
    ::close(listing);
    return std::nullopt;
  }
  std::optional<ByteString> twin;
  while (const dirent* entry = ::readdir(directory.get())) {
    const ByteView name = viewOf(entry->d_name);
    if (!sameIgnoringCase(name, wanted)) continue;
    if (twin) return std::nullopt;
    twin = ByteString(name.begin(), name.end());
  }
  return twin;
}

struct EntryLookup {
  std::optional<ByteString> found;
  std::optional<host::ErrorCode> failure;
};

// Whether the folder holds an entry of exactly this name, or the failure
// that kept the folder from telling.
std::variant<bool, host::ErrorCode> holdsExactly(const HostDescriptor& folder, ByteView name) {
  const HostName hostName(name);
  struct stat status {};
  if (retryOnInterrupt([&] {
        return ::fstatat(folder.get(), hostName.get(), &status, AT_SYMLINK_NOFOLLOW);
      }) == 0) {
    return true;
  }
  if (errno == ENOENT) return false;
  return errorCodeFor(errno);
}

// The entry named exactly as typed first (a name that ends in dots or
// blanks is such a name on the host); then the entry of its significant
// bytes; only when there is neither, the one twin of those.
EntryLookup lookUp(const HostDescriptor& folder, const host::NamePart& part) {
  for (const ByteString* name : {&part.typed, &part.significant}) {
    if (name->empty()) continue;
    const auto held = holdsExactly(folder, *name);
    if (const auto* failure = std::get_if<host::ErrorCode>(&held)) return EntryLookup{{}, *failure};
    if (std::get<bool>(held)) return EntryLookup{*name, std::nullopt};
  }
  if (part.significant.empty()) return {};
  return EntryLookup{onlyTwinOf(folder, part.significant), std::nullopt};
}

// The next folder on the way, its name appended to the host path of the one
// reached. `..` is taken from the folder reached, as the kernel takes it.
Folder enterFolder(const HostDescriptor& folder, const host::NamePart& part, ByteString& hostPath) {
  ByteString name = part.typed;
  if (!part.isParent()) {
    const EntryLookup lookup = lookUp(folder, part);
    if (lookup.failure) return *lookup.failure;
    if (!lookup.found) return host::PATH_NOT_FOUND;
    name = *lookup.found;
  }
  if (hostPath.back() != SLASH) hostPath.push_back(SLASH);
  append(hostPath, name);
  return openFolder(folder.get(), name);
}

// A name from the root starts at the host's root; any other in the
// working directory itself, as the process holds it, whatever its path.
struct Start {
  Folder folder;
  ByteString hostPath;  // of the folder
};

Start startOf(host::NameStart start) {
  if (start == host::NameStart::Root) {
    return Start{openFolder(AT_FDCWD, viewOf("/")), ByteString{SLASH}};
  }
  return Start{openFolder(AT_FDCWD, viewOf(".")), ByteString{DOT}};
}

}  // namespace

HostDescriptor& HostDescriptor::operator=(HostDescriptor&& other) noexcept {
  if (this != &other) {
    if (valid()) ::close(descriptor_);
    descriptor_ = other.release();
  }
  return *this;
}

HostDescriptor::~HostDescriptor() {
  if (valid()) ::close(descriptor_);
}

std::optional<ByteString> currentFolderOnHost() {
  const auto directory = hostWorkingDirectory();
  if (!directory || directory->empty() || directory->front() != SLASH) return std::nullopt;
  ByteString reported;
  for (Byte byte : ByteView(*directory).subspan(1)) {
    reported.push_back(byte == SLASH ? BACKSLASH : byte);
  }
  return reported;
}

std::variant<HostPlace, host::ErrorCode> locateOnHost(const host::PathName& name) {
  if (name.drive != host::DRIVE_C) return host::INVALID_DRIVE;
  Start start = startOf(name.start);
  if (auto* failure = std::get_if<host::ErrorCode>(&start.folder)) return *failure;
  HostDescriptor folder = std::get<HostDescriptor>(std::move(start.folder));
  for (const host::NamePart& part : name.folders) {
    Folder next = enterFolder(folder, part, start.hostPath);
    if (auto* failure = std::get_if<host::ErrorCode>(&next)) return *failure;
    folder = std::get<HostDescriptor>(std::move(next));
  }
  return HostPlace{std::move(folder), std::move(start.hostPath)};
}

std::variant<ByteString, host::ErrorCode> findEntry(const HostPlace& place,
                                                    const host::NamePart& entry) {
  const EntryLookup lookup = lookUp(place.folder, entry);
  if (lookup.failure) return *lookup.failure;
  if (!lookup.found) return host::FILE_NOT_FOUND;
  return *lookup.found;
}

}  // namespace mgvl::platform::linux_host
