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

// Whether the folder holds an entry of exactly this name, or the failure
// that kept the folder from telling.
host::Result<bool> holdsExactly(const HostDescriptor& folder, ByteView name) {
  const HostName hostName(name);
  struct stat status {};
  if (retryOnInterrupt([&] {
        return ::fstatat(folder.get(), hostName.get(), &status, AT_SYMLINK_NOFOLLOW);
      }) == 0) {
    return host::Result<bool>::success(true);
  }
  if (errno == ENOENT) return host::Result<bool>::success(false);
  return host::Result<bool>::failure(errorCodeFor(errno));
}

// A folder's primitives for the entry rule. Linux names are bytes: an
// entry is exactly a name or not, and the case rule is the old system's,
// a to z only. The kernel's own lookup is exact, so where the folder
// cannot be listed it finds what holdsExactly found.
class LinuxFolderEntries final : public host::FolderEntries {
 public:
  explicit LinuxFolderEntries(const HostDescriptor& folder) : folder_(folder) {}

  host::Result<bool> holdsExactly(ByteView name) override {
    return linux_host::holdsExactly(folder_, name);
  }

  // Any failure to read the folder is one that lets no twin be told apart.
  host::Result<std::size_t> list() override {
    const int listing = retryOnInterrupt(
        [&] { return ::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (listing < 0) return host::Result<std::size_t>::failure(host::ACCESS_DENIED);
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(listing), &::closedir);
    if (!directory) {
      ::close(listing);
      return host::Result<std::size_t>::failure(host::ACCESS_DENIED);
    }
    names_.clear();
    while (const dirent* entry = ::readdir(directory.get())) {
      const ByteView name = viewOf(entry->d_name);
      names_.emplace_back(name.begin(), name.end());
    }
    return host::Result<std::size_t>::success(names_.size());
  }

  bool sameInAnyCase(std::size_t listed, ByteView name) override {
    return sameIgnoringCase(names_[listed], name);
  }

  host::Result<bool> hostFinds(ByteView name) override { return holdsExactly(name); }

  const ByteString& listed(std::size_t place) const { return names_[place]; }

 private:
  const HostDescriptor& folder_;
  std::vector<ByteString> names_;
};

struct EntryLookup {
  std::optional<ByteString> found;
  std::optional<host::ErrorCode> failure;
};

// The host name of the entry the rule picks for the part.
EntryLookup lookUp(const HostDescriptor& folder, const host::NamePart& part,
                   const host::EntryRule& rule) {
  LinuxFolderEntries entries(folder);
  const auto choice = rule.choose(entries, part);
  if (!choice.ok()) return EntryLookup{{}, choice.error};
  switch (choice.value.kind) {
    case host::EntryChoice::Kind::None:
      return {};
    case host::EntryChoice::Kind::Typed:
      return EntryLookup{part.typed, std::nullopt};
    case host::EntryChoice::Kind::Significant:
      return EntryLookup{part.significant, std::nullopt};
    case host::EntryChoice::Kind::Listed:
      return EntryLookup{entries.listed(choice.value.listed), std::nullopt};
  }
  return {};
}

// The next folder on the way, its name appended to the host path of the one
// reached. `..` is taken from the folder reached, as the kernel takes it.
Folder enterFolder(const HostDescriptor& folder, const host::NamePart& part,
                   const host::EntryRule& rule, ByteString& hostPath) {
  ByteString name = part.typed;
  if (!part.isParent()) {
    const EntryLookup lookup = lookUp(folder, part, rule);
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

std::variant<HostPlace, host::ErrorCode> locateOnHost(const host::PathName& name,
                                                      const host::EntryRule& rule) {
  if (name.drive != host::DRIVE_C) return host::INVALID_DRIVE;
  Start start = startOf(name.start);
  if (auto* failure = std::get_if<host::ErrorCode>(&start.folder)) return *failure;
  HostDescriptor folder = std::get<HostDescriptor>(std::move(start.folder));
  for (const host::NamePart& part : name.folders) {
    Folder next = enterFolder(folder, part, rule, start.hostPath);
    if (auto* failure = std::get_if<host::ErrorCode>(&next)) return *failure;
    folder = std::get<HostDescriptor>(std::move(next));
  }
  return HostPlace{std::move(folder), std::move(start.hostPath)};
}

std::variant<ByteString, host::ErrorCode> findEntry(const HostPlace& place,
                                                    const host::NamePart& entry,
                                                    const host::EntryRule& rule) {
  const EntryLookup lookup = lookUp(place.folder, entry, rule);
  if (lookup.failure) return *lookup.failure;
  if (!lookup.found) return host::FILE_NOT_FOUND;
  return *lookup.found;
}

}  // namespace mgvl::platform::linux_host
