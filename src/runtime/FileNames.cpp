#include "runtime/FileNames.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/DosTypes.hpp"
#include "runtime/RunTimeError.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

using platform::DosName;
using platform::Drive;
using platform::isSeparator;
using platform::NamePart;
using platform::NameStart;

constexpr Byte COLON = ':';
constexpr Byte DOT = '.';
constexpr Byte BACKSLASH = '\\';

constexpr Byte BLANK = ' ';
constexpr std::size_t DEVICE_NAME_LENGTH = 4;

constexpr std::size_t MAX_OLD_NAME = 8;
constexpr std::size_t MAX_OLD_EXTENSION = 3;

// The point just after the drive's colon: nothing in front of it is ever
// taken away again.
constexpr std::size_t ROOT = 2;

// Drive, colon, backslash, the longest current directory the old system
// kept, and the backslash after it.
constexpr std::size_t MAX_DIRECTORY_PREFIX = ROOT + 1 + MAX_CURRENT_DIRECTORY + 1;

bool isInvalidNameByte(Byte byte) {
  return byte < 32 || std::ranges::find(INVALID_NAME_BYTES, byte) != INVALID_NAME_BYTES.end();
}

bool isWildByte(Byte byte) { return std::ranges::find(WILD_BYTES, byte) != WILD_BYTES.end(); }

bool isDeviceName(ByteView fourBytes) {
  return std::ranges::any_of(DEVICE_NAMES, [fourBytes](std::string_view device) {
    return std::ranges::equal(fourBytes, device, [](Byte typed, char wanted) {
      return toCapital(typed) == static_cast<Byte>(wanted);
    });
  });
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

ByteView trimLeadingBlanks(ByteView bytes) {
  while (!bytes.empty() && bytes.front() == BLANK) bytes = bytes.subspan(1);
  return bytes;
}

// A name the old system could hold in its fields of 8 and 3 bytes.
bool isInOldForm(ByteView part) {
  const auto dot = std::ranges::find(part, DOT);
  const auto nameLength = static_cast<std::size_t>(dot - part.begin());
  if (nameLength == 0 || nameLength > MAX_OLD_NAME) return false;
  if (dot == part.end()) return true;
  const ByteView extension(dot + 1, part.end());
  return extension.size() <= MAX_OLD_EXTENSION && std::ranges::find(extension, DOT) == extension.end();
}

enum class PartKind { Name, Dot, DotDot, DotsOnly };

// `.` and `..` fold away. Any other part that begins with a dot and holds
// nothing but dots and blanks names no file: the old system refused it, and
// a host name cannot be made of it either once its trailing blanks and dots
// are dropped.
PartKind kindOf(ByteView part) {
  if (part.empty() || part.front() != DOT) return PartKind::Name;
  if (part.size() == 1) return PartKind::Dot;
  if (part.size() == 2 && part[1] == DOT) return PartKind::DotDot;
  const bool dotsOnly =
      std::ranges::all_of(part, [](Byte byte) { return byte == DOT || byte == BLANK; });
  return dotsOnly ? PartKind::DotsOnly : PartKind::Name;
}

// A part as the old system had it: without the blanks typed at the ends
// of the name, and the last one with the blank that ended the name.
ByteString partAsGiven(const DosName& name, std::size_t index) {
  ByteView typed(name.parts[index].typed);
  if (index == 0) typed = typed.subspan(std::min(name.blanksBefore, typed.size()));
  const bool last = index + 1 == name.parts.size();
  if (last) typed = typed.first(typed.size() - std::min(name.blanksAfter, typed.size()));
  ByteString part(typed.begin(), typed.end());
  if (last && name.endingBlank) part.push_back(BLANK);
  return part;
}

// A second byte `:` names the drive (its letter is not tested).
std::optional<Drive> driveNamedIn(ByteView name) {
  if (name.size() < 2 || name[1] != COLON) return std::nullopt;
  return static_cast<Drive>(toCapital(name[0]) - 'A');
}

// The bytes of one part against the rules: what no name may hold, and
// whether it makes the part a pattern.
struct PartCheck {
  bool refused = false;
  bool wild = false;
};

PartCheck checkPart(ByteView asGiven) {
  PartCheck check;
  check.refused = kindOf(asGiven) == PartKind::DotsOnly;
  for (Byte byte : asGiven) {
    if (byte == DOT) continue;
    check.refused = check.refused || isInvalidNameByte(byte);
    check.wild = check.wild || isWildByte(byte);
  }
  return check;
}

// Blanks typed at the ends of the name stay on its first and last part, as
// typed, for the host's exact entry: in front, where the first part is a
// name in the current folder (before a drive or a root they belong to no
// part, and go as on the old system); after, always. The parts'
// significant bytes are the old system's, without them.
void keepBlanksTyped(DosName& name, std::size_t before, std::size_t after) {
  NamePart& first = name.parts.front();
  if (before > 0 && name.start == NameStart::CurrentFolder && !first.typed.empty() &&
      !first.isHere() && !first.isParent()) {
    first.typed.insert(first.typed.begin(), before, BLANK);
    name.blanksBefore = before;
  }
  if (after > 0) {
    name.parts.back().typed.insert(name.parts.back().typed.end(), after, BLANK);
    name.blanksAfter = after;
  }
}

// Builds the full name from the left, one part at a time, as the old
// run-time built it byte by byte to check it: the longest it gets is what
// the length test sees, and the output is the canonical name but for its
// capitals.
class FullNameBuilder {
 public:
  explicit FullNameBuilder(Drive drive)
      : output_{static_cast<Byte>('A' + drive), COLON} {}

  // A name that does not begin at the root begins in the drive's current
  // directory, whose parts a `..` may take away.
  void startInDirectory(ByteView directory) {
    output_.push_back(BACKSLASH);
    std::size_t start = output_.size();
    for (Byte byte : directory) {
      if (byte == BACKSLASH) {
        partStarts_.push_back(start);
        start = output_.size() + 1;
      }
      output_.push_back(byte);
    }
    if (!directory.empty()) partStarts_.push_back(start);
    if (output_.back() != BACKSLASH) output_.push_back(BACKSLASH);
    directoryPrefix_ = output_.size();
  }

  void appendSeparator(Byte separator) {
    output_.push_back(separator);
    noteLength();
  }

  // The part, and the separator after it if one follows; then a `.` or
  // `..` folds away, as it did when its separator came or the name ended.
  void appendPart(ByteView part, std::optional<Byte> separator) {
    const std::size_t start = output_.size();
    appendAll(part);
    if (separator) appendSeparator(*separator);
    switch (kindOf(part)) {
      case PartKind::Dot:
        cutBackTo(start);
        return;
      case PartKind::DotDot:
        climbOut();
        return;
      case PartKind::Name:
      case PartKind::DotsOnly:  // refused when the name was read
        partStarts_.push_back(start);
        return;
    }
  }

  bool climbedAboveRoot() const { return climbedAboveRoot_; }
  std::size_t longest() const { return longest_; }
  ByteString canonical() const {
    ByteString canonical = output_;
    std::ranges::transform(canonical, canonical.begin(), toCapital);
    return canonical;
  }

 private:
  // A current directory deeper than the old system ever kept counts only
  // for what it could have held.
  std::size_t countedLength() const {
    const std::size_t excess =
        directoryPrefix_ > MAX_DIRECTORY_PREFIX ? directoryPrefix_ - MAX_DIRECTORY_PREFIX : 0;
    return output_.size() - excess;
  }

  // The count only grows while bytes are appended, so its largest is the
  // one after the last of them.
  void appendAll(ByteView bytes) {
    append(output_, bytes);
    noteLength();
  }

  void noteLength() { longest_ = std::max(longest_, countedLength()); }

  void cutBackTo(std::size_t length) {
    output_.resize(length);
    directoryPrefix_ = std::min(directoryPrefix_, length);
  }

  // `..` takes the part before it as well, back to the separator in front
  // of that part, which stays; with no part before it, it would climb
  // above the root.
  void climbOut() {
    if (partStarts_.empty()) {
      climbedAboveRoot_ = true;
      return;
    }
    cutBackTo(partStarts_.back());
    partStarts_.pop_back();
  }

  ByteString output_;
  std::vector<std::size_t> partStarts_;  // of the parts that stand
  // How many bytes at the front came from the current directory and still
  // stand.
  std::size_t directoryPrefix_ = 0;
  std::size_t longest_ = 0;
  bool climbedAboveRoot_ = false;
};

// The length rule, the one test of it.
bool fitsTheLimit(const FullNameBuilder& built) { return built.longest() <= MAX_CANONICAL_NAME; }

FullNameBuilder builtFullName(const DosName& name, ByteView currentFolder) {
  FullNameBuilder builder(name.drive);
  std::size_t separator = 0;
  if (name.start == NameStart::CurrentFolder) {
    builder.startInDirectory(currentFolder);
  } else if (!name.separators.empty()) {
    builder.appendSeparator(name.separators[separator++]);
  }
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    const bool last = i + 1 == name.parts.size();
    const std::optional<Byte> after =
        last || separator >= name.separators.size() ? std::nullopt
                                                    : std::optional<Byte>(name.separators[separator++]);
    builder.appendPart(partAsGiven(name, i), after);
  }
  return builder;
}

// The drive number the operating system takes for a drive: A is 1.
std::uint8_t driveNumberOf(Drive drive) { return static_cast<std::uint8_t>(drive + 1); }

}  // namespace

NameKind classifyFileName(ByteView name) {
  if (name.size() > DEVICE_NAME_LENGTH && name[DEVICE_NAME_LENGTH] == COLON &&
      isDeviceName(name.first(DEVICE_NAME_LENGTH))) {
    return NameKind::ReservedDevice;
  }
  return NameKind::OrdinaryName;
}

ByteString significantName(ByteView part) {
  if (kindOf(part) == PartKind::Dot || kindOf(part) == PartKind::DotDot) {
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

NameReading readFileName(ByteView given, Drive currentDrive) {
  const ByteView name = trimLeadingBlanks(given);
  NameReading reading;
  DosName& value = reading.name;
  const std::optional<Drive> drive = driveNamedIn(name);
  value.drive = drive.value_or(currentDrive);
  ByteView rest = drive ? name.subspan(ROOT) : name;
  if (!rest.empty() && rest.back() == BLANK) {
    value.endingBlank = true;
    rest = rest.first(rest.size() - 1);
  }
  const ByteView typedRest = rest;
  rest = trimTrailingBlanks(rest);
  const std::size_t blanksAfter = typedRest.size() - rest.size();
  if (!rest.empty() && isSeparator(rest.front())) {
    value.start = NameStart::Root;
    value.separators.push_back(rest.front());
    rest = rest.subspan(1);
  }
  value.parts.clear();
  for (;;) {
    const auto separator = std::ranges::find_if(rest, isSeparator);
    const ByteView typed(rest.begin(), separator);
    value.parts.push_back(NamePart{ByteString(typed.begin(), typed.end()), significantName(typed)});
    if (separator == rest.end()) break;
    value.separators.push_back(*separator);
    rest = ByteView(separator + 1, rest.end());
  }
  for (std::size_t i = 0; i < value.parts.size(); ++i) {
    const PartCheck check = checkPart(partAsGiven(value, i));
    reading.refused = reading.refused || check.refused;
    reading.wildMark = check.wild;  // of the last part in the end
  }
  keepBlanksTyped(value, drive ? 0 : given.size() - name.size(), blanksAfter);
  return reading;
}

std::optional<ByteString> canonicalNameOf(const DosName& name, ByteView currentFolder) {
  const FullNameBuilder built = builtFullName(name, currentFolder);
  if (built.climbedAboveRoot()) return std::nullopt;
  return built.canonical();
}

std::size_t builtNameLength(const DosName& name, ByteView currentFolder) {
  return builtFullName(name, currentFolder).longest();
}

bool fitsNameLength(const DosName& name, ByteView currentFolder) {
  return fitsTheLimit(builtFullName(name, currentFolder));
}

namespace {

// The name prepared, or the error that refuses it.
struct Preparation {
  PreparedName prepared;
  RunTimeErrorCode refusal = 0;
};

Preparation prepare(Runtime& runtime, ByteView name) {
  const std::optional<Drive> typedDrive = driveNamedIn(trimLeadingBlanks(name));
  const Drive drive =
      typedDrive ? *typedDrive : static_cast<Drive>(runtime.platform.files.getCurrentDrive());
  NameReading reading = readFileName(name, drive);
  ByteString directory;
  if (reading.name.start == NameStart::CurrentFolder) {
    auto current = runtime.platform.files.getCurrentDirectory(driveNumberOf(drive));
    if (!current) return Preparation{{}, DEVICE_UNAVAILABLE};
    directory = std::move(*current);
  }
  const FullNameBuilder built = builtFullName(reading.name, directory);
  if (reading.refused || built.climbedAboveRoot() || !fitsTheLimit(built)) {
    return Preparation{{}, BAD_FILE_NAME};
  }
  return Preparation{PreparedName{built.canonical(), std::move(reading.name), reading.wildMark}, 0};
}

}  // namespace

PreparedName prepareFileName(Runtime& runtime, ByteView name) {
  Preparation preparation = prepare(runtime, name);
  if (preparation.refusal != 0) raiseRunTimeError(preparation.refusal, runtime.callSite);
  return std::move(preparation.prepared);
}

std::optional<PreparedName> preparedFileName(Runtime& runtime, ByteView name) {
  Preparation preparation = prepare(runtime, name);
  if (preparation.refusal != 0) return std::nullopt;
  return std::move(preparation.prepared);
}

}  // namespace mgvl
