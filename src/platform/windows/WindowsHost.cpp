// The host of the process on Windows: one object for the files, the
// console and the process (WindowsFiles.cpp, WindowsConsole.cpp and
// WindowsProcess.cpp).

#include "platform/windows/WindowsHost.hpp"

namespace mgvl::platform::host {

// Windows hands the program its command line whole, which the host takes
// from Windows itself, not the arguments the C run-time made of it.
std::unique_ptr<ProcessHost> makeHost(int, char**) {
  return std::make_unique<windows_host::WindowsHost>();
}

}  // namespace mgvl::platform::host
