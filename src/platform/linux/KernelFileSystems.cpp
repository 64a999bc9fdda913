#include "platform/linux/KernelFileSystems.hpp"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>

#include "platform/linux/HostErrors.hpp"

namespace mgvl::platform::linux_host {

namespace {

// The one the system's header does not name.
constexpr unsigned long CONFIGFS_MAGIC = 0x62656570;

// The file systems whose files are the kernel's, by the type statfs reports.
constexpr std::array<unsigned long, 11> KERNEL_FILE_SYSTEMS{
    PROC_SUPER_MAGIC, SYSFS_MAGIC,        DEBUGFS_MAGIC,       TRACEFS_MAGIC,
    SECURITYFS_MAGIC, CONFIGFS_MAGIC,     CGROUP_SUPER_MAGIC,  CGROUP2_SUPER_MAGIC,
    EFIVARFS_MAGIC,   BPF_FS_MAGIC,       PSTOREFS_MAGIC,
};

}  // namespace

bool isOnKernelFileSystem(const char* hostPath) {
  struct statfs system {};
  if (retryOnInterrupt([&] { return ::statfs(hostPath, &system); }) != 0) return false;
  const auto type = static_cast<unsigned long>(system.f_type);
  return std::ranges::find(KERNEL_FILE_SYSTEMS, type) != KERNEL_FILE_SYSTEMS.end();
}

}  // namespace mgvl::platform::linux_host
