#include "runtime/FileNames.hpp"

#include <algorithm>
#include <cstdint>

#include "runtime/RunTimeError.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

constexpr Byte COLON = ':';
constexpr Byte DOT = '.';
constexpr Byte BACKSLASH = '\\';
constexpr Byte SLASH = '/';

constexpr std::size_t MAX_PART_NAME = 8;
constexpr std::size_t MAX_EXTENSION = 3;
constexpr std::size_t DEVICE_NAME_LENGTH = 4;

// The point just after the drive's colon: nothing in front of it is ever
// taken away again.
constexpr std::size_t ROOT = 2;

// Drive, colon, backslash, the longest current directory the old system
// kept, and the backslash after it.
constexpr std::size_t MAX_DIRECTORY_PREFIX = ROOT + 1 + MAX_CURRENT_DIRECTORY + 1;

bool isSeparator(Byte byte) { return byte == BACKSLASH || byte == SLASH; }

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

// A part of the path being built: a name with its extension, or one of the
// two dot parts that fold away.
enum class PartKind { Name, Dot, DotDot };

struct Part {
  std::size_t start = 0;  // where its first byte stands in the output
  PartKind kind = PartKind::Name;
  std::size_t nameLength = 0;
  bool hasExtension = false;
  std::size_t extensionLength = 0;
  bool wild = false;

  bool isEmpty() const { return kind == PartKind::Name && nameLength == 0 && !hasExtension; }
};

// Builds the full name from the left, one typed byte at a time.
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

  void take(Byte typed) {
    const Byte byte = toCapital(typed);
    appendTested(byte);
    if (isSeparator(byte)) {
      endPart();
    } else if (byte == DOT) {
      takeDot();
    } else {
      takeNameByte(byte);
    }
  }

  PreparedName finish() {
    // A last part `.` or `..` folds as if a separator followed it.
    if (part_.kind != PartKind::Name) foldDotPart();
    return PreparedName{output_, part_.wild};
  }

 private:
  // The length test is made for every byte as it is appended, also for one
  // that the 8.3 limits take away again at once. A current directory deeper
  // than the old system ever kept counts only for what it could have held.
  std::size_t countedLength() const {
    const std::size_t excess =
        directoryPrefix_ > MAX_DIRECTORY_PREFIX ? directoryPrefix_ - MAX_DIRECTORY_PREFIX : 0;
    return output_.size() - excess;
  }

  void testLength() const {
    if (countedLength() > MAX_CANONICAL_NAME) refuse();
  }

  void appendTested(Byte byte) {
    output_.push_back(byte);
    testLength();
  }

  void cutBackTo(std::size_t length) {
    output_.resize(length);
    directoryPrefix_ = std::min(directoryPrefix_, length);
  }

  void endPart() {
    if (part_.kind != PartKind::Name) foldDotPart();
    part_ = Part{output_.size()};
  }

  // `.` goes with what follows it; `..` takes the part before it as well,
  // back to the separator in front of that part, which stays.
  void foldDotPart() {
    if (part_.kind == PartKind::Dot) {
      cutBackTo(part_.start);
      return;
    }
    const std::size_t separatorInFront = part_.start - 1;
    if (separatorInFront <= ROOT) refuse();  // it would climb above the root
    std::size_t previous = separatorInFront - 1;
    while (!isSeparator(output_[previous])) --previous;
    cutBackTo(previous + 1);
  }

  void takeDot() {
    if (part_.isEmpty()) {
      part_.kind = PartKind::Dot;
    } else if (part_.kind == PartKind::Dot) {
      part_.kind = PartKind::DotDot;
    } else if (part_.kind == PartKind::DotDot || part_.hasExtension) {
      refuse();
    } else {
      part_.hasExtension = true;
    }
  }

  void takeNameByte(Byte byte) {
    if (isInvalidNameByte(byte) || part_.kind != PartKind::Name) refuse();
    if (isWildByte(byte)) part_.wild = true;
    if (part_.hasExtension) {
      takeExtensionByte();
    } else if (part_.nameLength < MAX_PART_NAME) {
      ++part_.nameLength;
    } else {
      // A ninth name byte begins the extension, as if a dot stood before it.
      output_.insert(output_.end() - 1, DOT);
      testLength();
      part_.hasExtension = true;
      part_.extensionLength = 1;
    }
  }

  // An extension keeps three bytes; the rest are dropped without a word.
  void takeExtensionByte() {
    if (part_.extensionLength < MAX_EXTENSION) {
      ++part_.extensionLength;
    } else {
      cutBackTo(output_.size() - 1);
    }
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
  return builder.finish();
}

}  // namespace mgvl
