// Any command text, from any current folder: the file name is split off as
// the program splits it, opened through the run-time's file functions over
// the old machine's, and every name the host is asked to look up is kept.
//
// Checked against rules written out here on their own, never the code's
// tables: the host never sees a separator, a byte below 32 or a byte the
// names refuse, nor a `.`, nor a part of nothing but dots and blanks; `..`
// reaches it only as a folder. Which names are refused as bad, and what
// the host's lookups lead to with `.` and `..` taken away, follow a plain
// model of the rules that works part by part (the code works byte by byte);
// the run-time keeps the same full name in capitals. A name and the same
// name in capitals have the same outcome and ask the host for the same
// parts but for their case.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "command/PenScanner.hpp"
#include "platform/host/Host.hpp"
#include "platform/machine/MachineFiles.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/RunTimeError.hpp"
#include "runtime/Runtime.hpp"

namespace {

using namespace mgvl;
namespace host = platform::host;

// A finding names the check it failed.
void require(bool condition, unsigned line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "NameRulesFuzzer.cpp:%u: check failed\n", line);
  std::abort();
}

Byte capitalOf(Byte byte) { return byte >= 'a' && byte <= 'z' ? Byte(byte - 32) : byte; }

ByteString capitals(ByteView bytes) {
  ByteString result(bytes.begin(), bytes.end());
  for (Byte& byte : result) byte = capitalOf(byte);
  return result;
}

bool isSeparator(Byte byte) { return byte == '\\' || byte == '/'; }

bool holds(std::string_view set, Byte byte) {
  return set.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Refused in any part of a name (the drive's own colon apart).
bool isRefusedByte(Byte byte) { return byte < 32 || holds("\"+,:;<=>[]|", byte); }

bool equalsText(ByteView bytes, std::string_view text) {
  return std::ranges::equal(bytes, text, [](Byte b, char c) { return b == Byte(c); });
}

bool isDotsAndBlanks(ByteView part) {
  return std::ranges::all_of(part, [](Byte byte) { return byte == '.' || byte == ' '; });
}

ByteView withoutTrailing(ByteView bytes, std::string_view set) {
  while (!bytes.empty() && holds(set, bytes.back())) bytes = bytes.first(bytes.size() - 1);
  return bytes;
}

// ---------------------------------------------------------------------------
// The machine below the run-time: a host that answers every lookup as the
// case asks, and keeps what it was asked.

class RecordingHost final : public host::HostFiles {
 public:
  bool reservesDeviceNames() override { return true; }
  RecordingHost(host::Drive drive, ByteString folder, std::uint8_t answer)
      : drive_(drive), folder_(std::move(folder)), answer_(answer) {}

  std::vector<host::PathName> asked;

  host::Drive currentDrive() override { return drive_; }
  // Every drive has the same current folder: which one a name begins in
  // cannot change what it leads to.
  host::Result<ByteString> currentFolder(host::Drive) override {
    return host::Result<ByteString>::success(folder_);
  }
  host::Result<host::Entry> lookUp(const host::PathName& name, const host::EntryRule&) override {
    asked.push_back(name);
    if (!name.entry) {
      if (answer_ & 4) return host::Result<host::Entry>::failure(host::PATH_NOT_FOUND);
      return host::Result<host::Entry>::success(host::Entry{{}, host::EntryKind::Folder, {}});
    }
    switch (answer_ & 3) {
      case 0:
        return host::Result<host::Entry>::success(host::Entry{{}, host::EntryKind::File, {1, 1}});
      case 1:
        return host::Result<host::Entry>::success(host::Entry{{}, host::EntryKind::Folder, {1, 2}});
      case 2:
        return host::Result<host::Entry>::failure(host::PATH_NOT_FOUND);
      default:
        return host::Result<host::Entry>::failure(host::FILE_NOT_FOUND);
    }
  }
  host::Result<host::FileId> open(const host::Entry& entry, host::Access) override {
    if (entry.kind != host::EntryKind::File) {
      return host::Result<host::FileId>::failure(host::ACCESS_DENIED);
    }
    return host::Result<host::FileId>::success(1);
  }
  host::Result<std::size_t> read(host::FileId, std::uint64_t, MutableByteView) override {
    return host::Result<std::size_t>::success(0);
  }
  host::Result<std::size_t> write(host::FileId, std::uint64_t, ByteView source) override {
    return host::Result<std::size_t>::success(source.size());
  }
  host::Result<std::uint64_t> seek(host::FileId, std::int64_t, host::SeekOrigin) override {
    return host::Result<std::uint64_t>::success(0);
  }
  host::Result<platform::Done> flush(host::FileId) override {
    return host::Result<platform::Done>::success({});
  }
  platform::FileIdentity identity(host::FileId) override { return {1, 1}; }
  host::Result<platform::Done> close(host::FileId) override {
    return host::Result<platform::Done>::success({});
  }

 private:
  host::Drive drive_;
  ByteString folder_;
  std::uint8_t answer_;
};

// Standard streams that lead to no file.
class NoStreams final : public platform::machine::StandardHandles {
 public:
  platform::DosResult<std::uint16_t> deviceInformation(platform::Handle) const override {
    return platform::DosResult<std::uint16_t>::success(platform::DEVICE_IS_CHARACTER_DEVICE);
  }
  platform::DosResult<std::size_t> write(platform::Handle, ByteView bytes) override {
    return platform::DosResult<std::size_t>::success(bytes.size());
  }
  platform::DosResult<std::size_t> read(platform::Handle, MutableByteView) override {
    return platform::DosResult<std::size_t>::success(0);
  }
  void showOnConsole(ByteView) override {}
  bool leadsTo(const platform::FileIdentity&) const override { return false; }
  void keepOutOf(const platform::FileIdentity&) override {}
};

// The file functions never reach the process or the display.
class NoProcess final : public platform::DosProcess {
 public:
  platform::DosVersion getVersion() override { return {3, 30}; }
  platform::CommandTail takeCommandTail() override { return {}; }
  std::vector<ByteString> environment() override { return {}; }
  void directConsoleOutput(Byte) override {}
  void flushAndReadKey() override {}
  std::optional<ByteString> askWithoutEcho(ByteView) override { return std::nullopt; }
  void tellAtConsole(ByteView) override {}
  bool getExtendedBreakChecking() override { return false; }
  void setExtendedBreakChecking(bool) override {}
  void takeOverDivideError(ByteView, std::uint8_t) override {}
  void giveBackDivideError() override {}
  void pauseBriefly() override {}
  void preferLargePages(std::span<Byte>) override {}
  void holdEndRequests() override {}
  void releaseEndRequests() override {}
  void terminate(std::uint8_t) override { std::abort(); }
};

class NoDisplay final : public platform::Display {
 public:
  std::optional<platform::DisplayMode> readDisplayMode() override { return std::nullopt; }
  void putGlyph(std::uint8_t, std::uint8_t, Byte, Byte) override { std::abort(); }
  void putGlyphs(std::uint8_t, std::uint8_t, ByteView, Byte) override { std::abort(); }
  void scrollUp(std::uint8_t, std::uint8_t, Byte) override { std::abort(); }
  void blankRows(std::uint8_t, std::uint8_t, Byte) override { std::abort(); }
  void setCursorPosition(std::uint8_t, std::uint8_t) override { std::abort(); }
  void setCursorShape(std::uint16_t) override { std::abort(); }
};

struct Case {
  host::Drive drive = 2;
  std::vector<ByteString> folder;  // the current folder's parts, in the host's case
  std::uint8_t answer = 0;
};

ByteString folderText(const std::vector<ByteString>& parts) {
  ByteString text;
  for (const ByteString& part : parts) {
    if (!text.empty()) text.push_back('\\');
    text.insert(text.end(), part.begin(), part.end());
  }
  return text;
}

struct Outcome {
  RunTimeErrorCode error = 0;  // 0: opened
  ByteString canonicalName;    // kept by the run-time for an opened file
  std::vector<host::PathName> asked;
};

// The name opened for reading and closed again, as the program's existence
// test does.
Outcome open(const Case& setting, ByteView name) {
  RecordingHost hostFiles(setting.drive, folderText(setting.folder), setting.answer);
  NoStreams streams;
  platform::machine::MachineFiles files(hostFiles, streams);
  NoProcess process;
  NoDisplay display;
  platform::Platform machine{process, files, display};
  Runtime runtime(machine);
  runtime.dosVersion = process.getVersion();
  Outcome outcome;
  try {
    openFile(runtime, name, 1, DEFAULT_RECORD_LENGTH, READ_MODE);
    require(runtime.files.open.size() == 1);
    outcome.canonicalName = runtime.files.open.front().canonicalName;
    closeAllFiles(runtime);
  } catch (const RaisedRunTimeError& error) {
    outcome.error = error.code;
  }
  outcome.asked = std::move(hostFiles.asked);
  return outcome;
}

// ---------------------------------------------------------------------------
// The rules, part by part.

bool isReservedDevice(ByteView name) {
  if (name.size() < 5 || name[4] != ':') return false;
  const ByteString four = capitals(name.first(4));
  for (std::string_view device :
       {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"}) {
    if (equalsText(four, device)) return true;
  }
  return false;
}

// The machine's own devices, found in any folder by the name before the
// first dot, without its trailing blanks, in any case.
bool isMachineDevice(ByteView entry) {
  const auto dot = std::ranges::find(entry, Byte('.'));
  const ByteString name = capitals(withoutTrailing(ByteView(entry.begin(), dot), " "));
  for (std::string_view device : {"CON", "NUL", "AUX", "PRN", "CLOCK$", "COM1", "COM2", "COM3",
                                  "COM4", "LPT1", "LPT2", "LPT3"}) {
    if (equalsText(name, device)) return true;
  }
  return false;
}

struct Expected {
  bool bad = false;
  Byte driveLetter = 0;
  // What the name leads to with `.` and `..` taken away: its folders from
  // the root and its last part, as typed (the current folder's as the host
  // keeps them).
  std::vector<ByteString> folders;
  ByteString last;
  // The separators as typed: the one after the drive's colon, and the one
  // after each folder (the current folder's are backslashes).
  Byte root = '\\';
  std::vector<Byte> separators;
};

constexpr std::size_t LIMIT = 129;
constexpr std::size_t MOST_OF_CURRENT_FOLDER = 64;

// The length the limit is held against: drive, colon, a backslash and each
// part with the separator after it, where the current folder's parts count
// for no more than the 64 bytes the old system kept of them.
std::size_t countedLength(const std::vector<ByteString>& reached, std::size_t ownParts) {
  std::size_t own = 0;
  std::size_t typed = 0;
  for (std::size_t i = 0; i < reached.size(); ++i) {
    (i < ownParts ? own : typed) += reached[i].size() + 1;
  }
  return 3 + std::min(own, MOST_OF_CURRENT_FOLDER + 1) + typed;
}

Expected expect(const Case& setting, ByteView name) {
  Expected expected;
  ByteView rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    expected.driveLetter = capitalOf(name[0]);
    rest = name.subspan(2);
  } else {
    expected.driveLetter = Byte('A' + setting.drive);
  }
  std::vector<ByteString> reached;
  std::vector<Byte> separators;  // the one after each part reached
  std::size_t ownParts = 0;      // how many of the reached parts are the current folder's
  if (!rest.empty() && isSeparator(rest.front())) {
    expected.root = rest.front();
    rest = rest.subspan(1);
  } else {
    reached = setting.folder;
    separators.assign(reached.size(), '\\');
    ownParts = reached.size();
  }
  std::vector<ByteView> parts;
  for (auto begin = rest.begin();;) {
    const auto end = std::find_if(begin, rest.end(), isSeparator);
    parts.emplace_back(begin, end);
    if (end == rest.end()) break;
    begin = end + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const ByteView part = parts[i];
    const bool last = i + 1 == parts.size();
    // The separator after the part: where the part ends in the name.
    const Byte separator = last ? Byte(0) : *(part.data() + part.size());
    // Every byte is held against the limit as it is written, the
    // separator after the part included.
    if (countedLength(reached, ownParts) + part.size() + (last ? 0 : 1) > LIMIT)
      expected.bad = true;
    if (std::ranges::any_of(part, isRefusedByte)) expected.bad = true;
    if (last && std::ranges::any_of(part, [](Byte b) { return b == '*' || b == '?'; })) {
      expected.bad = true;
    }
    if (equalsText(part, ".")) continue;
    if (equalsText(part, "..")) {
      if (reached.empty()) {
        expected.bad = true;
        continue;
      }
      reached.pop_back();
      separators.pop_back();
      ownParts = std::min(ownParts, reached.size());
      continue;
    }
    if (!part.empty() && part.front() == '.' && isDotsAndBlanks(part)) expected.bad = true;
    reached.emplace_back(part.begin(), part.end());
    separators.push_back(separator);
  }
  // The command line's name always ends in a blank, so its last part is
  // never `.` or `..` (those with a blank are refused).
  require(expected.bad || !reached.empty());
  if (!expected.bad) {
    expected.last = reached.back();
    reached.pop_back();
    separators.pop_back();
    expected.folders = std::move(reached);
    expected.separators = std::move(separators);
  }
  return expected;
}

// The full name the run-time keeps: drive, colon, path from the root, in
// capitals, its separators as typed.
ByteString canonicalOf(const Expected& expected) {
  ByteString full{expected.driveLetter, ':', expected.root};
  for (std::size_t i = 0; i < expected.folders.size(); ++i) {
    full.insert(full.end(), expected.folders[i].begin(), expected.folders[i].end());
    full.push_back(expected.separators[i]);
  }
  full.insert(full.end(), expected.last.begin(), expected.last.end());
  return capitals(full);
}

// ---------------------------------------------------------------------------
// The checks

// Every byte of the first stands in the second, in the same order.
bool isTakenFrom(ByteView taken, ByteView from) {
  auto next = from.begin();
  for (Byte byte : taken) {
    next = std::find(next, from.end(), byte);
    if (next == from.end()) return false;
    ++next;
  }
  return true;
}

// An entry may end in as many blanks as were typed at the end of the name.
void checkPart(const host::NamePart& part, bool isEntry, std::size_t typedBlanks = 0) {
  for (const ByteString* form : {&part.typed, &part.significant}) {
    require(std::ranges::none_of(*form, isSeparator));
    require(std::ranges::none_of(*form, isRefusedByte));  // NUL among them
    require(!equalsText(*form, "."));
    if (isEntry) require(std::ranges::none_of(*form, [](Byte b) { return b == '*' || b == '?'; }));
  }
  if (equalsText(part.typed, "..")) {
    require(!isEntry && equalsText(part.significant, ".."));
    return;
  }
  require(!equalsText(part.significant, ".."));
  // Blanks and dots at the end never pick a file; a part made of them
  // alone names nothing and is not asked for.
  require(withoutTrailing(part.significant, ". ").size() == part.significant.size());
  require(part.typed.empty() || part.typed.front() != '.' || !isDotsAndBlanks(part.typed));
  if (isEntry) {
    require(!part.significant.empty());
    require(withoutTrailing(part.typed, " ").size() + typedBlanks >= part.typed.size());
  }
  // The significant bytes are the typed ones with some taken away, never
  // others: the same in the same order.
  require(isTakenFrom(part.significant, part.typed));
}

// Where the host's lookup leads, `..` taken from the folder reached.
std::vector<ByteString> reachedBy(const Case& setting, const host::PathName& name) {
  std::vector<ByteString> reached;
  if (name.start == host::NameStart::CurrentFolder) reached = setting.folder;
  for (const host::NamePart& folder : name.folders) {
    if (folder.isParent()) {
      require(!reached.empty());
      reached.pop_back();
    } else {
      reached.push_back(folder.typed);
    }
  }
  return reached;
}

void checkAsked(const Case& setting, const Expected& expected, const host::PathName& name,
                std::size_t typedBlanks) {
  require(name.drive == host::Drive(expected.driveLetter - 'A'));
  for (const host::NamePart& folder : name.folders) checkPart(folder, false);
  if (name.entry) checkPart(*name.entry, true, typedBlanks);
  require(reachedBy(setting, name) == expected.folders);
  if (name.entry) {
    ByteString typedLast = ByteString(withoutTrailing(expected.last, " ").begin(),
                                      withoutTrailing(expected.last, " ").end());
    typedLast.insert(typedLast.end(), typedBlanks, ' ');
    require(name.entry->typed == typedLast);
  }
}

bool isOutcomeOfAnOpen(RunTimeErrorCode error) {
  for (RunTimeErrorCode code :
       {RunTimeErrorCode(0), FILE_NOT_FOUND, PATH_NOT_FOUND, PATH_FILE_ACCESS_ERROR}) {
    if (error == code) return true;
  }
  return false;
}

// A first argument told apart by the host may end in blanks of its own
// before the one that ended it: they are the entry's as typed, but the old
// system's rules read the name without them.
void checkName(const Case& setting, ByteView name) {
  const Outcome outcome = open(setting, name);
  if (isReservedDevice(name)) {
    require(outcome.error == DEVICE_UNAVAILABLE && outcome.asked.empty());
    return;
  }
  ByteString asRead(withoutTrailing(name, " ").begin(), withoutTrailing(name, " ").end());
  asRead.push_back(' ');
  const std::size_t typedBlanks = name.size() - asRead.size();
  const Expected expected = expect(setting, asRead);
  if (expected.bad) {
    require(outcome.error == BAD_FILE_NAME && outcome.asked.empty());
    return;
  }
  require(isOutcomeOfAnOpen(outcome.error));
  require(outcome.asked.size() == 1);
  for (const host::PathName& asked : outcome.asked) checkAsked(setting, expected, asked, typedBlanks);
  // A device of the machine's own, or a last part that names nothing: the
  // host is asked only for the folder that holds it.
  const bool namesNothing = withoutTrailing(expected.last, ". ").empty();
  require(outcome.asked.front().entry.has_value() ==
          !(isMachineDevice(expected.last) || namesNothing));
  if (outcome.error == 0) require(outcome.canonicalName == canonicalOf(expected));
}

host::NamePart capitalsOf(const host::NamePart& part) {
  return host::NamePart{capitals(part.typed), capitals(part.significant)};
}

// Capitals change nothing but the case of what the host is asked for.
void checkCapitals(const Case& setting, ByteView name) {
  const ByteString inCapitals = capitals(name);
  const Outcome typed = open(setting, name);
  const Outcome capital = open(setting, inCapitals);
  require(typed.error == capital.error);
  require(typed.canonicalName == capital.canonicalName);
  require(typed.asked.size() == capital.asked.size());
  for (std::size_t i = 0; i < typed.asked.size(); ++i) {
    host::PathName expected = typed.asked[i];
    for (host::NamePart& folder : expected.folders) folder = capitalsOf(folder);
    if (expected.entry) expected.entry = capitalsOf(*expected.entry);
    require(expected == capital.asked[i]);
  }
}

ByteString folderPart(FuzzedDataProvider& input) {
  static constexpr std::string_view LETTERS = "abcXYZ019_-~";
  const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(1, 24);
  ByteString part;
  for (std::size_t i = 0; i < length; ++i) {
    part.push_back(Byte(LETTERS[input.ConsumeIntegralInRange<std::size_t>(0, LETTERS.size() - 1)]));
  }
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Case setting;
  setting.drive = input.ConsumeIntegralInRange<host::Drive>(0, 25);
  setting.answer = input.ConsumeIntegral<std::uint8_t>();
  const std::size_t folderParts = input.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < folderParts; ++i) setting.folder.push_back(folderPart(input));
  const bool argumentsOneByOne = input.ConsumeBool();
  const std::size_t argumentLength = input.ConsumeIntegral<std::uint8_t>();

  // The command text: what the tail holds before its carriage return,
  // without the blanks at either end.
  ByteString text = input.ConsumeRemainingBytes<Byte>();
  text.erase(std::ranges::find(text, Byte('\r')), text.end());
  ByteView typedText = withoutTrailing(text, " ");
  while (!typedText.empty() && typedText.front() == ' ') typedText = typedText.subspan(1);

  // The program splits the text in capitals and takes the name as typed
  // from the same place.
  const FileNameSplit split =
      splitFileName(capitals(typedText),
                    argumentsOneByOne ? std::optional<std::size_t>(argumentLength) : std::nullopt);
  if (!split.found) return 0;
  const ByteView name = typedText.first(split.fileName.size());
  require(capitals(name) == split.fileName && name.back() == ' ');

  checkName(setting, name);
  checkCapitals(setting, name);
  return 0;
}
