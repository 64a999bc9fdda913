#include "runtime/FileAccess.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <type_traits>

#include "runtime/FileNames.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

using platform::CriticalError;
using platform::DosErrorCode;
using platform::DosResult;
using platform::Handle;
using platform::SeekOrigin;

namespace {

// The first version of the system that explains its errors (function 59h).
constexpr std::uint8_t EXTENDED_ERRORS_VERSION = 3;

constexpr std::int64_t MAX_POSITION = std::numeric_limits<std::int64_t>::max();

[[noreturn]] void fail(Runtime& runtime, RunTimeErrorCode code) {
  raiseRunTimeError(code, runtime.callSite);
}

bool hasExtendedErrors(const Runtime& runtime) {
  return runtime.dosVersion.major >= EXTENDED_ERRORS_VERSION;
}

bool isSharingOrLockViolation(DosErrorCode extended) {
  return extended == platform::DOS_SHARING_VIOLATION || extended == platform::DOS_LOCK_VIOLATION;
}

// Access denied means "Permission denied" only when another program holds
// the file; every other refusal is a plain access error.
RunTimeErrorCode accessDeniedError(Runtime& runtime) {
  if (hasExtendedErrors(runtime) &&
      isSharingOrLockViolation(runtime.platform.files.getExtendedError())) {
    return PERMISSION_DENIED;
  }
  return PATH_FILE_ACCESS_ERROR;
}

// ---------------------------------------------------------------------------
// The open-file records

OpenFile* findOpenFile(FileTable& table, std::int16_t fileNumber) {
  const auto file = std::ranges::find_if(
      table.open, [fileNumber](const OpenFile& open) { return open.number == fileNumber; });
  return file == table.open.end() ? nullptr : &*file;
}

void giveBackRecord(FileTable& table, Handle handle) {
  std::erase_if(table.open, [handle](const OpenFile& open) { return open.handle == handle; });
}

// The handle is noted while its close is in progress, so that a critical
// error in the middle of it can close it again.
DosResult<platform::Done> closeHandle(Runtime& runtime, Handle handle) {
  runtime.files.closing = handle;
  const auto closed = runtime.platform.files.closeFile(handle);
  runtime.files.closing.reset();
  return closed;
}

struct Closed {
  DosResult<platform::Done> commit;
  DosResult<platform::Done> close;
};

// Every close of an open file goes through here. A file open for writing
// has what it was given put on the disk first, so that a rewrite the disk
// never took cannot pass for done; the close follows whatever the commit
// answered. A critical error in the commit closes the file again, as one in
// the close does.
Closed closeOpenFile(Runtime& runtime, const OpenFile& file) {
  const Handle handle = file.handle;
  Closed closed{DosResult<platform::Done>::success({}), DosResult<platform::Done>::success({})};
  if (file.openForWriting && !file.isDevice) {
    runtime.files.closing = handle;
    closed.commit = runtime.platform.files.commitFile(handle);
  }
  closed.close = closeHandle(runtime, handle);
  return closed;
}

// A failed open leaves neither a record nor an open handle behind.
[[noreturn]] void abandonOpen(Runtime& runtime, Handle handle, RunTimeErrorCode code) {
  giveBackRecord(runtime.files, handle);
  closeHandle(runtime, handle);
  fail(runtime, code);
}

// ---------------------------------------------------------------------------
// Opening: the checks before the platform is asked

struct NameToOpen {
  ByteString canonicalName;
  platform::DosName name;  // what the system's open is given
  bool reservedDevice = false;
};

// Reserved device names stay as typed; they are refused later, after the
// checks of the number.
NameToOpen nameToOpen(Runtime& runtime, ByteView typed) {
  if (typed.empty()) fail(runtime, BAD_FILE_NAME_OR_NUMBER);
  if (classifyFileName(typed) == NameKind::ReservedDevice) {
    return NameToOpen{ByteString(typed.begin(), typed.end()), {}, true};
  }
  PreparedName prepared = prepareFileName(runtime, typed);
  if (prepared.wildMark) fail(runtime, BAD_FILE_NAME);
  return NameToOpen{std::move(prepared.canonicalName), std::move(prepared.name), false};
}

// -1 is the number the run-time keeps for itself; this program has no use
// for it, so it is refused with the other numbers outside 1 to 255.
void checkFileNumber(Runtime& runtime, std::int16_t fileNumber) {
  if (fileNumber < 1 || fileNumber > MAX_FILE_NUMBER) fail(runtime, BAD_FILE_NAME_OR_NUMBER);
  if (findOpenFile(runtime.files, fileNumber) != nullptr) fail(runtime, FILE_ALREADY_OPEN);
}

void checkRecordLength(Runtime& runtime, std::int16_t recordLength) {
  if (recordLength != DEFAULT_RECORD_LENGTH && recordLength <= 0) {
    fail(runtime, ILLEGAL_FUNCTION_CALL);
  }
}

// ---------------------------------------------------------------------------
// Opening: the platform open for each mode

RunTimeErrorCode readOpenError(Runtime& runtime, DosErrorCode code) {
  switch (code) {
    case platform::DOS_PATH_NOT_FOUND:
      return PATH_NOT_FOUND;
    case platform::DOS_ACCESS_DENIED:
      return accessDeniedError(runtime);
    default:
      return FILE_NOT_FOUND;
  }
}

struct Opened {
  Handle handle = 0;
  std::uint8_t access = platform::ACCESS_READ_ONLY;
};

// The existence test: read only, the file neither read nor moved in.
Opened openForReading(Runtime& runtime, const platform::DosName& name) {
  const auto opened = runtime.platform.files.openFile(name, platform::ACCESS_READ_ONLY);
  if (!opened.ok()) fail(runtime, readOpenError(runtime, opened.error));
  return Opened{opened.value, platform::ACCESS_READ_ONLY};
}

// Read and write if the system allows it, else write only, else read only:
// a file that may be read but not written still opens, and its first write
// fails. The open comes after the existence test found the file, so a file
// that is not there now is not made: it was moved or taken away since.
Opened openInByteMode(Runtime& runtime, const platform::DosName& name) {
  platform::DosFiles& files = runtime.platform.files;
  std::uint8_t access = platform::ACCESS_READ_WRITE;
  for (;;) {
    const auto opened = files.openFile(name, access);
    if (opened.ok()) return Opened{opened.value, access};
    switch (opened.error) {
      case platform::DOS_PATH_NOT_FOUND:
        fail(runtime, PATH_NOT_FOUND);
      case platform::DOS_FILE_NOT_FOUND:
        fail(runtime, FILE_NOT_FOUND);
      case platform::DOS_ACCESS_DENIED:
        break;
      default:
        fail(runtime, PATH_FILE_ACCESS_ERROR);
    }
    if (access == platform::ACCESS_READ_ONLY) fail(runtime, accessDeniedError(runtime));
    --access;
  }
}

Opened openForMode(Runtime& runtime, const platform::DosName& name, std::uint8_t mode) {
  switch (mode) {
    case READ_MODE:
      return openForReading(runtime, name);
    case BYTE_MODE:
      return openInByteMode(runtime, name);
    default:
      fail(runtime, BAD_FILE_MODE);
  }
}

// A character device is switched to raw transfer, so that no byte is taken
// as a control key on the way.
void setUpDevice(Runtime& runtime, OpenFile& file) {
  platform::DosFiles& files = runtime.platform.files;
  const auto information = files.getDeviceInformation(file.handle);
  if (!information.ok()) abandonOpen(runtime, file.handle, DEVICE_IO_ERROR);
  if ((information.value & platform::DEVICE_IS_CHARACTER_DEVICE) == 0) return;
  file.isDevice = true;
  file.consoleOutput = (information.value & platform::DEVICE_CONSOLE_OUTPUT) != 0;
  const auto raw = static_cast<std::uint16_t>(
      (information.value & platform::DEVICE_CONTROL_BYTE) | platform::DEVICE_RAW);
  if (!files.setDeviceInformation(file.handle, raw).ok()) {
    abandonOpen(runtime, file.handle, DEVICE_IO_ERROR);
  }
}

void makeRecord(Runtime& runtime, std::int16_t fileNumber, std::uint8_t mode, Opened opened,
                NameToOpen name) {
  try {
    runtime.files.open.push_back(OpenFile{.number = static_cast<std::uint8_t>(fileNumber),
                                          .mode = mode,
                                          .handle = opened.handle,
                                          .openForWriting = opened.access != platform::ACCESS_READ_ONLY,
                                          .canonicalName = std::move(name.canonicalName),
                                          .name = std::move(name.name),
                                          .identity = std::nullopt});
  } catch (const std::bad_alloc&) {
    abandonOpen(runtime, opened.handle, OUT_OF_MEMORY);
  }
  setUpDevice(runtime, runtime.files.open.back());
}

// The open for reading notes which file it found; the open in byte mode of
// the same name must reach that file. One put in its place, or none, means
// the file named is not there any more, and nothing of it is touched.
void checkTheFileFound(Runtime& runtime, OpenFile& file) {
  if (file.isDevice) return;
  const auto identity = runtime.platform.files.getFileIdentity(file.handle);
  file.identity = identity;
  FileTable& table = runtime.files;
  if (file.mode == READ_MODE) {
    table.found.reset();
    if (identity) table.found = FoundFile{file.canonicalName, *identity};
    return;
  }
  if (!table.found || table.found->canonicalName != file.canonicalName) return;
  if (identity != table.found->identity) abandonOpen(runtime, file.handle, FILE_NOT_FOUND);
}

// ---------------------------------------------------------------------------
// Transfers

OpenFile& fileForTransfer(Runtime& runtime, std::int16_t fileNumber, std::int64_t position) {
  if (position < 1) fail(runtime, BAD_RECORD_NUMBER);
  OpenFile* file = findOpenFile(runtime.files, fileNumber);
  if (file == nullptr) fail(runtime, BAD_FILE_NAME_OR_NUMBER);
  if (file->mode != BYTE_MODE) fail(runtime, BAD_FILE_MODE);
  return *file;
}

// A disk file is moved to the place; a device has no place to move to.
void moveToPosition(Runtime& runtime, OpenFile& file, std::int64_t position) {
  file.position = position - 1;
  if (file.isDevice) return;
  if (!runtime.platform.files.moveFilePointer(file.handle, file.position, SeekOrigin::Start).ok()) {
    fail(runtime, BAD_RECORD_NUMBER);
  }
}

std::size_t transferred(Runtime& runtime, const OpenFile& file,
                        const DosResult<std::size_t>& result) {
  if (!result.ok()) fail(runtime, file.isDevice ? DEVICE_IO_ERROR : accessDeniedError(runtime));
  return result.value;
}

void advancePosition(Runtime& runtime, OpenFile& file, std::size_t moved) {
  if (moved > static_cast<std::uint64_t>(MAX_POSITION - file.position)) {
    fail(runtime, BAD_RECORD_NUMBER);
  }
  file.position += static_cast<std::int64_t>(moved);
}

// The console output device is allowed to take one byte fewer than asked.
bool isShortWrite(const OpenFile& file, std::size_t asked, std::size_t moved) {
  if (moved >= asked) return false;
  return !(file.consoleOutput && moved + 1 == asked);
}

// The file is closed before the error is raised, so that what reached it
// stays there whatever happens next.
[[noreturn]] void failShortWrite(Runtime& runtime, const OpenFile& file) {
  const Handle handle = file.handle;
  const RunTimeErrorCode error = file.isDevice ? DEVICE_IO_ERROR : DISK_FULL;
  closeOpenFile(runtime, file);
  giveBackRecord(runtime.files, handle);
  fail(runtime, error);
}

// ---------------------------------------------------------------------------
// Trial transfers

// How a critical error leaves a trial transfer.
struct TrialAbandoned {};

// Marks a trial as in progress for as long as it lasts.
class TrialScope {
 public:
  explicit TrialScope(FileTable& table) : table_(table) { table_.trialInProgress = true; }
  ~TrialScope() { table_.trialInProgress = false; }
  TrialScope(const TrialScope&) = delete;
  TrialScope& operator=(const TrialScope&) = delete;

 private:
  FileTable& table_;
};

// The disk file that a trial may move bytes of, already moved to the place.
OpenFile* fileForTrial(Runtime& runtime, std::int16_t fileNumber, std::int64_t position,
                       std::size_t count) {
  OpenFile* file = findOpenFile(runtime.files, fileNumber);
  if (file == nullptr || file->mode != BYTE_MODE || file->isDevice || position < 1) return nullptr;
  if (count > static_cast<std::uint64_t>(MAX_POSITION - (position - 1))) return nullptr;
  if (!runtime.platform.files.moveFilePointer(file->handle, position - 1, SeekOrigin::Start).ok()) {
    return nullptr;
  }
  file->position = position - 1;
  return file;
}

// One trial: the transfer on the file moved to its place, and what it
// reports; nothing done (false, 0) when the file cannot be tried or a
// critical error abandons the transfer.
template <typename Transfer>
std::invoke_result_t<Transfer, OpenFile&> runTrial(Runtime& runtime, std::int16_t fileNumber,
                                                   std::int64_t position, std::size_t count,
                                                   Transfer transfer) {
  using Outcome = std::invoke_result_t<Transfer, OpenFile&>;
  TrialScope trial(runtime.files);
  try {
    OpenFile* file = fileForTrial(runtime, fileNumber, position, count);
    return file == nullptr ? Outcome{} : transfer(*file);
  } catch (const TrialAbandoned&) {
    return Outcome{};
  }
}

// ---------------------------------------------------------------------------
// Critical errors

enum class FailedUnit : std::uint8_t { Any, Disk, CharacterDevice };

struct CriticalErrorRow {
  std::uint8_t code;
  FailedUnit unit;
  RunTimeErrorCode error;
};

// The first row that fits applies; any other failure is a plain I/O error.
constexpr std::array<CriticalErrorRow, 7> CRITICAL_ERROR_TABLE{{
    {platform::CRITICAL_WRITE_PROTECTED, FailedUnit::Any, PERMISSION_DENIED},
    {platform::CRITICAL_UNKNOWN_UNIT, FailedUnit::Any, DEVICE_UNAVAILABLE},
    {platform::CRITICAL_OUT_OF_PAPER, FailedUnit::Any, OUT_OF_PAPER},
    {platform::CRITICAL_WRITE_FAULT, FailedUnit::Any, DEVICE_FAULT},
    {platform::CRITICAL_NOT_READY, FailedUnit::Disk, DISK_NOT_READY},
    {platform::CRITICAL_UNKNOWN_MEDIA, FailedUnit::Disk, DISK_MEDIA_ERROR},
    {platform::CRITICAL_NOT_READY, FailedUnit::CharacterDevice, DEVICE_TIMEOUT},
}};

// A failure the system does not mark as a disk error is a character
// device's when the device says it is one; otherwise it came from a disk's
// allocation table.
FailedUnit unitOf(const CriticalError& error) {
  if (error.diskError) return FailedUnit::Disk;
  return (error.deviceAttribute & platform::DEVICE_ATTRIBUTE_CHARACTER) != 0
             ? FailedUnit::CharacterDevice
             : FailedUnit::Disk;
}

RunTimeErrorCode criticalRunTimeError(const CriticalError& error, bool sharingViolation) {
  if (sharingViolation) return PERMISSION_DENIED;
  const FailedUnit unit = unitOf(error);
  const auto row = std::ranges::find_if(CRITICAL_ERROR_TABLE, [&](const CriticalErrorRow& r) {
    return r.code == error.code && (r.unit == FailedUnit::Any || r.unit == unit);
  });
  return row == CRITICAL_ERROR_TABLE.end() ? DEVICE_IO_ERROR : row->error;
}

// Never asks the user and never has the system retry: the call in progress
// is abandoned and the failure becomes a run-time error.
class CriticalErrorResponder final : public platform::CriticalErrorHandler {
 public:
  explicit CriticalErrorResponder(Runtime& runtime) : runtime_(runtime) {}

  void onCriticalError(const CriticalError& error) override {
    // The disk reset below may fail in turn; that failure is ignored and the
    // reset goes on.
    if (resettingDisks_) return;
    // A trial is abandoned with nothing done: the run it tried is done
    // again piece by piece, and the failure is met and handled then.
    if (runtime_.files.trialInProgress) throw TrialAbandoned{};
    if (error.code == platform::CRITICAL_WRITE_PROTECTED) resetDisks();
    const bool sharingViolation = noteSharingViolation();
    closeAgain();
    raiseRunTimeError(criticalRunTimeError(error, sharingViolation), runtime_.callSite);
  }

 private:
  // Whatever the system buffered for the write-protected disk is dropped.
  void resetDisks() {
    struct Resetting {
      bool& flag;
      explicit Resetting(bool& f) : flag(f) { flag = true; }
      ~Resetting() { flag = false; }
    } resetting(resettingDisks_);
    runtime_.platform.files.resetDisks();
  }

  bool noteSharingViolation() {
    if (!hasExtendedErrors(runtime_)) return false;
    const bool violation = isSharingOrLockViolation(runtime_.platform.files.getExtendedError());
    // The handler asks for the version once here; the answer is not needed.
    static_cast<void>(runtime_.platform.process.getVersion());
    return violation;
  }

  // The abandoned call may have been a close; it is made again so that the
  // handle does not stay open. A failure now is not reported twice.
  void closeAgain() {
    const auto handle = runtime_.files.closing;
    if (!handle) return;
    runtime_.files.closing.reset();
    runtime_.platform.files.closeFile(*handle);
    giveBackRecord(runtime_.files, *handle);
  }

  Runtime& runtime_;
  bool resettingDisks_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// The services

void openFile(Runtime& runtime, ByteView name, std::int16_t fileNumber, std::int16_t recordLength,
              std::uint8_t mode, CallSite site) {
  enterService(runtime, site);
  NameToOpen target = nameToOpen(runtime, name);
  checkFileNumber(runtime, fileNumber);
  checkRecordLength(runtime, recordLength);
  if (target.reservedDevice) fail(runtime, DEVICE_UNAVAILABLE);
  const Opened opened = openForMode(runtime, target.name, mode);
  // From the byte-mode open until the file is closed, a request to end the
  // program waits, so every pass runs to its end.
  if (mode == BYTE_MODE) runtime.platform.process.holdEndRequests();
  makeRecord(runtime, fileNumber, mode, opened, std::move(target));
  checkTheFileFound(runtime, runtime.files.open.back());
}

void closeAllFiles(Runtime& runtime, CallSite site) {
  enterService(runtime, site);
  while (!runtime.files.open.empty()) {
    const OpenFile& file = runtime.files.open.front();
    const Handle handle = file.handle;
    const bool isDevice = file.isDevice;
    const bool heldEndRequests = file.mode == BYTE_MODE;
    const Closed closed = closeOpenFile(runtime, file);
    giveBackRecord(runtime.files, handle);
    if (heldEndRequests) runtime.platform.process.releaseEndRequests();
    if (!closed.commit.ok()) {
      fail(runtime, closed.commit.error == platform::DOS_DISK_FULL ? DISK_FULL
                                                                   : accessDeniedError(runtime));
    }
    if (!closed.close.ok()) fail(runtime, isDevice ? DEVICE_IO_ERROR : accessDeniedError(runtime));
  }
}

// Three moves: to learn the place, to reach the end, and to come back. The
// place a transfer will use is therefore never disturbed.
std::int64_t fileLength(Runtime& runtime, std::int16_t fileNumber, CallSite site) {
  enterService(runtime, site);
  const OpenFile* file = findOpenFile(runtime.files, fileNumber);
  if (file == nullptr) fail(runtime, BAD_FILE_NAME_OR_NUMBER);
  if (file->isDevice) {
    return file->mode == BYTE_MODE ? static_cast<std::int64_t>(file->deviceBytesWritten) : 1;
  }
  platform::DosFiles& files = runtime.platform.files;
  const auto here = files.moveFilePointer(file->handle, 0, SeekOrigin::Current);
  if (!here.ok() || here.value > static_cast<std::uint64_t>(MAX_POSITION)) {
    fail(runtime, BAD_RECORD_NUMBER);
  }
  const auto end = files.moveFilePointer(file->handle, 0, SeekOrigin::End);
  if (!end.ok() || end.value > static_cast<std::uint64_t>(MAX_POSITION)) {
    fail(runtime, BAD_RECORD_NUMBER);
  }
  const auto back =
      files.moveFilePointer(file->handle, static_cast<std::int64_t>(here.value), SeekOrigin::Start);
  if (!back.ok()) fail(runtime, BAD_RECORD_NUMBER);
  return static_cast<std::int64_t>(end.value);
}

// A short read means the end of the file: the rest of the target is zeros.
std::size_t readAt(Runtime& runtime, std::int16_t fileNumber, std::int64_t position,
                   MutableByteView target, CallSite site) {
  enterService(runtime, site);
  OpenFile& file = fileForTransfer(runtime, fileNumber, position);
  if (target.empty()) return 0;
  moveToPosition(runtime, file, position);
  const std::size_t moved =
      std::min(target.size(),
               transferred(runtime, file, runtime.platform.files.readFile(file.handle, target)));
  advancePosition(runtime, file, moved);
  std::fill(target.begin() + static_cast<std::ptrdiff_t>(moved), target.end(), Byte{0});
  return moved;
}

void writeAt(Runtime& runtime, std::int16_t fileNumber, std::int64_t position, ByteView source,
             CallSite site) {
  enterService(runtime, site);
  OpenFile& file = fileForTransfer(runtime, fileNumber, position);
  if (source.empty()) return;
  moveToPosition(runtime, file, position);
  if (file.isDevice) file.deviceBytesWritten += source.size();
  const std::size_t moved =
      transferred(runtime, file, runtime.platform.files.writeFile(file.handle, source));
  advancePosition(runtime, file, moved);
  if (isShortWrite(file, source.size(), moved)) failShortWrite(runtime, file);
}

std::optional<std::size_t> tryReadRun(Runtime& runtime, std::int16_t fileNumber,
                                      std::int64_t position, MutableByteView target,
                                      CallSite site) {
  enterService(runtime, site);
  return runTrial(runtime, fileNumber, position, target.size(),
                  [&](OpenFile& file) -> std::optional<std::size_t> {
                    const auto read = runtime.platform.files.readFile(file.handle, target);
                    if (!read.ok()) return std::nullopt;
                    const std::size_t moved = std::min(target.size(), read.value);
                    file.position += static_cast<std::int64_t>(moved);
                    std::fill(target.begin() + static_cast<std::ptrdiff_t>(moved), target.end(),
                              Byte{0});
                    return moved;
                  });
}

std::size_t tryWriteRun(Runtime& runtime, std::int16_t fileNumber, std::int64_t position,
                        ByteView source, CallSite site) {
  enterService(runtime, site);
  return runTrial(runtime, fileNumber, position, source.size(), [&](OpenFile& file) {
    const auto written = runtime.platform.files.writeFile(file.handle, source);
    if (!written.ok()) return std::size_t{0};
    const std::size_t moved = std::min(source.size(), written.value);
    file.position += static_cast<std::int64_t>(moved);
    return moved;
  });
}

bool namesAFile(Runtime& runtime, ByteView typed) {
  if (typed.empty() || classifyFileName(typed) == NameKind::ReservedDevice) return false;
  const std::optional<PreparedName> prepared = preparedFileName(runtime, typed);
  return prepared && !prepared->wildMark &&
         runtime.platform.files.findFileIdentity(prepared->name).has_value();
}

// The name is looked up afresh, as an open of it would look it up.
bool isStillTheFileNamed(Runtime& runtime, std::int16_t fileNumber, CallSite site) {
  enterService(runtime, site);
  const OpenFile* file = findOpenFile(runtime.files, fileNumber);
  if (file == nullptr) fail(runtime, BAD_FILE_NAME_OR_NUMBER);
  // A file whose identity the system could not tell at its open is taken
  // as itself.
  if (file->isDevice || !file->identity) return true;
  const auto named = runtime.platform.files.findFileIdentity(file->name);
  return named == file->identity;
}

void installCriticalErrorHandler(Runtime& runtime) {
  if (runtime.criticalErrorHandler) return;
  runtime.criticalErrorHandler = std::make_unique<CriticalErrorResponder>(runtime);
  runtime.replacedCriticalErrorHandler =
      runtime.platform.files.exchangeCriticalErrorHandler(runtime.criticalErrorHandler.get());
}

void restoreCriticalErrorHandler(Runtime& runtime) {
  if (!runtime.criticalErrorHandler) return;
  runtime.platform.files.exchangeCriticalErrorHandler(runtime.replacedCriticalErrorHandler);
  runtime.replacedCriticalErrorHandler = nullptr;
  runtime.criticalErrorHandler.reset();
}

}  // namespace mgvl
