#pragma once

// The old system's view of the host file system: one drive, C, whose root
// is the host's root directory and whose current directory is the host's
// working directory. A full name of the old system ("C:\WORK\NOTES.TXT")
// is found on the host part by part without regard to case, as the old
// system's names in capitals must find the files they mean; blanks at the
// end of a name or an extension do not change which file is meant.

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

// The old system's own devices, found by name in every folder.
enum class DosDevice : std::uint8_t { Console, Null };

// CON is the console; NUL, AUX, PRN, CLOCK$, COM1 to COM4 and LPT1 to LPT3
// behave like the null device. The name's extension does not matter.
std::optional<DosDevice> dosDeviceNamed(ByteView canonicalName);

// The host working directory as the old system reports a current
// directory: no drive and no leading backslash, separators turned to `\`,
// letters to capitals; empty at the root. Nothing if it cannot be had.
std::optional<ByteString> dosCurrentDirectory();

// The bytes of a name part that pick the file: the name and the extension
// without their trailing blanks, the dot only if an extension is left.
ByteString significantName(ByteView part);

// Where a full name leads on the host: the folder that holds the entry, and
// the entry's host name (the one found, or the one to make it under).
struct HostPlace {
  HostDescriptor folder;
  ByteString entry;
  bool exists = false;
};

// A missing or unusable folder on the way is path not found (3); a folder
// that may not be searched is access denied (5). Only drive C exists.
std::variant<HostPlace, HostFailure> locateOnHost(ByteView canonicalName);

}  // namespace mgvl::platform::linux_host
