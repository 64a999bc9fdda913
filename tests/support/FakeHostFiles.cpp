#include "support/FakeHostFiles.hpp"

#include <algorithm>
#include <string>

namespace mgvl::testing {

namespace host = platform::host;
using host::Result;

namespace {

// All entries share this volume, so only their numbers tell their identities apart.
constexpr std::uint64_t VOLUME = 7;

ByteString nameOf(std::string_view text) { return bytesOf(text); }

}  // namespace

void FakeHostFiles::scheduleFault(HostOperation operation, HostFault fault, int nthCall,
                                  bool everyLaterCall) {
  // The count from now becomes an absolute call number: after 3 calls, a fault for the 2nd from
  // now is stored for call 5. Several faults can wait for one operation.
  faults_.emplace(operation, ScheduledFault{fault, calls(operation) + nthCall, everyLaterCall});
}

void FakeHostFiles::scheduleFaultAtOffset(HostOperation operation, std::uint64_t offset,
                                          HostFault fault, int nthCoveringCall) {
  offsetFaults_.emplace(operation, OffsetFault{offset, fault, nthCoveringCall, 0});
}

int FakeHostFiles::calls(HostOperation operation) const {
  const auto count = calls_.find(operation);
  return count == calls_.end() ? 0 : count->second;
}

std::optional<HostFault> FakeHostFiles::meet(HostOperation operation) {
  // Every call is counted, whether or not it meets a fault, since scheduleFault builds on this
  // count.
  const int call = ++calls_[operation];
  const auto [first, last] = faults_.equal_range(operation);
  for (auto entry = first; entry != last; ++entry) {
    const ScheduledFault& scheduled = entry->second;
    // A fault stays in the map after it hits; a single one is spent because its call number does
    // not come again. Where two match, the one scheduled first wins.
    if (call == scheduled.nthCall || (scheduled.everyLaterCall && call > scheduled.nthCall)) {
      return scheduled.fault;
    }
  }
  return std::nullopt;
}

std::optional<HostFault> FakeHostFiles::meetAtOffset(HostOperation operation,
                                                     std::uint64_t position, std::size_t count) {
  const auto [first, last] = offsetFaults_.equal_range(operation);
  for (auto entry = first; entry != last; ++entry) {
    OffsetFault& scheduled = entry->second;
    // The bytes covered run from position up to, but not including, position + count. A transfer
    // of no bytes covers nothing and is not counted.
    if (scheduled.offset < position || scheduled.offset >= position + count) continue;
    // With nthCoveringCall 2, the first covering call raises the count to 1 and passes; the second
    // hits, and so does each covering call after it until the faults are cleared.
    if (++scheduled.coveringCalls < scheduled.nthCoveringCall) continue;
    HostFault fault = scheduled.fault;
    // With neither a code nor a count given, the transfer stops right before the offset: offset
    // 512 met from position 500 moves 12 bytes.
    if (fault.code == 0 && !fault.moved) {
      fault.moved = static_cast<std::size_t>(scheduled.offset - position);
    }
    return fault;
  }
  return std::nullopt;
}

// A failure of a call that moves no bytes.
std::optional<host::ErrorCode> FakeHostFiles::failure(HostOperation operation) {
  const auto fault = meet(operation);
  // A fault without a code has been counted by now but lets the call succeed.
  if (!fault || fault->code == 0) return std::nullopt;
  return fault->code;
}

void FakeHostFiles::addFile(std::string_view fullName, std::string_view contents) {
  // An entry already under this name is overwritten and gets a new number. Files open under the
  // name would then reach the new contents, which is why replaceFile detaches first.
  entries_[nameOf(fullName)] =
      Entry{host::EntryKind::File, ++entriesMade_, ByteString(contents.begin(), contents.end())};
}

void FakeHostFiles::addFile(std::string_view fullName, ByteView contents) {
  entries_[nameOf(fullName)] =
      Entry{host::EntryKind::File, ++entriesMade_, ByteString(contents.begin(), contents.end())};
}

void FakeHostFiles::addReadOnlyFile(std::string_view fullName, ByteView contents) {
  addFile(fullName, contents);
  entries_.at(nameOf(fullName)).readOnly = true;
}

void FakeHostFiles::setContents(std::string_view fullName, ByteView contents) {
  // The entry must exist, or at throws. Its number and the positions of open files are left alone,
  // so a position may end up past the new end.
  entries_.at(nameOf(fullName)).contents.assign(contents.begin(), contents.end());
}

void FakeHostFiles::detach(const ByteString& name) {
  const auto entry = entries_.find(name);
  if (entry == entries_.end()) return;
  ByteString hidden = name;
  hidden.push_back(0);
  // The hidden key is the name, a 0 byte and the entry's number: entry 4 gets its name, 0 and "4".
  // The number keeps the keys apart when one name is detached several times.
  const std::string number = std::to_string(entry->second.number);
  hidden.insert(hidden.end(), number.begin(), number.end());
  // Open files follow the entry to its new key; otherwise entryOf would throw for them, or find
  // whatever is put under the old name next.
  for (auto& [file, open] : open_) {
    if (open.name == name) open.name = hidden;
  }
  entries_[hidden] = std::move(entry->second);
  entries_.erase(name);
}

void FakeHostFiles::removeFile(std::string_view fullName) { detach(nameOf(fullName)); }

void FakeHostFiles::replaceFile(std::string_view fullName, ByteView contents) {
  detach(nameOf(fullName));
  addFile(fullName, contents);
}

void FakeHostFiles::scheduleChangeBeforeLengthAsked(int nthAsk, std::function<void()> change) {
  // Stored by absolute count, as the faults are, so changes scheduled at different times keep
  // their places.
  changes_.emplace(lengthAsks_ + nthAsk, std::move(change));
}

void FakeHostFiles::addFolder(std::string_view fullName) {
  entries_[nameOf(fullName)] = Entry{host::EntryKind::Folder, ++entriesMade_, {}};
}

std::optional<std::string> FakeHostFiles::contentsOf(std::string_view fullName) const {
  const auto entry = entries_.find(nameOf(fullName));
  if (entry == entries_.end()) return std::nullopt;
  return std::string(entry->second.contents.begin(), entry->second.contents.end());
}

std::optional<ByteString> FakeHostFiles::fileBytes(std::string_view fullName) const {
  const auto entry = entries_.find(nameOf(fullName));
  if (entry == entries_.end()) return std::nullopt;
  return entry->second.contents;
}

Result<ByteString> FakeHostFiles::currentFolder(host::Drive asked) {
  if (asked != drive) return Result<ByteString>::failure(host::INVALID_DRIVE);
  return Result<ByteString>::success(folder);
}

// The name asked for, written out with one form of each part: from the
// root, or after "C:" from the current folder.
std::string FakeHostFiles::written(const host::PathName& name,
                                   ByteString host::NamePart::*form) const {
  std::string text{static_cast<char>('A' + name.drive), ':'};
  if (name.start == host::NameStart::Root) text += '\\';
  for (const host::NamePart& folder : name.folders) {
    text.append((folder.*form).begin(), (folder.*form).end());
    text += '\\';
  }
  if (name.entry) text.append(((*name.entry).*form).begin(), ((*name.entry).*form).end());
  return text;
}

// A folder of the fake's disk for the entry rule: its entries are those
// named with its path in front, folders included that only hold others.
// The case rule is the old system's; the host's own lookup is exact.
class FakeHostFiles::FolderOnDisk final : public host::FolderEntries {
 public:
  FolderOnDisk(const FakeHostFiles& disk, ByteString path) : disk_(disk), path_(std::move(path)) {}

  Result<bool> holdsExactly(ByteView name) override {
    return Result<bool>::success(disk_.kindAt(below(name)).has_value());
  }
  Result<std::size_t> list() override {
    if (disk_.unlistable.contains(std::string(path_.begin(), path_.end()))) {
      return Result<std::size_t>::failure(host::ACCESS_DENIED);
    }
    listed_.clear();
    ByteString front = path_;
    front.push_back('\\');
    for (const auto& [full, entry] : disk_.entries_) {
      if (full.size() <= front.size() || !std::equal(front.begin(), front.end(), full.begin())) continue;
      const auto end = std::find(full.begin() + static_cast<std::ptrdiff_t>(front.size()), full.end(), '\\');
      ByteString name(full.begin() + static_cast<std::ptrdiff_t>(front.size()), end);
      if (std::ranges::find(listed_, name) == listed_.end()) listed_.push_back(std::move(name));
    }
    return Result<std::size_t>::success(listed_.size());
  }
  bool sameInAnyCase(std::size_t listed, ByteView name) override {
    return sameIgnoringCase(listed_[listed], name);
  }
  Result<bool> hostFinds(ByteView name) override { return holdsExactly(name); }

  ByteString below(ByteView name) const {
    ByteString full = path_;
    full.push_back('\\');
    append(full, name);
    return full;
  }
  const ByteString& listed(std::size_t place) const { return listed_[place]; }

 private:
  const FakeHostFiles& disk_;
  ByteString path_;
  std::vector<ByteString> listed_;
};

// An entry of the disk, or a folder that only holds others.
std::optional<host::EntryKind> FakeHostFiles::kindAt(const ByteString& full) const {
  if (const auto entry = entries_.find(full); entry != entries_.end()) return entry->second.kind;
  ByteString front = full;
  front.push_back('\\');
  const auto after = entries_.lower_bound(front);
  if (after != entries_.end() && after->first.size() > front.size() &&
      std::equal(front.begin(), front.end(), after->first.begin())) {
    return host::EntryKind::Folder;
  }
  return std::nullopt;
}

// The part's entry in the folder, by the rule; nothing when it names none.
std::optional<ByteString> FakeHostFiles::entryIn(const ByteString& folder, const host::NamePart& part,
                                                 const host::EntryRule& rule, host::ErrorCode& failure) const {
  FolderOnDisk entries(*this, folder);
  const auto choice = rule.choose(entries, part);
  if (!choice.ok()) {
    failure = choice.error;
    return std::nullopt;
  }
  switch (choice.value.kind) {
    case host::EntryChoice::Kind::None:
      return std::nullopt;
    case host::EntryChoice::Kind::Typed:
      return entries.below(part.typed);
    case host::EntryChoice::Kind::Significant:
      return entries.below(part.significant);
    case host::EntryChoice::Kind::Listed:
      return entries.below(entries.listed(choice.value.listed));
  }
  return std::nullopt;
}

// Each part in the folder the parts before it reached, by the rule; `..`
// takes the folder before it away.
Result<host::Entry> FakeHostFiles::lookUp(const host::PathName& name, const host::EntryRule& rule) {
  lookedUp.push_back(written(name, &host::NamePart::significant));
  lookedUpAsTyped.push_back(written(name, &host::NamePart::typed));
  if (const auto code = failure(HostOperation::LookUp)) return Result<host::Entry>::failure(*code);
  if (name.drive != drive) return Result<host::Entry>::failure(host::INVALID_DRIVE);
  ByteString path{static_cast<Byte>('A' + name.drive), ':'};
  const std::size_t root = path.size();
  if (name.start == host::NameStart::CurrentFolder && !folder.empty()) {
    path.push_back('\\');
    append(path, folder);
  }
  host::ErrorCode failed = 0;
  for (const host::NamePart& part : name.folders) {
    if (part.isParent()) {
      if (path.size() > root) path.resize(static_cast<std::size_t>(std::find(path.rbegin(), path.rend(), '\\').base() - path.begin()) - 1);
      continue;
    }
    const auto next = entryIn(path, part, rule, failed);
    if (failed != 0) return Result<host::Entry>::failure(failed);
    if (!next || kindAt(*next) != host::EntryKind::Folder) return Result<host::Entry>::failure(host::PATH_NOT_FOUND);
    path = *next;
  }
  // The root is always there.
  if (!name.entry && path.size() == root) {
    return Result<host::Entry>::success(host::Entry{path, host::EntryKind::Folder, {}});
  }
  if (name.entry) {
    const auto found = entryIn(path, *name.entry, rule, failed);
    if (failed != 0) return Result<host::Entry>::failure(failed);
    if (!found) return Result<host::Entry>::failure(host::FILE_NOT_FOUND);
    path = *found;
  }
  const auto entry = entries_.find(path);
  if (entry == entries_.end()) return Result<host::Entry>::success(host::Entry{path, host::EntryKind::Folder, {}});
  return Result<host::Entry>::success(host::Entry{
      entry->first, entry->second.kind, platform::FileIdentity{VOLUME, entry->second.number}});
}

Result<host::FileId> FakeHostFiles::open(const host::Entry& entry, host::Access access) {
  opens.push_back(access);
  if (const auto code = failure(HostOperation::Open)) return Result<host::FileId>::failure(*code);
  const auto found = entries_.find(entry.hostPath);
  // The number is compared as well as the name, so an entry replaced since the lookup is not
  // found, though its name is there again.
  if (found == entries_.end() || found->second.number != entry.identity.file) {
    return Result<host::FileId>::failure(host::FILE_NOT_FOUND);
  }
  if (found->second.kind != host::EntryKind::File ||
      (found->second.readOnly && access != host::Access::Read)) {
    return Result<host::FileId>::failure(host::ACCESS_DENIED);
  }
  // Ids start at 1 and are not used again after a close.
  open_[++filesOpened_] = OpenFile{entry.hostPath, 0};
  return Result<host::FileId>::success(filesOpened_);
}

// A fault cuts the read short, and its code fails it after the bytes
// before the cut have moved.
Result<std::size_t> FakeHostFiles::read(host::FileId file, std::uint64_t position,
                                        MutableByteView target) {
  const ByteString& contents = entryOf(file).contents;
  const std::size_t available =
      position >= contents.size() ? 0 : contents.size() - static_cast<std::size_t>(position);
  std::size_t count = std::min(target.size(), available);
  const std::size_t asked = count;
  auto fault = meet(HostOperation::Read);
  if (!fault) fault = meetAtOffset(HostOperation::Read, position, count);
  if (fault && fault->code != 0 && !fault->moved) {
    transfers.push_back({HostOperation::Read, position, asked, 0, true});
    return Result<std::size_t>::failure(fault->code);
  }
  if (fault && fault->moved) count = std::min(count, *fault->moved);
  std::copy_n(contents.begin() + static_cast<std::ptrdiff_t>(position), count, target.begin());
  const host::ErrorCode code = fault ? fault->code : host::ErrorCode{0};
  transfers.push_back({HostOperation::Read, position, asked, count, code != 0});
  return Result<std::size_t>{count, code};
}

// The same for a write; a disk without room for every byte takes what it
// has room for and reports itself full, as the hosts do.
Result<std::size_t> FakeHostFiles::write(host::FileId file, std::uint64_t position,
                                         ByteView source) {
  ByteString& contents = entryOf(file).contents;
  std::size_t count = source.size();
  auto fault = meet(HostOperation::Write);
  if (!fault) fault = meetAtOffset(HostOperation::Write, position, count);
  if (fault && fault->code != 0 && !fault->moved) {
    transfers.push_back({HostOperation::Write, position, source.size(), 0, true});
    return Result<std::size_t>::failure(fault->code);
  }
  if (fault && fault->moved) count = std::min(count, *fault->moved);
  host::ErrorCode code = fault ? fault->code : 0;
  if (fault && fault->fillsDisk) roomLeft = count;
  if (roomLeft && *roomLeft < count) {
    count = *roomLeft;
    code = host::DISK_FULL;
  }
  if (roomLeft) *roomLeft -= count;
  if (contents.size() < position + count) contents.resize(position + count);
  std::copy_n(source.begin(), count, contents.begin() + static_cast<std::ptrdiff_t>(position));
  transfers.push_back({HostOperation::Write, position, source.size(), count, code != 0});
  return Result<std::size_t>{count, code};
}

Result<std::uint64_t> FakeHostFiles::seek(host::FileId file, std::int64_t offset,
                                          host::SeekOrigin origin) {
  if (origin == host::SeekOrigin::End) {
    lengthsAskedAt.push_back(transfers.size());
    const auto [first, last] = changes_.equal_range(++lengthAsks_);
    for (auto change = first; change != last; ++change) change->second();
  }
  if (const auto code = failure(HostOperation::Seek)) return Result<std::uint64_t>::failure(*code);
  std::uint64_t& position = open_.at(file).position;
  const std::int64_t base = origin == host::SeekOrigin::Start ? 0
                            : origin == host::SeekOrigin::Current
                                ? static_cast<std::int64_t>(position)
                                : static_cast<std::int64_t>(entryOf(file).contents.size());
  if (base + offset < 0) return Result<std::uint64_t>::failure(host::INVALID_FUNCTION);
  position = static_cast<std::uint64_t>(base + offset);
  return Result<std::uint64_t>::success(position);
}

Result<platform::Done> FakeHostFiles::flush(host::FileId file) {
  if (const auto code = failure(HostOperation::Flush)) return Result<platform::Done>::failure(*code);
  const ByteString& name = open_.at(file).name;
  const ByteString& contents = entryOf(file).contents;
  // Copied at this moment, so later writes do not show until the next flush. A detached file is
  // recorded under its hidden key, apart from a new file of the same name.
  flushed[std::string(name.begin(), name.end())] = std::string(contents.begin(), contents.end());
  return Result<platform::Done>::success({});
}

platform::FileIdentity FakeHostFiles::identity(host::FileId file) {
  return platform::FileIdentity{VOLUME, entryOf(file).number};
}

// Closed even when the close reports a failure.
Result<platform::Done> FakeHostFiles::close(host::FileId file) {
  // The id goes first, so openFiles no longer counts the file when a scheduled failure is
  // reported.
  open_.erase(file);
  if (const auto code = failure(HostOperation::Close)) return Result<platform::Done>::failure(*code);
  return Result<platform::Done>::success({});
}

}  // namespace mgvl::testing
