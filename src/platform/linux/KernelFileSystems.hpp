#pragma once

// The kernel's own file systems (proc, sysfs, cgroup and the like): their
// files are the kernel's settings and views of itself, not files of a disk.
// Writing one changes the running system, so none is ever opened.

namespace mgvl::platform::linux_host {

// Whether the name leads, past symbolic links as an open follows them, to
// an entry of one of the kernel's own file systems.
bool isOnKernelFileSystem(const char* hostPath);

}  // namespace mgvl::platform::linux_host
