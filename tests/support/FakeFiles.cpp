/*
 * Plays the old system's file calls on maps in memory. Names are first brought to one key by
 * keyOf(), and an open handle keeps that key, not the file, so each transfer looks its file up
 * again and sees changes made meanwhile. Most file calls first pass through meetFault(), which
 * counts the call and may fail it, shorten it or call the critical error handler; reads and writes
 * of disk files then meet the faults tied to an offset. Failures go through fail() or meetFault(),
 * which also leave the extended error for getExtendedError().
 */
#include "support/FakeFiles.hpp"

#include <algorithm>

#include "platform/host/Host.hpp"
#include "platform/machine/DosNames.hpp"
#include "platform/machine/MachineFiles.hpp"

namespace mgvl::testing {

using namespace platform;

namespace {

using machine::FIRST_FILE_HANDLE;
using machine::StandardHandles;

// The enumerators serve as positions in calls_, so FILE_OPERATION_COUNT must grow with them.
std::size_t index(FileOperation operation) { return static_cast<std::size_t>(operation); }

}  // namespace

// The key a file is kept under: its full name from the root, a relative
// name in the current directory and `..` taken away with the folder before
// it, each part by its significant bytes and in capitals, for the old
// system tells neither case nor the bytes that do not pick a file apart.
ByteString FakeFiles::keyOf(ByteView name) const {
  const host::PathName parsed = machine::parsePathName(name);
  std::vector<ByteString> path;
  if (parsed.start == host::NameStart::CurrentFolder) {
    // Splits the current directory at its backslashes. An empty one gives no parts, and the path
    // starts at the root.
    for (auto part = currentDirectory.begin(); part != currentDirectory.end();) {
      const auto end = std::find(part, currentDirectory.end(), '\\');
      path.emplace_back(part, end);
      part = end == currentDirectory.end() ? end : end + 1;
    }
  }
  for (const host::NamePart& folder : parsed.folders) {
    if (!folder.isParent()) {
      path.push_back(folder.significant);
    } else if (!path.empty()) {
      // A parent step at the root is dropped, as there is no folder left to take away.
      path.pop_back();
    }
  }
  // The first byte of the name is taken as the drive letter, so a name must not be empty and must
  // begin with its drive.
  ByteString key{name.front(), ':'};
  for (const ByteString& folder : path) {
    key.push_back('\\');
    append(key, folder);
  }
  // The backslash is written even without folders: a file A.TXT in the root of C has the key
  // C:\A.TXT, and one in WORK has C:\WORK\A.TXT.
  key.push_back('\\');
  if (parsed.entry) append(key, parsed.entry->significant);
  for (Byte& byte : key) byte = toCapital(byte);
  return key;
}

ByteString FakeFiles::keyOf(std::string_view name) const { return keyOf(ByteView(bytesOf(name))); }

// ---------------------------------------------------------------------------
// Set-up and inspection

void FakeFiles::addFile(std::string_view canonicalName, ByteString contents) {
  // A new number each time makes a replaced file another file to the identity functions, even with
  // the same name and contents.
  disk_[keyOf(canonicalName)] = DiskFile{std::move(contents), false, ++filesMade_};
}

void FakeFiles::removeFile(std::string_view canonicalName) {
  disk_.erase(keyOf(canonicalName));
}

void FakeFiles::addReadOnlyFile(std::string_view canonicalName, ByteString contents) {
  disk_[keyOf(canonicalName)] = DiskFile{std::move(contents), true, ++filesMade_};
}

void FakeFiles::addDevice(std::string_view canonicalName, std::uint16_t information) {
  devices_[keyOf(canonicalName)] = information;
}

void FakeFiles::scheduleFault(FileOperation operation, Fault fault, int nthCall,
                              bool everyLaterCall) {
  // The count from now becomes a count from the start: after three calls, nthCall 1 is stored as
  // 4, the number that meetFault() will give the next call.
  faults_.emplace(operation,
                  ScheduledFault{fault, calls_[index(operation)] + nthCall, everyLaterCall});
}

void FakeFiles::scheduleChangeBeforeLengthAsked(int nthAsk, std::function<void()> change) {
  changes_.emplace(lengthAsks_ + nthAsk, std::move(change));
}

void FakeFiles::setContents(std::string_view canonicalName, ByteString contents) {
  // The file must exist, as at() throws otherwise. Only the contents change, so identity and the
  // read-only mark stay.
  disk_.at(keyOf(canonicalName)).contents = std::move(contents);
}

std::optional<ByteString> FakeFiles::contentsOf(std::string_view canonicalName) const {
  const auto file = disk_.find(keyOf(canonicalName));
  if (file == disk_.end()) return std::nullopt;
  return file->second.contents;
}

int FakeFiles::calls(FileOperation operation) const { return calls_[index(operation)]; }

int FakeFiles::closesOf(Handle handle) const {
  const auto count = closes_.find(handle);
  return count == closes_.end() ? 0 : count->second;
}

// ---------------------------------------------------------------------------
// Faults

FakeFiles::Met FakeFiles::meetFault(FileOperation operation) {
  // Counted before anything else is checked, so calls that fail are counted too. Of several faults
  // due at one call, the one scheduled first is met and the others are passed over.
  const int call = ++calls_[index(operation)];
  const auto [first, last] = faults_.equal_range(operation);
  const auto scheduled = std::find_if(first, last, [call](const auto& entry) {
    const ScheduledFault& s = entry.second;
    return call == s.nthCall || (s.everyLaterCall && call > s.nthCall);
  });
  if (scheduled == last) return {};
  return meetFault(scheduled->second.fault);
}

FakeFiles::Met FakeFiles::meetFaultAtOffset(FileOperation operation, std::uint64_t pointer,
                                            std::size_t count) {
  const auto [first, last] = offsetFaults_.equal_range(operation);
  for (auto entry = first; entry != last; ++entry) {
    OffsetFault& scheduled = entry->second;
    // The transfer covers the offsets from pointer up to, but not including, pointer + count; a
    // transfer of no bytes covers none.
    if (scheduled.offset < pointer || scheduled.offset >= pointer + count) continue;
    // Covering calls before the n-th only raise the count. From the n-th on, the fault is met each
    // time.
    if (++scheduled.coveringCalls < scheduled.nthCoveringCall) continue;
    if (scheduled.fault.code == 0 && !scheduled.fault.critical) {
      // With the pointer at 512 and a fault at 600, 88 bytes move and the transfer stops just
      // before the offset. The fault's own `moved` is not used here.
      return Met{std::nullopt, static_cast<std::size_t>(scheduled.offset - pointer),
                 scheduled.fault.fillsDisk};
    }
    return meetFault(scheduled.fault);
  }
  return {};
}

void FakeFiles::scheduleFaultAtOffset(FileOperation operation, std::uint64_t offset,
                                      Fault fault, int nthCoveringCall) {
  offsetFaults_.emplace(operation, OffsetFault{offset, fault, nthCoveringCall, 0});
}

FakeFiles::Met FakeFiles::meetFault(const Fault& fault) {
  if (fault.critical) {
    // Without a handler, the system turns a critical error into an error code.
    const DosErrorCode code = host::criticalErrorCode(fault.critical->code);
    // Set before the handler runs, so that the handler can already ask for the extended error.
    extendedError = fault.extended ? fault.extended : code;
    if (criticalErrorHandler == nullptr) return Met{code, std::nullopt};
    criticalErrorHandler->onCriticalError(*fault.critical);
    return {};  // ignored: the call goes on
  }
  if (fault.code != 0) return Met{fail(fault.code, fault.extended), std::nullopt};
  return Met{std::nullopt, fault.moved, fault.fillsDisk};
}

DosErrorCode FakeFiles::fail(DosErrorCode code, DosErrorCode extended) {
  // An extended code of 0 means the same as the code. A call that succeeds does not clear the
  // value, so it tells of the last failure.
  extendedError = extended ? extended : code;
  return code;
}

Handle FakeFiles::newHandle(OpenHandle open) {
  // The lowest free number is taken, so a closed handle is given out again and closesOf() adds up
  // the closes of all its uses.
  Handle handle = FIRST_FILE_HANDLE;
  while (handles_.contains(handle)) ++handle;
  handles_[handle] = std::move(open);
  return handle;
}

FakeFiles::OpenHandle* FakeFiles::findHandle(Handle handle) {
  const auto open = handles_.find(handle);
  return open == handles_.end() ? nullptr : &open->second;
}

// ---------------------------------------------------------------------------
// The file functions

DosResult<Handle> FakeFiles::openFile(ByteView fullName, std::uint8_t accessCode) {
  // Noted before any fault is met, so refused opens are in the lists as well.
  openAccessCodes.push_back(accessCode);
  openNames.emplace_back(fullName.begin(), fullName.end());
  const Met met = meetFault(FileOperation::Open);
  if (met.failure) return DosResult<Handle>::failure(*met.failure);
  const ByteString name = keyOf(fullName);
  // Devices come before files, so a device hides a disk file of the same name.
  if (const auto device = devices_.find(name); device != devices_.end()) {
    return DosResult<Handle>::success(newHandle(OpenHandle{name, accessCode, 0, device->second}));
  }
  const auto file = disk_.find(name);
  if (file == disk_.end()) return DosResult<Handle>::failure(fail(DOS_FILE_NOT_FOUND));
  if (file->second.readOnly && accessCode > 0) {
    return DosResult<Handle>::failure(fail(DOS_ACCESS_DENIED));
  }
  return DosResult<Handle>::success(newHandle(OpenHandle{name, accessCode, 0, std::nullopt}));
}

DosResult<Done> FakeFiles::closeFile(Handle handle) {
  ++closes_[handle];
  const Met met = meetFault(FileOperation::Close);
  // A scheduled failure leaves the handle open, and it still counts in openHandleCount().
  if (met.failure) return DosResult<Done>::failure(*met.failure);
  if (handles_.erase(handle) == 0) return DosResult<Done>::failure(fail(DOS_INVALID_HANDLE));
  return DosResult<Done>::success({});
}

DosResult<Done> FakeFiles::commitFile(Handle handle) {
  const Met met = meetFault(FileOperation::Commit);
  if (met.failure) return DosResult<Done>::failure(*met.failure);
  const OpenHandle* open = findHandle(handle);
  if (open == nullptr) return DosResult<Done>::failure(fail(DOS_INVALID_HANDLE));
  // Takes a copy, so later writes do not show in `committed` until the next commit. For a device
  // there is nothing to keep, but the call succeeds.
  if (!open->deviceInformation) committed[open->name] = disk_[open->name].contents;
  return DosResult<Done>::success({});
}

// The fake's handles reach their files by name: a handle reports the
// identity of the file under its name now.
std::optional<FileIdentity> FakeFiles::getFileIdentity(Handle handle) {
  const OpenHandle* open = findHandle(handle);
  if (open == nullptr || open->deviceInformation) return std::nullopt;
  const auto file = disk_.find(open->name);
  if (file == disk_.end()) return std::nullopt;
  // The first number is the same for all files; only the second tells them apart.
  return FileIdentity{1, file->second.identity};
}

std::optional<FileIdentity> FakeFiles::findFileIdentity(ByteView name) {
  const auto file = disk_.find(keyOf(name));
  if (file == disk_.end()) return std::nullopt;
  return FileIdentity{1, file->second.identity};
}

DosResult<std::size_t> FakeFiles::readFile(Handle handle, MutableByteView target) {
  const Met met = meetFault(FileOperation::Read);
  if (met.failure) return DosResult<std::size_t>::failure(*met.failure);
  OpenHandle* open = findHandle(handle);
  if (open == nullptr) return DosResult<std::size_t>::failure(fail(DOS_INVALID_HANDLE));
  // A device has no input to give: zero bytes read, as at the end of a file.
  if (open->deviceInformation) return DosResult<std::size_t>::success(0);
  if (open->accessCode == 1) return DosResult<std::size_t>::failure(fail(DOS_ACCESS_DENIED));
  // Asked with the full size of the target, so a fault can be met at an offset past the end of the
  // file.
  const Met atOffset = meetFaultAtOffset(FileOperation::Read, open->pointer, target.size());
  if (atOffset.failure) return DosResult<std::size_t>::failure(*atOffset.failure);
  const ByteString& contents = disk_[open->name].contents;
  // The comparison keeps the unsigned subtraction from wrapping when the pointer is past the end.
  const std::uint64_t available =
      open->pointer < contents.size() ? contents.size() - open->pointer : 0;
  std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(target.size(), available));
  // The smallest limit wins: with room for 512 bytes, 300 left in the file and a fault that moves
  // 100, the read gives 100.
  if (met.moved) count = std::min(count, *met.moved);
  if (atOffset.moved) count = std::min(count, *atOffset.moved);
  std::copy_n(contents.begin() + static_cast<std::ptrdiff_t>(open->pointer), count, target.begin());
  open->pointer += count;
  return DosResult<std::size_t>::success(count);
}

DosResult<std::size_t> FakeFiles::writeFile(Handle handle, ByteView source) {
  // The standard handles leave before the count, so their writes meet no scheduled fault and do
  // not show in calls().
  if (StandardHandles::isStandardHandle(handle)) return streams_.write(handle, source);
  const Met met = meetFault(FileOperation::Write);
  if (met.failure) return DosResult<std::size_t>::failure(*met.failure);
  OpenHandle* open = findHandle(handle);
  if (open == nullptr) return DosResult<std::size_t>::failure(fail(DOS_INVALID_HANDLE));
  std::size_t count = std::min(source.size(), met.moved.value_or(source.size()));
  if (open->deviceInformation) {
    append(deviceOutput, source.first(count));
    return DosResult<std::size_t>::success(count);
  }
  if (open->accessCode == 0) return DosResult<std::size_t>::failure(fail(DOS_ACCESS_DENIED));
  // A full disk is no error here: the call succeeds with zero bytes moved, and the caller has to
  // notice the short count. Devices were served above and still take output.
  if (diskFull_) return DosResult<std::size_t>::success(0);
  // The count may already be cut by the first fault, so an offset beyond the shortened part is not
  // covered.
  const Met atOffset = meetFaultAtOffset(FileOperation::Write, open->pointer, count);
  if (atOffset.failure) return DosResult<std::size_t>::failure(*atOffset.failure);
  count = std::min(count, atOffset.moved.value_or(count));
  // The write that fills the disk still moves its own bytes; the next ones move none.
  // clearFaults() does not empty the disk again.
  diskFull_ = met.fillsDisk || atOffset.fillsDisk;
  ByteString& contents = disk_[open->name].contents;
  // Writing past the end first fills the gap, as the system does.
  if (contents.size() < open->pointer + count) contents.resize(open->pointer + count);
  // The contents reach at least to the end of the write by now. With 10 bytes in the file, the
  // pointer at 15 and 5 to write, they have grown to 20, with zeros in 10 to 14.
  std::copy_n(source.begin(), count, contents.begin() + static_cast<std::ptrdiff_t>(open->pointer));
  open->pointer += count;
  return DosResult<std::size_t>::success(count);
}

DosResult<std::uint64_t> FakeFiles::moveFilePointer(Handle handle, std::int64_t offset,
                                                    SeekOrigin origin) {
  const Met met = meetFault(FileOperation::Move);
  if (met.failure) return DosResult<std::uint64_t>::failure(*met.failure);
  OpenHandle* open = findHandle(handle);
  if (open == nullptr) return DosResult<std::uint64_t>::failure(fail(DOS_INVALID_HANDLE));
  if (open->deviceInformation) return DosResult<std::uint64_t>::success(0);
  if (origin == SeekOrigin::End) {
    // The changes run before the length is taken below, so the move already lands on the new end.
    // A change must leave this handle open, because `open` is used after it.
    const auto [first, last] = changes_.equal_range(++lengthAsks_);
    for (auto change = first; change != last; ++change) change->second();
  }
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<std::int64_t>(open->pointer);
  if (origin == SeekOrigin::End) {
    base = static_cast<std::int64_t>(disk_[open->name].contents.size());
  }
  // A move before the start fails and leaves the pointer alone: from 100, an offset of -100 gives
  // 0 and -101 is refused. A move past the end is allowed.
  if (offset < -base) return DosResult<std::uint64_t>::failure(fail(1));
  open->pointer = static_cast<std::uint64_t>(base + offset);
  return DosResult<std::uint64_t>::success(open->pointer);
}

DosResult<std::uint16_t> FakeFiles::getDeviceInformation(Handle handle) {
  if (StandardHandles::isStandardHandle(handle)) return streams_.deviceInformation(handle);
  const Met met = meetFault(FileOperation::GetDeviceInformation);
  if (met.failure) return DosResult<std::uint16_t>::failure(*met.failure);
  const OpenHandle* open = findHandle(handle);
  if (open == nullptr) return DosResult<std::uint16_t>::failure(fail(DOS_INVALID_HANDLE));
  return DosResult<std::uint16_t>::success(open->deviceInformation.value_or(DISK_FILE_ON_C));
}

DosResult<Done> FakeFiles::setDeviceInformation(Handle handle, std::uint16_t information) {
  const Met met = meetFault(FileOperation::SetDeviceInformation);
  if (met.failure) return DosResult<Done>::failure(*met.failure);
  OpenHandle* open = findHandle(handle);
  if (open == nullptr) return DosResult<Done>::failure(fail(DOS_INVALID_HANDLE));
  // Only the low byte can be set: 0x80D3 with 0x00F3 asked becomes 0x80F3. For a disk file the
  // call succeeds without effect.
  if (open->deviceInformation) {
    open->deviceInformation =
        static_cast<std::uint16_t>((*open->deviceInformation & 0xFF00) | (information & 0x00FF));
  }
  return DosResult<Done>::success({});
}

void FakeFiles::resetDisks() {
  ++diskResets;
  if (criticalErrorOnReset && criticalErrorHandler != nullptr) {
    // Copied and cleared before the handler is called, so the error comes once, even if the
    // handler resets the disks again. Without a handler it stays in place for a later reset.
    const CriticalError error = *criticalErrorOnReset;
    criticalErrorOnReset.reset();
    criticalErrorHandler->onCriticalError(error);
  }
}

// Drive 0 stands for the current drive.
std::optional<ByteString> FakeFiles::getCurrentDirectory(std::uint8_t drive) {
  // currentDrive counts from 0 and the argument from 1, so drive C is 2 there and 3 here. Any
  // drive but the current one has no directory to report.
  if (drive != 0 && drive != currentDrive + 1) return std::nullopt;
  return currentDirectory;
}

CriticalErrorHandler* FakeFiles::exchangeCriticalErrorHandler(CriticalErrorHandler* handler) {
  // The previous handler is returned so that the caller can put it back. With a null handler,
  // critical errors met in file calls become error codes.
  CriticalErrorHandler* previous = criticalErrorHandler;
  criticalErrorHandler = handler;
  return previous;
}

}  // namespace mgvl::testing
