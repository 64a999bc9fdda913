/*
 * Breaks a typed name into drive, folders and entry, and works out which bytes of each part pick
 * the file. parsePathName() cuts at the separators and keeps each part twice, as typed and as
 * significantName() reduces it. dosDeviceNamed() is a separate test on a last part. The views here
 * point into the caller's bytes, while the parsed result holds copies.
 */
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

// Copies nothing: the text must outlive the view, as the literals and table entries used here do.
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

bool isDot(ByteView part) { return std::ranges::equal(part, viewOf(".")); }
bool isDotDot(ByteView part) { return std::ranges::equal(part, viewOf("..")); }

// A folder on the way, as typed and by its significant bytes; `.` is the
// folder already reached.
void addFolder(host::PathName& name, ByteView part) {
  if (isDot(part)) return;
  name.folders.push_back(host::NamePart{ByteString(part.begin(), part.end()), significantName(part)});
}

// A name the old system could hold in its fields of 8 and 3 bytes.
bool isInOldForm(ByteView part) {
  const auto dot = std::ranges::find(part, DOT);
  const auto nameLength = static_cast<std::size_t>(dot - part.begin());
  // A dot in first place leaves no name before it, so such a part is not in the old form.
  if (nameLength == 0 || nameLength > MAX_OLD_NAME) return false;
  if (dot == part.end()) return true;
  const ByteView extension(dot + 1, part.end());
  // Both "notes.text" (extension of 4) and "a.b.c" (a second dot) fail here.
  return extension.size() <= MAX_OLD_EXTENSION && std::ranges::find(extension, DOT) == extension.end();
}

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

ByteString significantName(ByteView part) {
  // These two must be caught first, as the trimming below would leave nothing of them.
  if (isDot(part) || isDotDot(part)) {
    return ByteString(part.begin(), part.end());
  }
  // The end is trimmed before the form is judged, so "notes.txt. " still counts as a name of 5 and
  // an extension of 3.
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

host::PathName parsePathName(ByteView name) {
  host::PathName parsed;
  // The name must not be empty and must begin with its drive letter: 'c' becomes 'C' - 'A' = 2.
  parsed.drive = static_cast<host::Drive>(toCapital(name.front()) - 'A');
  // The limit keeps a name of a single byte from being cut past its end.
  ByteView rest = name.subspan(std::min<std::size_t>(name.size(), 2));
  parsed.start = host::NameStart::CurrentFolder;
  if (!rest.empty() && isSeparator(rest.front())) {
    parsed.start = host::NameStart::Root;
    rest = rest.subspan(1);
  }
  // Each turn takes one part. In "C:\tmp/A.TX" the part tmp ends at a separator and is a folder;
  // A.TX has none after it and is the entry.
  for (;;) {
    const auto separator = std::ranges::find_if(rest, isSeparator);
    const ByteView part(rest.begin(), separator);
    if (separator == rest.end()) {
      if (isDot(part) || isDotDot(part)) {
        addFolder(parsed, part);
      } else if (!part.empty()) {
        const ByteView typed = trimTrailingBlanks(part);
        // The typed form loses only its blanks, the significant one its dots too: "notes.txt. "
        // gives "notes.txt." and "notes.txt".
        parsed.entry = host::NamePart{ByteString(typed.begin(), typed.end()), significantName(part)};
      }
      return parsed;
    }
    addFolder(parsed, part);
    rest = ByteView(separator + 1, rest.end());
  }
}

}  // namespace mgvl::platform::machine
