#include "platform/linux/HostPaths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace mgvl::platform::linux_host {

namespace {

constexpr Byte BACKSLASH = '\\';
constexpr Byte SLASH = '/';
constexpr Byte COLON = ':';
constexpr Byte DOT = '.';
constexpr Byte BLANK = ' ';

bool isSeparator(Byte byte) { return byte == BACKSLASH || byte == SLASH; }

// Only the letters a to z have capitals in a name.
bool sameIgnoringCase(ByteView a, ByteView b) {
  return std::ranges::equal(a, b, [](Byte x, Byte y) { return toCapital(x) == toCapital(y); });
}

bool sameIgnoringCase(ByteView a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](Byte x, char y) { return toCapital(x) == toCapital(static_cast<Byte>(y)); });
}

ByteView trimTrailingBlanks(ByteView bytes) {
  while (!bytes.empty() && bytes.back() == BLANK) bytes = bytes.first(bytes.size() - 1);
  return bytes;
}

ByteView viewOf(const char* text) {
  return ByteView(reinterpret_cast<const Byte*>(text), std::strlen(text));
}

// A NUL-terminated copy of a name, for the host's calls.
struct HostName {
  explicit HostName(ByteView name) : bytes(name.begin(), name.end()) { bytes.push_back(0); }
  const char* get() const { return reinterpret_cast<const char*>(bytes.data()); }
  ByteString bytes;
};

ByteView lastPartOf(ByteView name) {
  const auto start = std::find_if(name.rbegin(), name.rend(),
                                  [](Byte byte) { return isSeparator(byte) || byte == COLON; });
  return name.last(static_cast<std::size_t>(start - name.rbegin()));
}

struct DeviceName {
  std::string_view name;
  DosDevice device;
};

constexpr std::array<DeviceName, 12> DEVICE_NAMES{{
    {"CON", DosDevice::Console},
    {"NUL", DosDevice::Null},
    {"AUX", DosDevice::Null},
    {"PRN", DosDevice::Null},
    {"CLOCK$", DosDevice::Null},
    {"COM1", DosDevice::Null},
    {"COM2", DosDevice::Null},
    {"COM3", DosDevice::Null},
    {"COM4", DosDevice::Null},
    {"LPT1", DosDevice::Null},
    {"LPT2", DosDevice::Null},
    {"LPT3", DosDevice::Null},
}};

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

// What the current directory of drive C looks like at the front of a full
// name: "C:\" and the directory with its closing backslash.
std::optional<ByteString> currentDirectoryPrefix() {
  const auto directory = dosCurrentDirectory();
  if (!directory) return std::nullopt;
  ByteString prefix{'C', COLON, BACKSLASH};
  append(prefix, *directory);
  if (!directory->empty()) prefix.push_back(BACKSLASH);
  return prefix;
}

using Folder = std::variant<HostDescriptor, HostFailure>;

// Folders are held only to look up and open what is in them.
Folder openFolder(int in, ByteView name) {
  const HostName hostName(name);
  const int descriptor = retryOnInterrupt(
      [&] { return ::openat(in, hostName.get(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (descriptor >= 0) return HostDescriptor(descriptor);
  if (errno == ENOENT) return dosError(DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND);
  return hostFailureFor(errno);
}

// Among the entries that differ from the wanted name only in case, the
// first in byte order, so that the choice does not depend on the order in
// which the folder lists them.
std::optional<ByteString> firstMatchIgnoringCase(const HostDescriptor& folder, ByteView wanted) {
  const int listing = retryOnInterrupt(
      [&] { return ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (listing < 0) return std::nullopt;
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(listing), &::closedir);
  if (!directory) {
    ::close(listing);
    return std::nullopt;
  }
  std::optional<ByteString> best;
  while (const dirent* entry = ::readdir(directory.get())) {
    const ByteView name = viewOf(entry->d_name);
    if (!sameIgnoringCase(name, wanted)) continue;
    if (!best || std::ranges::lexicographical_compare(name, *best)) {
      best = ByteString(name.begin(), name.end());
    }
  }
  return best;
}

struct EntryLookup {
  std::optional<ByteString> found;
  std::optional<HostFailure> failure;
};

// The name exactly as given first; only when there is no such entry, one
// that differs in case.
EntryLookup findEntry(const HostDescriptor& folder, ByteView part) {
  const ByteString wanted = significantName(part);
  if (wanted.empty()) return {};
  const HostName hostName(wanted);
  struct stat status {};
  if (retryOnInterrupt([&] {
        return ::fstatat(folder.get(), hostName.get(), &status, AT_SYMLINK_NOFOLLOW);
      }) == 0) {
    return EntryLookup{wanted, std::nullopt};
  }
  if (errno != ENOENT) return EntryLookup{std::nullopt, hostFailureFor(errno)};
  return EntryLookup{firstMatchIgnoringCase(folder, wanted), std::nullopt};
}

Folder enterFolder(const HostDescriptor& folder, ByteView part) {
  if (part.empty()) return dosError(DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND);
  const EntryLookup lookup = findEntry(folder, part);
  if (lookup.failure) return *lookup.failure;
  if (!lookup.found) return dosError(DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND);
  return openFolder(folder.get(), *lookup.found);
}

struct Start {
  Folder folder;
  ByteView path;  // the rest of the name, from the first part below the folder
};

// A name that begins with the current directory as it is reported starts
// at the working directory itself: its folders' names may have small
// letters, or twins that differ only in case, which a search from the root
// could confuse.
Start startOf(ByteView canonicalName) {
  const ByteView path = canonicalName.subspan(2);
  const auto prefix = currentDirectoryPrefix();
  if (prefix && canonicalName.size() >= prefix->size() &&
      std::ranges::equal(canonicalName.first(prefix->size()), *prefix)) {
    return Start{openFolder(AT_FDCWD, viewOf(".")), canonicalName.subspan(prefix->size())};
  }
  if (!path.empty() && isSeparator(path.front())) {
    return Start{openFolder(AT_FDCWD, viewOf("/")), path.subspan(1)};
  }
  return Start{openFolder(AT_FDCWD, viewOf(".")), path};
}

bool isOnHostDrive(ByteView canonicalName) {
  return canonicalName.size() >= 2 && toCapital(canonicalName[0]) == 'A' + HOST_DRIVE &&
         canonicalName[1] == COLON;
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

std::optional<DosDevice> dosDeviceNamed(ByteView canonicalName) {
  const ByteView part = lastPartOf(canonicalName);
  const ByteView name = trimTrailingBlanks(
      part.first(static_cast<std::size_t>(std::ranges::find(part, DOT) - part.begin())));
  const auto device = std::ranges::find_if(
      DEVICE_NAMES, [name](const DeviceName& entry) { return sameIgnoringCase(name, entry.name); });
  if (device == DEVICE_NAMES.end()) return std::nullopt;
  return device->device;
}

std::optional<ByteString> dosCurrentDirectory() {
  const auto directory = hostWorkingDirectory();
  if (!directory || directory->empty() || directory->front() != SLASH) return std::nullopt;
  ByteString reported;
  for (Byte byte : ByteView(*directory).subspan(1)) {
    reported.push_back(byte == SLASH ? BACKSLASH : toCapital(byte));
  }
  return reported;
}

// The old system kept names in fields of 8 and 3 bytes filled with
// blanks, so "NOTES " is NOTES and "ABCDEFGH. " is ABCDEFGH.
ByteString significantName(ByteView part) {
  if (std::ranges::equal(part, viewOf(".")) || std::ranges::equal(part, viewOf(".."))) {
    return ByteString(part.begin(), part.end());
  }
  const auto dot = std::ranges::find(part, DOT);
  const ByteView name = trimTrailingBlanks(ByteView(part.begin(), dot));
  const ByteView extension =
      dot == part.end() ? ByteView{} : trimTrailingBlanks(ByteView(dot + 1, part.end()));
  ByteString significant(name.begin(), name.end());
  if (!extension.empty()) {
    significant.push_back(DOT);
    append(significant, extension);
  }
  return significant;
}

std::variant<HostPlace, HostFailure> locateOnHost(ByteView canonicalName) {
  if (!isOnHostDrive(canonicalName)) return dosError(DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND);
  Start start = startOf(canonicalName);
  if (auto* failure = std::get_if<HostFailure>(&start.folder)) return *failure;
  HostDescriptor folder = std::get<HostDescriptor>(std::move(start.folder));
  ByteView path = start.path;
  for (auto separator = std::ranges::find_if(path, isSeparator); separator != path.end();
       separator = std::ranges::find_if(path, isSeparator)) {
    Folder next = enterFolder(folder, ByteView(path.begin(), separator));
    if (auto* failure = std::get_if<HostFailure>(&next)) return *failure;
    folder = std::get<HostDescriptor>(std::move(next));
    path = ByteView(separator + 1, path.end());
  }
  // A name that ends in a separator names the folder itself.
  if (path.empty()) return HostPlace{std::move(folder), ByteString{DOT}, true};
  const EntryLookup lookup = findEntry(folder, path);
  if (lookup.failure) return *lookup.failure;
  if (lookup.found) return HostPlace{std::move(folder), *lookup.found, true};
  return HostPlace{std::move(folder), significantName(path), false};
}

}  // namespace mgvl::platform::linux_host
