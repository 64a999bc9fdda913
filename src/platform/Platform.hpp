#pragma once

// The services of the old machine that the run-time services stand on: the
// operating system's file and process functions and the PC text display.
// Everything above this layer reaches the host only through these three
// interfaces, so a test can run the real run-time over a fake machine and
// another host can be added by writing one more implementation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/ByteString.hpp"
#include "platform/DosName.hpp"
#include "platform/DosTypes.hpp"

namespace mgvl::platform {

// ---------------------------------------------------------------------------
// Handles, access codes and device information (the codes and results of
// the functions are in DosTypes.hpp, which the host shares)

using Handle = std::uint16_t;

// The standard handles every program starts with.
inline constexpr Handle STANDARD_INPUT = 0;
inline constexpr Handle STANDARD_OUTPUT = 1;

// Bits of the device-information word (function 44h, subfunction 0).
inline constexpr std::uint16_t DEVICE_CONSOLE_INPUT = 0x0001;
inline constexpr std::uint16_t DEVICE_CONSOLE_OUTPUT = 0x0002;
inline constexpr std::uint16_t DEVICE_NUL = 0x0004;
inline constexpr std::uint16_t DEVICE_RAW = 0x0020;
inline constexpr std::uint16_t DEVICE_IS_CHARACTER_DEVICE = 0x0080;
// The low byte: the bits of a device that subfunction 1 may set.
inline constexpr std::uint16_t DEVICE_CONTROL_BYTE = 0x00FF;

// The access codes of function 3Dh.
inline constexpr std::uint8_t ACCESS_READ_ONLY = 0;
inline constexpr std::uint8_t ACCESS_WRITE_ONLY = 1;
inline constexpr std::uint8_t ACCESS_READ_WRITE = 2;

struct DosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

// ---------------------------------------------------------------------------
// Critical errors (interrupt 24h)

// What the operating system hands the critical-error handler.
struct CriticalError {
  std::uint8_t code = 0;       // CRITICAL_WRITE_PROTECTED, ... (DosTypes.hpp)
  bool diskError = false;      // the failure was on a disk drive
  std::uint16_t deviceAttribute = 0;  // bit 15 set: a character device
};

inline constexpr std::uint16_t DEVICE_ATTRIBUTE_CHARACTER = 0x8000;

// Called from inside a failing file function. It either leaves by an
// exception (the usual case: the call in progress is abandoned) or returns
// the answer to ignore the failure, after which the function returns as if
// it had done its work.
class CriticalErrorHandler {
 public:
  virtual ~CriticalErrorHandler() = default;
  virtual void onCriticalError(const CriticalError& error) = 0;
};

// ---------------------------------------------------------------------------
// File functions

class DosFiles {
 public:
  virtual ~DosFiles() = default;

  // 3Dh: open an existing file or device with one of the access codes.
  // The name comes as the run-time read it: from the drive's root, else
  // from its current folder, with `.` and `..` for the system to take from
  // the folder they stand in, and letters in the case they were typed, for
  // the old system's names do not tell case apart, but a host's may, and
  // there the name as typed leads to the file meant.
  virtual DosResult<Handle> openFile(const DosName& name, std::uint8_t accessCode) = 0;
  // 3Eh
  virtual DosResult<Done> closeFile(Handle handle) = 0;
  // 68h: what was written through the handle is on the disk when this
  // returns. A disk that cannot take it fails with DOS_DISK_FULL.
  virtual DosResult<Done> commitFile(Handle handle) = 0;
  // The identity of the file open under the handle; nothing for a device or
  // where the host cannot tell.
  virtual std::optional<FileIdentity> getFileIdentity(Handle handle) = 0;
  // The identity of the file a name, as openFile takes it, leads to now,
  // looked up as an open of it would look it up; nothing when it leads to
  // no file (nothing there, a folder, a device). Nothing is opened.
  virtual std::optional<FileIdentity> findFileIdentity(const DosName& name) = 0;
  // 3Fh: the count actually read; fewer at the end of a file.
  virtual DosResult<std::size_t> readFile(Handle handle, MutableByteView target) = 0;
  // 40h: the count actually written; fewer on a full disk.
  virtual DosResult<std::size_t> writeFile(Handle handle, ByteView source) = 0;
  // 42h: the new offset from the start of the file.
  virtual DosResult<std::uint64_t> moveFilePointer(Handle handle, std::int64_t offset,
                                                   SeekOrigin origin) = 0;
  // 44h, subfunctions 0 and 1.
  virtual DosResult<std::uint16_t> getDeviceInformation(Handle handle) = 0;
  virtual DosResult<Done> setDeviceInformation(Handle handle, std::uint16_t information) = 0;
  // 59h: the extended error code of the last failing function.
  virtual DosErrorCode getExtendedError() = 0;
  // 0Dh
  virtual void resetDisks() = 0;
  // 19h: 0 is drive A.
  virtual std::uint8_t getCurrentDrive() = 0;
  // 47h: drive 1 is A. The directory without drive and leading backslash,
  // in capitals with backslashes; empty at the root; nothing for no drive.
  virtual std::optional<ByteString> getCurrentDirectory(std::uint8_t drive) = 0;
  // 35h and 25h on vector 24h: installs a handler, gives back the one it replaces.
  virtual CriticalErrorHandler* exchangeCriticalErrorHandler(CriticalErrorHandler* handler) = 0;
};

// ---------------------------------------------------------------------------
// Process and keyboard functions

class DosProcess {
 public:
  virtual ~DosProcess() = default;

  // 30h
  virtual DosVersion getVersion() = 0;
  // The command tail as the program segment prefix holds it, with the
  // length of the first argument where the host has one (see CommandTail).
  // Given once: the pens are secrets, and the machine keeps no copy of
  // them after; a later call gives an empty tail.
  virtual CommandTail takeCommandTail() = 0;
  // The environment strings, each "NAME=value".
  virtual std::vector<ByteString> environment() = 0;
  // 06h: one byte to standard output, following redirection.
  virtual void directConsoleOutput(Byte byte) = 0;
  // 0Ch with 07h: discard type-ahead, then read one key without echo.
  virtual void flushAndReadKey() = 0;
  // Our own, which the old system did not have: a line typed at the
  // console after the prompt, nothing echoed, with the erase key, the key
  // that erases the line, and Enter. The prompt and the line end are shown
  // at the console only, never among the program's output, which may be
  // redirected. Nothing when the interrupt key ended the typing. The line is
  // a secret: the machine keeps no copy of it.
  virtual std::optional<ByteString> askWithoutEcho(ByteView prompt) = 0;
  // A line shown at the console in the same way, for an answer to what was
  // typed there.
  virtual void tellAtConsole(ByteView line) = 0;
  // 33h: the extended break-checking setting.
  virtual bool getExtendedBreakChecking() = 0;
  virtual void setExtendedBreakChecking(bool on) = 0;
  // Vector 0: a processor divide error from now on writes the given report
  // to standard output and ends the program with the exit code; giving it
  // back ends that.
  virtual void takeOverDivideError(ByteView report, std::uint8_t exitCode) = 0;
  virtual void giveBackDivideError() = 0;
  // The short pause before the key wait.
  virtual void pauseBriefly() = 0;
  // Memory the program is about to write all over takes large pages where
  // the host has them (a hint; see the host's call).
  virtual void preferLargePages(std::span<Byte> memory) = 0;
  // Requests from outside to end the process (a hang-up, a terminate
  // signal, a log-off) wait from hold to release, so that a file is never
  // left half rewritten; one that came meanwhile is carried out by
  // terminate, after the program's last output, instead of the exit code.
  virtual void holdEndRequests() = 0;
  virtual void releaseEndRequests() = 0;
  // 4Ch: the process ends with this code (or as a request held to the end
  // asked); nothing is shown after. A machine of a test may return.
  virtual void terminate(std::uint8_t exitCode) = 0;
};

// ---------------------------------------------------------------------------
// The PC text display

struct DisplayMode {
  std::uint8_t videoMode = 3;
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  std::uint8_t cursorRow = 1;     // 1-based
  std::uint8_t cursorColumn = 1;  // 1-based
  std::uint16_t cursorShape = 0x0607;
};

// Bit 5 of the start line hides the cursor.
inline constexpr std::uint16_t HIDDEN_CURSOR_SHAPE = 0x2000;

// Rows and columns count from 1. A cell holds a glyph of code page 437 and
// an attribute.
class Display {
 public:
  virtual ~Display() = default;

  // Nothing when the display cannot be read.
  virtual std::optional<DisplayMode> readDisplayMode() = 0;
  virtual void putGlyph(std::uint8_t row, std::uint8_t column, Byte glyph, Byte attribute) = 0;
  // A run of glyphs along one row, all of which fit in it.
  virtual void putGlyphs(std::uint8_t row, std::uint8_t column, ByteView glyphs,
                         Byte attribute) = 0;
  // Rows top to bottom, all columns: up one line, the freed line blank.
  virtual void scrollUp(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) = 0;
  // Rows top to bottom, all columns, made blank.
  virtual void blankRows(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) = 0;
  virtual void setCursorPosition(std::uint8_t row, std::uint8_t column) = 0;
  virtual void setCursorShape(std::uint16_t shape) = 0;
};

// The machine a program runs on.
struct Platform {
  DosProcess& process;
  DosFiles& files;
  Display& display;
};

}  // namespace mgvl::platform
