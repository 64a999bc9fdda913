#include "platform/machine/DosNames.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace mgvl::platform::machine {

namespace {

constexpr Byte DOT = '.';
constexpr Byte BLANK = ' ';

constexpr std::size_t MAX_OLD_NAME = 8;
constexpr std::size_t MAX_OLD_EXTENSION = 3;

ByteView viewOf(std::string_view text) {
  return ByteView(reinterpret_cast<const Byte*>(text.data()), text.size());
}

ByteView trimTrailingBlanks(ByteView bytes) {
  while (!bytes.empty() && bytes.back() == BLANK) bytes = bytes.first(bytes.size() - 1);
  return bytes;
}

ByteView trimTrailingBlanksAndDots(ByteView bytes) {
  while (!bytes.empty() && (bytes.back() == BLANK || bytes.back() == DOT)) {
    bytes = bytes.first(bytes.size() - 1);
  }
  return bytes;
}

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

// A name the old system could hold in its fields of 8 and 3 bytes.
bool isInOldForm(ByteView part) {
  const auto dot = std::ranges::find(part, DOT);
  const auto nameLength = static_cast<std::size_t>(dot - part.begin());
  if (nameLength == 0 || nameLength > MAX_OLD_NAME) return false;
  if (dot == part.end()) return true;
  const ByteView extension(dot + 1, part.end());
  return extension.size() <= MAX_OLD_EXTENSION && std::ranges::find(extension, DOT) == extension.end();
}

}  // namespace

std::optional<DosDevice> dosDeviceNamed(ByteView lastPart) {
  const ByteView name = trimTrailingBlanks(lastPart.first(
      static_cast<std::size_t>(std::ranges::find(lastPart, DOT) - lastPart.begin())));
  const auto device = std::ranges::find_if(DEVICE_NAMES, [name](const DeviceName& entry) {
    return sameIgnoringCase(name, viewOf(entry.name));
  });
  if (device == DEVICE_NAMES.end()) return std::nullopt;
  return device->device;
}

ByteString significantName(ByteView part) {
  if (std::ranges::equal(part, viewOf(".")) || std::ranges::equal(part, viewOf(".."))) {
    return ByteString(part.begin(), part.end());
  }
  const ByteView trimmed = trimTrailingBlanksAndDots(part);
  if (!isInOldForm(trimmed)) return ByteString(trimmed.begin(), trimmed.end());
  const auto dot = std::ranges::find(trimmed, DOT);
  const ByteView name = trimTrailingBlanks(ByteView(trimmed.begin(), dot));
  ByteString significant(name.begin(), name.end());
  if (dot != trimmed.end()) {
    significant.push_back(DOT);
    append(significant, ByteView(dot + 1, trimmed.end()));
  }
  return significant;
}

ByteString significantPath(ByteView fullName) {
  const std::size_t driveLength = std::min<std::size_t>(fullName.size(), 2);
  ByteString path(fullName.begin(), fullName.begin() + static_cast<std::ptrdiff_t>(driveLength));
  ByteView rest = fullName.subspan(driveLength);
  for (;;) {
    const auto separator = std::ranges::find_if(rest, isSeparator);
    append(path, significantName(ByteView(rest.begin(), separator)));
    if (separator == rest.end()) return path;
    path.push_back(*separator);
    rest = ByteView(separator + 1, rest.end());
  }
}

}  // namespace mgvl::platform::machine
