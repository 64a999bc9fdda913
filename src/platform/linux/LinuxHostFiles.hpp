#pragma once

// Files on Linux as the host below the old machine: names found one folder
// at a time (HostPaths), files opened only when they are the entry that
// was found, and held under advisory locks of both kinds a Linux program
// may take (whole-file and record locks), so that two programs never
// rewrite one file at once. Positions and lengths are 64-bit.

#include <map>

#include "platform/host/Host.hpp"
#include "platform/linux/HostPaths.hpp"

namespace mgvl::platform::linux_host {

class LinuxHostFiles final : public host::HostFiles {
 public:
  LinuxHostFiles() = default;
  ~LinuxHostFiles() override;
  LinuxHostFiles(const LinuxHostFiles&) = delete;
  LinuxHostFiles& operator=(const LinuxHostFiles&) = delete;

  host::Drive currentDrive() override { return host::DRIVE_C; }
  bool reservesDeviceNames() override { return false; }
  host::Result<ByteString> currentFolder(host::Drive drive) override;
  host::Result<host::Entry> lookUp(const host::PathName& name, const host::EntryRule& rule) override;

  host::Result<host::FileId> open(const host::Entry& entry, host::Access access) override;
  host::Result<std::size_t> read(host::FileId file, std::uint64_t place,
                                 MutableByteView target) override;
  host::Result<std::size_t> write(host::FileId file, std::uint64_t place,
                                  ByteView source) override;
  host::Result<std::uint64_t> seek(host::FileId file, std::int64_t offset,
                                   host::SeekOrigin origin) override;
  host::Result<host::Done> flush(host::FileId file) override;
  host::FileIdentity identity(host::FileId file) override;
  host::Result<host::Done> close(host::FileId file) override;

 private:
  bool isWriteProtected(int descriptor) const;

  // By descriptor: whether the file is on a file system mounted read-only,
  // where it is open for reading underneath and a write meets a
  // write-protected disk.
  std::map<int, bool> writeProtected_;
};

}  // namespace mgvl::platform::linux_host
