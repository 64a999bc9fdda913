#include "platform/linux/StandardStreams.hpp"

#include "platform/linux/HostErrors.hpp"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mgvl::platform::linux_host {

namespace {

// Gathered output is written once this much has piled up.
constexpr std::size_t OUTPUT_CHUNK = 64 * 1024;

// The device-information word as the old system gave it: a file reports
// its drive (C is 2); a character device its kind.
std::uint16_t informationFor(int fd, bool console) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return 2;
  if (console) {
    return DEVICE_IS_CHARACTER_DEVICE | DEVICE_CONSOLE_INPUT | DEVICE_CONSOLE_OUTPUT;
  }
  if (S_ISCHR(status.st_mode)) {
    std::uint16_t word = DEVICE_IS_CHARACTER_DEVICE;
    struct stat null {};
    if (::stat("/dev/null", &null) == 0 && null.st_rdev == status.st_rdev) word |= DEVICE_NUL;
    return word;
  }
  return 2;  // a file, a pipe or a socket: not a character device
}

// A terminal is the controlling terminal exactly when the session it
// belongs to is this process's own.
bool isControllingTerminal(int fd) {
  if (::isatty(fd) != 1) return false;
  const pid_t session = ::tcgetsid(fd);
  return session != -1 && session == ::getsid(0);
}

}  // namespace

StandardStreams::StandardStreams(std::function<void(ByteView)> showOnConsole)
    : showOnConsole_(std::move(showOnConsole)), gatheredBytes_(new Byte[OUTPUT_CHUNK]) {
  for (int fd = 0; fd < 3; ++fd) {
    consoleHandle_[fd] = isControllingTerminal(fd);
    information_[fd] = informationFor(fd, consoleHandle_[fd]);
  }
  gathered_.data = gatheredBytes_.get();
  ending_signals::gatherOutputIn(&gathered_);
}

StandardStreams::~StandardStreams() {
  flush();
  ending_signals::gatherOutputIn(nullptr);
}

bool StandardStreams::isConsole(Handle handle) const {
  return isStandardHandle(handle) && consoleHandle_[handle];
}

DosResult<std::uint16_t> StandardStreams::deviceInformation(Handle handle) const {
  if (!isStandardHandle(handle)) return DosResult<std::uint16_t>::failure(DOS_INVALID_HANDLE);
  return DosResult<std::uint16_t>::success(information_[handle]);
}

DosResult<std::size_t> StandardStreams::write(Handle handle, ByteView bytes) {
  if (!isStandardHandle(handle) || handle == STANDARD_INPUT) {
    return DosResult<std::size_t>::failure(DOS_ACCESS_DENIED);
  }
  if (isConsole(handle)) {
    showOnConsole_(bytes);
    return DosResult<std::size_t>::success(bytes.size());
  }
  if (handle == STANDARD_OUTPUT) {
    gather(bytes);
    return DosResult<std::size_t>::success(bytes.size());
  }
  if (!writeAll(handle, bytes.data(), bytes.size())) return DosResult<std::size_t>::failure(DOS_ACCESS_DENIED);
  return DosResult<std::size_t>::success(bytes.size());
}

DosResult<std::size_t> StandardStreams::read(Handle handle, MutableByteView target) {
  if (handle != STANDARD_INPUT) return DosResult<std::size_t>::failure(DOS_ACCESS_DENIED);
  for (;;) {
    const ssize_t count = ::read(handle, target.data(), target.size());
    if (count >= 0) return DosResult<std::size_t>::success(static_cast<std::size_t>(count));
    if (errno != EINTR) return DosResult<std::size_t>::failure(DOS_ACCESS_DENIED);
  }
}

void StandardStreams::gather(ByteView bytes) {
  while (!bytes.empty()) {
    if (gathered_.length == OUTPUT_CHUNK) flush();
    ending_signals::Busy busy;
    const std::size_t length = gathered_.length;
    const std::size_t count = std::min(bytes.size(), OUTPUT_CHUNK - length);
    std::memcpy(gatheredBytes_.get() + length, bytes.data(), count);
    gathered_.length = length + count;
    bytes = bytes.subspan(count);
  }
  if (gathered_.length == OUTPUT_CHUNK) flush();
}

// A write that fails loses its bytes silently, as the console's redirected
// route expects. A signal that comes meanwhile waits until the bytes are
// written, so none is written twice.
void StandardStreams::flush() {
  ending_signals::Busy busy;
  if (gathered_.length == 0) return;
  writeAll(STANDARD_OUTPUT, gatheredBytes_.get(), gathered_.length);
  gathered_.length = 0;
}

}  // namespace mgvl::platform::linux_host
