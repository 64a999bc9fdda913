#include "runtime/FileNames.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/DosTypes.hpp"
#include "runtime/RunTimeError.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

using platform::isSeparator;

constexpr Byte COLON = ':';
constexpr Byte DOT = '.';
constexpr Byte BACKSLASH = '\\';

constexpr Byte BLANK = ' ';
constexpr std::size_t DEVICE_NAME_LENGTH = 4;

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

// A part of the path being built: where its first byte stands in the
// output, and whether it holds `*` or `?`.
struct Part {
  std::size_t start = 0;
  bool wild = false;
};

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

// Builds the full name from the left, one typed byte at a time, as the old
// run-time did to check it; the canonical name is the same in capitals.
class NameBuilder {
 public:
  explicit NameBuilder(CodeAddress site) : site_(site) {}

  // The drive letter and its colon begin every full name.
  void startWithDrive(Byte letter) {
    output_ = {letter, COLON};
    part_ = Part{output_.size()};
  }

  // A name that does not begin at the root begins in the drive's current
  // directory.
  void startInDirectory(ByteView directory) {
    output_.push_back(BACKSLASH);
    append(output_, directory);
    if (output_.back() != BACKSLASH) output_.push_back(BACKSLASH);
    directoryPrefix_ = output_.size();
    part_ = Part{output_.size()};
  }

  void take(Byte byte) {
    appendTested(byte);
    if (isSeparator(byte)) {
      endPart(output_.size() - 1);
      part_ = Part{output_.size()};
    } else if (byte != DOT) {
      takeNameByte(byte);
    }
  }

  // The canonical name, and the wild mark of its last part.
  PreparedName finish() {
    // A last part `.` or `..` folds as if a separator followed it.
    endPart(output_.size());
    ByteString canonical = output_;
    std::ranges::transform(canonical, canonical.begin(), toCapital);
    return PreparedName{std::move(canonical), {}, part_.wild};
  }

 private:
  // The length test is made for every byte as it is appended. A current
  // directory deeper than the old system ever kept counts only for what it
  // could have held.
  std::size_t countedLength() const {
    const std::size_t excess =
        directoryPrefix_ > MAX_DIRECTORY_PREFIX ? directoryPrefix_ - MAX_DIRECTORY_PREFIX : 0;
    return output_.size() - excess;
  }

  void appendTested(Byte byte) {
    output_.push_back(byte);
    if (countedLength() > MAX_CANONICAL_NAME) refuse();
  }

  void cutBackTo(std::size_t length) {
    output_.resize(length);
    directoryPrefix_ = std::min(directoryPrefix_, length);
  }

  // The part ends at the given place of the output.
  void endPart(std::size_t end) {
    switch (kindOf(ByteView(output_).subspan(part_.start, end - part_.start))) {
      case PartKind::Name:
        return;
      case PartKind::Dot:
        cutBackTo(part_.start);  // `.` goes with what follows it
        return;
      case PartKind::DotDot:
        climbOut();
        return;
      case PartKind::DotsOnly:
        refuse();
    }
  }

  // `..` takes the part before it as well, back to the separator in front
  // of that part, which stays.
  void climbOut() {
    const std::size_t separatorInFront = part_.start - 1;
    if (separatorInFront <= ROOT) refuse();  // it would climb above the root
    std::size_t previous = separatorInFront - 1;
    while (!isSeparator(output_[previous])) --previous;
    cutBackTo(previous + 1);
  }

  void takeNameByte(Byte byte) {
    if (isInvalidNameByte(byte)) refuse();
    if (isWildByte(byte)) part_.wild = true;
  }

  [[noreturn]] void refuse() const { raiseRunTimeError(BAD_FILE_NAME, site_); }

  CodeAddress site_;
  ByteString output_;
  Part part_;
  // How many bytes at the front came from the current directory and still
  // stand.
  std::size_t directoryPrefix_ = 0;
};

struct DriveSplit {
  Byte letter = 0;
  ByteView rest;
};

// A second byte `:` names the drive (its letter is not tested); otherwise
// the name is on the current drive.
DriveSplit splitDrive(Runtime& runtime, ByteView name) {
  if (name.size() >= 2 && name[1] == COLON) return DriveSplit{toCapital(name[0]), name.subspan(2)};
  const auto currentDrive = runtime.platform.files.getCurrentDrive();
  return DriveSplit{static_cast<Byte>('A' + currentDrive), name};
}

// The drive number the operating system takes for a letter: A is 1.
std::uint8_t driveNumberOf(Byte letter) { return static_cast<std::uint8_t>(letter - ('A' - 1)); }

}  // namespace

NameKind classifyFileName(ByteView name) {
  if (name.size() > DEVICE_NAME_LENGTH && name[DEVICE_NAME_LENGTH] == COLON &&
      isDeviceName(name.first(DEVICE_NAME_LENGTH))) {
    return NameKind::ReservedDevice;
  }
  return NameKind::OrdinaryName;
}

PreparedName prepareFileName(Runtime& runtime, ByteView name) {
  const DriveSplit drive = splitDrive(runtime, name);
  NameBuilder builder(runtime.callSite);
  builder.startWithDrive(drive.letter);
  if (drive.rest.empty() || !isSeparator(drive.rest.front())) {
    const auto directory = runtime.platform.files.getCurrentDirectory(driveNumberOf(drive.letter));
    if (!directory) raiseRunTimeError(DEVICE_UNAVAILABLE, runtime.callSite);
    builder.startInDirectory(*directory);
  }
  for (Byte byte : drive.rest) builder.take(byte);
  PreparedName prepared = builder.finish();
  prepared.typedName.resize(ROOT + drive.rest.size());
  prepared.typedName[0] = drive.letter;
  prepared.typedName[1] = COLON;
  std::ranges::copy(drive.rest, prepared.typedName.begin() + ROOT);
  return prepared;
}

}  // namespace mgvl
