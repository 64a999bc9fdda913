#pragma once

// The host file system as one drive, C, whose root is the host's root
// directory and whose current directory is the host's working directory. A
// name is found one folder at a time from where it begins, by descriptors
// of the folders reached: `..` is the parent of the folder reached, as the
// kernel takes it (a folder reached through a symbolic link has the parent
// the link's target has), so the name leads where it leads for any other
// program. Each other part is the entry that the old machine's entry rule
// picks over this folder's answers (its exact entries, its list, and the
// old system's case rule, a to z).

#include <optional>
#include <utility>
#include <variant>

#include "platform/ByteString.hpp"
#include "platform/host/Host.hpp"
#include "platform/linux/HostErrors.hpp"

namespace mgvl::platform::linux_host {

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

// Where a name leads on the host: the folder that holds its entry (or, for
// a name without one, the folder it names), and the host's path of that
// folder.
struct HostPlace {
  HostDescriptor folder;
  ByteString folderPath;
};

// A missing or unusable folder on the way is path not found (3); a folder
// that may not be searched is access denied (5); a drive but C is not there
// (15).
std::variant<HostPlace, host::ErrorCode> locateOnHost(const host::PathName& name,
                                                      const host::EntryRule& rule);

// The host name of the entry in the place's folder; one that names no
// entry, or several twins of one, is file not found (2).
std::variant<ByteString, host::ErrorCode> findEntry(const HostPlace& place,
                                                    const host::NamePart& entry,
                                                    const host::EntryRule& rule);

}  // namespace mgvl::platform::linux_host
