#include "platform/machine/DosNames.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace mgvl::platform::machine {

namespace {

constexpr Byte DOT = '.';
constexpr Byte BLANK = ' ';

// Copies nothing: the text must outlive the view, as the literals and table entries used here do.
ByteView viewOf(std::string_view text) {
  return ByteView(reinterpret_cast<const Byte*>(text.data()), text.size());
}

ByteView trimTrailingBlanks(ByteView bytes) {
  while (!bytes.empty() && bytes.back() == BLANK) bytes = bytes.first(bytes.size() - 1);
  return bytes;
}


// The operating system's own devices, found by name in every folder. The
// run-time has a table of its own (KYBD:, SCRN: and the rest, each with
// its colon): the language's devices, which it refuses before the system
// is asked; no name is in both.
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

}  // namespace

std::optional<DosDevice> dosDeviceNamed(ByteView lastPart) {
  // "con .txt" is cut to "con " and then to "con", which matches CON.
  const ByteView name = trimTrailingBlanks(lastPart.first(
      static_cast<std::size_t>(std::ranges::find(lastPart, DOT) - lastPart.begin())));
  const auto device = std::ranges::find_if(DEVICE_NAMES, [name](const DeviceName& entry) {
    return sameIgnoringCase(name, viewOf(entry.name));
  });
  if (device == DEVICE_NAMES.end()) return std::nullopt;
  return device->device;
}

host::PathName hostPathOf(const DosName& name) {
  host::PathName path{name.drive, name.start, {}, std::nullopt};
  for (std::size_t i = 0; i + 1 < name.parts.size(); ++i) {
    if (!name.parts[i].isHere()) path.folders.push_back(name.parts[i]);
  }
  const NamePart& last = name.parts.back();
  if (name.namesEntry()) {
    path.entry = last;
  } else if (last.isParent()) {
    path.folders.push_back(last);
  }
  return path;
}

}  // namespace mgvl::platform::machine
