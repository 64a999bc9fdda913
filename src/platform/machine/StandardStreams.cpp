#include "platform/machine/StandardStreams.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/machine/MachineDisplay.hpp"

namespace mgvl::platform::machine {

namespace {

// Gathered output is written once this much has piled up.
constexpr std::size_t OUTPUT_CHUNK = 64 * 1024;

constexpr Handle STANDARD_ERROR = 2;

}  // namespace

// As the old system gave it: a character device its kind; anything else
// (a file, a pipe, a closed handle) the word of a file on drive C, whatever
// drive the host's file is on.
std::uint16_t deviceInformationFor(host::StreamKind kind) {
  switch (kind) {
    case host::StreamKind::Console:
      return DEVICE_IS_CHARACTER_DEVICE | DEVICE_CONSOLE_INPUT | DEVICE_CONSOLE_OUTPUT;
    case host::StreamKind::NullDevice:
      return DEVICE_IS_CHARACTER_DEVICE | DEVICE_NUL;
    case host::StreamKind::BackgroundTerminal:
    case host::StreamKind::OtherDevice:
      return DEVICE_IS_CHARACTER_DEVICE;
    case host::StreamKind::File:
    case host::StreamKind::Closed:
      break;
  }
  return host::DRIVE_C;
}

StandardStreams::StandardStreams(host::HostConsole& console, EndRequests& endRequests,
                                 std::function<void(ByteView)> showOnConsole)
    : console_(console),
      endRequests_(endRequests),
      showOnConsole_(std::move(showOnConsole)),
      gatheredBytes_(new Byte[OUTPUT_CHUNK]) {
  for (int stream = 0; stream < 3; ++stream) {
    const host::StreamKind kind = console_.standardStream(stream);
    consoleHandle_[stream] = kind == host::StreamKind::Console;
    shownAsText_[stream] = kind == host::StreamKind::BackgroundTerminal;
    information_[stream] = deviceInformationFor(kind);
    identity_[stream] = console_.standardStreamIdentity(stream);
  }
}

StandardStreams::~StandardStreams() { flush(); }

bool StandardStreams::isConsole(Handle handle) const {
  return isStandardHandle(handle) && consoleHandle_[handle];
}

DosResult<std::uint16_t> StandardStreams::deviceInformation(Handle handle) const {
  if (!isStandardHandle(handle)) return DosResult<std::uint16_t>::failure(DOS_INVALID_HANDLE);
  return DosResult<std::uint16_t>::success(information_[handle]);
}

DosResult<std::size_t> StandardStreams::write(Handle handle, ByteView bytes) {
  if (!isStandardHandle(handle) || handle == STANDARD_INPUT) {
    return DosResult<std::size_t>::failure(DOS_ACCESS_DENIED);
  }
  if (isConsole(handle)) {
    showOnConsole(bytes);
    return DosResult<std::size_t>::success(bytes.size());
  }
  if (handle == STANDARD_OUTPUT && !shownAsText_[handle]) {
    gather(bytes);
    return DosResult<std::size_t>::success(bytes.size());
  }
  if (keptOut_[handle]) {
    showOnConsole(bytes);
    return DosResult<std::size_t>::success(bytes.size());
  }
  if (!writeOut(handle, bytes)) return DosResult<std::size_t>::failure(DOS_ACCESS_DENIED);
  return DosResult<std::size_t>::success(bytes.size());
}

// A terminal out of the foreground gets its text at once, as its lines are
// shown, so nothing of it is gathered for the last words.
bool StandardStreams::writeOut(Handle handle, ByteView bytes) {
  if (!shownAsText_[handle]) return console_.writeStandard(handle, bytes);
  showAsText(console_, bytes);
  return true;
}

// A terminal that the program is out of the foreground of is not read: the
// system would stop the program until it is brought to the front, and
// then what is typed would be echoed. Its input ends at once.
DosResult<std::size_t> StandardStreams::read(Handle handle, MutableByteView target) {
  if (handle != STANDARD_INPUT) return DosResult<std::size_t>::failure(DOS_ACCESS_DENIED);
  if (shownAsText_[STANDARD_INPUT]) return DosResult<std::size_t>::success(0);
  const host::Result<std::size_t> count = console_.readStandard(target);
  if (!count.ok()) return DosResult<std::size_t>::failure(count.error);
  return DosResult<std::size_t>::success(count.value);
}

void StandardStreams::gather(ByteView bytes) {
  while (!bytes.empty()) {
    if (gatheredLength_ == OUTPUT_CHUNK) flush();
    OutputHeld held(endRequests_);
    const std::size_t length = gatheredLength_;
    const std::size_t count = std::min(bytes.size(), OUTPUT_CHUNK - length);
    std::memcpy(gatheredBytes_.get() + length, bytes.data(), count);
    gatheredLength_ = length + count;
    bytes = bytes.subspan(count);
  }
  if (gatheredLength_ == OUTPUT_CHUNK) flush();
}

// A write that fails loses its bytes silently, as the console's redirected
// route expects. An ending that comes meanwhile waits until the bytes are
// written, so none is written twice.
void StandardStreams::flush() {
  OutputHeld held(endRequests_);
  if (gatheredLength_ == 0) return;
  const ByteView bytes(gatheredBytes_.get(), gatheredLength_);
  if (keptOut_[STANDARD_OUTPUT]) {
    passOn(bytes);
  } else {
    console_.writeStandard(STANDARD_OUTPUT, bytes);
  }
  gatheredLength_ = 0;
}

void StandardStreams::say() { sayFollowedBy(ByteView()); }

void StandardStreams::sayFollowedBy(ByteView words) {
  const int stream = gatheredStream_;
  const std::size_t length = gatheredLength_;
  if (stream != NO_STREAM && length != 0) {
    console_.writeStandard(stream, ByteView(gatheredBytes_.get(), length));
  }
  gatheredLength_ = 0;
  if (stream != NO_STREAM && !words.empty()) console_.writeStandard(stream, words);
}

// ---------------------------------------------------------------------------
// The streams and the program's file

// An identity the host could not tell is no file's.
bool StandardStreams::leadsTo(const FileIdentity& file) const {
  if (file == FileIdentity{}) return false;
  return std::ranges::any_of(identity_, [&](const auto& identity) { return identity == file; });
}

// What was gathered for standard output before the file was found goes
// where the rest will go. Gathered output is written in pieces of 64 KiB
// or at the end, and the program prints a few lines before it looks for
// its file, so none of it has reached the file yet.
void StandardStreams::keepOutOf(const FileIdentity& file) {
  if (file == FileIdentity{}) return;
  OutputHeld held(endRequests_);
  for (const Handle handle : {STANDARD_OUTPUT, STANDARD_ERROR}) {
    if (identity_[handle] == file) keptOut_[handle] = true;
  }
  if (!keptOut_[STANDARD_OUTPUT]) return;
  gatheredStream_ = errorStreamStandsIn() ? STANDARD_ERROR : NO_STREAM;
  flush();
}

// Standard error stands in unless it is the console, where the bytes are
// shown anyway, or leads to the file itself.
bool StandardStreams::errorStreamStandsIn() const {
  return !consoleHandle_[STANDARD_ERROR] && !keptOut_[STANDARD_ERROR];
}

void StandardStreams::passOn(ByteView bytes) {
  showOnConsole(bytes);
  if (errorStreamStandsIn()) writeOut(STANDARD_ERROR, bytes);
}

}  // namespace mgvl::platform::machine
