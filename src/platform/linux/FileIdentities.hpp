#pragma once

// Which file a Linux status describes: its device and inode. Every identity
// the host gives (of a file it found or opened, of a standard stream) is
// made here, so that equal identities mean the same file.

#include <sys/stat.h>

#include <cstdint>

#include "platform/host/Host.hpp"

namespace mgvl::platform::linux_host {

inline host::FileIdentity identityOf(const struct stat& status) {
  return host::FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                            static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace mgvl::platform::linux_host
