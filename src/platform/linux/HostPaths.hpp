#pragma once

// The host file system as one drive, C, whose root is the host's root
// directory and whose current directory is the host's working directory. A
// full name ("C:\WORK\notes.txt") is found on the host part by part: each
// part as typed if the folder holds that entry, else the one entry that
// differs from it only in case. A name with several such twins and no exact
// entry is not found: the program will not guess which of two files the
// user meant.

#include <optional>
#include <utility>
#include <variant>

#include "platform/ByteString.hpp"
#include "platform/linux/HostErrors.hpp"

namespace mgvl::platform::linux_host {

// The only drive, C, as the old system numbers drives (A is 0).
inline constexpr std::uint8_t HOST_DRIVE = 2;

// A host file descriptor that closes itself.
class HostDescriptor {
 public:
  HostDescriptor() = default;
  explicit HostDescriptor(int descriptor) : descriptor_(descriptor) {}
  HostDescriptor(HostDescriptor&& other) noexcept : descriptor_(other.release()) {}
  HostDescriptor& operator=(HostDescriptor&& other) noexcept;
  HostDescriptor(const HostDescriptor&) = delete;
  HostDescriptor& operator=(const HostDescriptor&) = delete;
  ~HostDescriptor();

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
};

// The host working directory in the old system's form: no drive and no
// leading backslash, separators turned to `\`; empty at the root. Nothing
// if it cannot be had.
std::optional<ByteString> currentFolderOnHost();

// Where a full name leads on the host: the folder that holds its last
// part, the host's path of that folder, and that part as it was given
// (empty when the name ends in a separator, and so names the folder itself).
struct HostPlace {
  HostDescriptor folder;
  ByteString folderPath;
  ByteString lastPart;
};

// A missing or unusable folder on the way is path not found (3); a folder
// that may not be searched is access denied (5); a drive but C is not there
// (15).
std::variant<HostPlace, host::ErrorCode> locateOnHost(ByteView fullName);

// The host name of the entry that the place's last part names; a part that
// names no entry, or several twins of one, is file not found (2).
std::variant<ByteString, host::ErrorCode> findEntry(const HostPlace& place);

}  // namespace mgvl::platform::linux_host
