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
constexpr Byte COLON = ':';
constexpr Byte DOT = '.';

bool isSeparator(Byte byte) { return byte == BACKSLASH || byte == SLASH; }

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

// The entry named exactly so first; only when there is none, its one twin.
EntryLookup lookUp(const HostDescriptor& folder, ByteView part) {
  const ByteString wanted(part.begin(), part.end());
  if (wanted.empty()) return {};
  const HostName hostName(wanted);
  struct stat status {};
  if (retryOnInterrupt([&] {
        return ::fstatat(folder.get(), hostName.get(), &status, AT_SYMLINK_NOFOLLOW);
      }) == 0) {
    return EntryLookup{wanted, std::nullopt};
  }
  if (errno != ENOENT) return EntryLookup{std::nullopt, errorCodeFor(errno)};
  return EntryLookup{onlyTwinOf(folder, wanted), std::nullopt};
}

// The prepared names hold the current folder as the old system reports it,
// in capitals.
std::optional<ByteString> currentFolderInCapitals() {
  auto folder = currentFolderOnHost();
  if (folder) {
    for (Byte& byte : *folder) byte = toCapital(byte);
  }
  return folder;
}

// The folder below, its name appended to the host path of the one above.
Folder enterFolder(const HostDescriptor& folder, ByteView part, ByteString& hostPath) {
  if (part.empty()) return host::PATH_NOT_FOUND;
  const EntryLookup lookup = lookUp(folder, part);
  if (lookup.failure) return *lookup.failure;
  if (!lookup.found) return host::PATH_NOT_FOUND;
  if (hostPath.back() != SLASH) hostPath.push_back(SLASH);
  append(hostPath, *lookup.found);
  return openFolder(folder.get(), *lookup.found);
}

struct Start {
  Folder folder;
  ByteString hostPath;  // of the folder
  ByteView path;        // the rest of the name, from the first part below the folder
};

// How many folders of the current directory, from the root, the path
// (after "C:\") begins with, each followed by its backslash, and the rest.
struct SharedFolders {
  std::size_t count = 0;
  std::size_t depth = 0;  // of the current directory
  ByteView rest;
};

SharedFolders sharedFolders(ByteView path, ByteView directory) {
  SharedFolders shared{0, 0, path};
  if (directory.empty()) return shared;
  shared.depth = static_cast<std::size_t>(std::ranges::count(directory, BACKSLASH)) + 1;
  bool sharing = true;
  while (!directory.empty()) {
    const auto end = std::ranges::find(directory, BACKSLASH);
    const ByteView folder(directory.begin(), end);
    directory = end == directory.end() ? ByteView{} : ByteView(end + 1, directory.end());
    sharing = sharing && shared.rest.size() > folder.size() &&
              std::ranges::equal(shared.rest.first(folder.size()), folder) &&
              shared.rest[folder.size()] == BACKSLASH;
    if (!sharing) break;
    shared.rest = shared.rest.subspan(folder.size() + 1);
    ++shared.count;
  }
  return shared;
}

// The folder that many levels above the working directory.
ByteString folderAbove(std::size_t levels) {
  if (levels == 0) return ByteString{DOT};
  ByteString path = bytesOf("..");
  for (std::size_t level = 1; level < levels; ++level) append(path, bytesOf("/.."));
  return path;
}

// A name that begins with folders of the current directory as it is
// reported (all of them, or some when `..` climbed out) starts at the
// working directory's own folder of that depth: those folders' names may
// have small letters, or twins that differ only in case, which a search
// from the root could confuse.
Start startOf(ByteView fullName) {
  const ByteView path = fullName.subspan(2);
  const bool fromRoot = !path.empty() && path.front() == BACKSLASH;
  const auto directory = currentFolderInCapitals();
  if (fromRoot && directory) {
    const SharedFolders shared = sharedFolders(path.subspan(1), *directory);
    if (shared.count > 0 || shared.depth == 0) {
      ByteString above = folderAbove(shared.depth - shared.count);
      Folder folder = openFolder(AT_FDCWD, above);
      return Start{std::move(folder), std::move(above), shared.rest};
    }
  }
  if (!path.empty() && isSeparator(path.front())) {
    return Start{openFolder(AT_FDCWD, viewOf("/")), ByteString{SLASH}, path.subspan(1)};
  }
  return Start{openFolder(AT_FDCWD, viewOf(".")), ByteString{DOT}, path};
}

bool isOnHostDrive(ByteView fullName) {
  return fullName.size() >= 2 && toCapital(fullName[0]) == 'A' + HOST_DRIVE &&
         fullName[1] == COLON;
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

std::variant<HostPlace, host::ErrorCode> locateOnHost(ByteView fullName) {
  if (!isOnHostDrive(fullName)) return host::INVALID_DRIVE;
  Start start = startOf(fullName);
  if (auto* failure = std::get_if<host::ErrorCode>(&start.folder)) return *failure;
  HostDescriptor folder = std::get<HostDescriptor>(std::move(start.folder));
  ByteView path = start.path;
  for (auto separator = std::ranges::find_if(path, isSeparator); separator != path.end();
       separator = std::ranges::find_if(path, isSeparator)) {
    Folder next = enterFolder(folder, ByteView(path.begin(), separator), start.hostPath);
    if (auto* failure = std::get_if<host::ErrorCode>(&next)) return *failure;
    folder = std::get<HostDescriptor>(std::move(next));
    path = ByteView(separator + 1, path.end());
  }
  return HostPlace{std::move(folder), std::move(start.hostPath),
                   ByteString(path.begin(), path.end())};
}

// A name that ends in a separator names the folder itself.
std::variant<ByteString, host::ErrorCode> findEntry(const HostPlace& place) {
  if (place.lastPart.empty()) return ByteString{DOT};
  const EntryLookup lookup = lookUp(place.folder, place.lastPart);
  if (lookup.failure) return *lookup.failure;
  if (!lookup.found) return host::FILE_NOT_FOUND;
  return *lookup.found;
}

}  // namespace mgvl::platform::linux_host
