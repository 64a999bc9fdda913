#pragma once

// The host below the old machine: the few calls that differ between the
// operating systems the program runs on. Everything the old machine adds
// (handles and devices, names as the old system sees them, critical-error
// bookkeeping, display memory and the teletype, code page 437 for the
// command line's rules, the reported version) stays above this interface;
// a host only opens, moves bytes, shows cells, reads a key and keeps the
// process alive.
//
// Every failure comes back as an error code of the old system's extended
// error (function 59h): FILE_NOT_FOUND, PATH_NOT_FOUND, ACCESS_DENIED,
// SHARING_VIOLATION and so on. Codes 19 to 31 are critical errors, which
// the old machine takes to its critical-error handler; on a DISK_FULL or
// HANDLE_DISK_FULL the old machine ends a write short instead.
//
// Text across this interface is bytes. The glyphs shown are code page 437;
// names, the command tail and the environment are the host's own bytes
// (Linux passes its bytes as they are; Windows converts its characters to
// code page 437 and back).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/ByteString.hpp"
#include "platform/DosName.hpp"
#include "platform/DosTypes.hpp"

namespace mgvl::platform::host {

// ---------------------------------------------------------------------------
// Results

// The old system's own error codes: those the run-time services tell apart
// are the old machine's names, the rest only the host and the old machine
// speak of.
using ErrorCode = DosErrorCode;

inline constexpr ErrorCode INVALID_FUNCTION = 1;
inline constexpr ErrorCode FILE_NOT_FOUND = DOS_FILE_NOT_FOUND;
inline constexpr ErrorCode PATH_NOT_FOUND = DOS_PATH_NOT_FOUND;
inline constexpr ErrorCode TOO_MANY_OPEN_FILES = DOS_TOO_MANY_OPEN_FILES;
inline constexpr ErrorCode ACCESS_DENIED = DOS_ACCESS_DENIED;
inline constexpr ErrorCode INVALID_HANDLE = DOS_INVALID_HANDLE;
inline constexpr ErrorCode NOT_ENOUGH_MEMORY = 8;
inline constexpr ErrorCode INVALID_DRIVE = DOS_INVALID_DRIVE;
inline constexpr ErrorCode WRITE_PROTECTED = 19;  // the first critical error
inline constexpr ErrorCode NOT_READY = 21;
inline constexpr ErrorCode GENERAL_FAILURE = 31;  // the last critical error
inline constexpr ErrorCode SHARING_VIOLATION = DOS_SHARING_VIOLATION;
inline constexpr ErrorCode LOCK_VIOLATION = DOS_LOCK_VIOLATION;
inline constexpr ErrorCode HANDLE_DISK_FULL = DOS_DISK_FULL;
inline constexpr ErrorCode CANNOT_MAKE_DIRECTORY_ENTRY = DOS_CANNOT_MAKE_DIRECTORY_ENTRY;
inline constexpr ErrorCode DISK_FULL = 112;
// A program runs from the file, so no one may write it (Linux's ETXTBSY):
// to the old machine the file is held by another program whatever access
// is asked for, not only against writing.
inline constexpr ErrorCode PROGRAM_FILE_BUSY = 170;

// A critical error's code as the critical-error handler is given it (0 is
// a write-protected disk), for codes 19 to 31.
constexpr bool isCriticalError(ErrorCode code) {
  return code >= WRITE_PROTECTED && code <= GENERAL_FAILURE;
}
constexpr std::uint8_t criticalCodeOf(ErrorCode code) {
  return static_cast<std::uint8_t>(code - WRITE_PROTECTED);
}
constexpr ErrorCode criticalErrorCode(std::uint8_t criticalCode) {
  return static_cast<ErrorCode>(WRITE_PROTECTED + criticalCode);
}
constexpr bool isDiskFull(ErrorCode code) { return code == HANDLE_DISK_FULL || code == DISK_FULL; }

// A value, or the code of the failure instead; the old machine's own
// result, so that what a host gives needs no translation.
using platform::Done;
template <typename T>
using Result = platform::DosResult<T>;

// ---------------------------------------------------------------------------
// Names and files

// Which file a name or an open file reaches: equal identities, the same
// file, whatever names lead to it.
using platform::FileIdentity;

// Drives count from 0 for A; a host without drive letters has only C.
using platform::Drive;
using platform::DRIVE_C;

// One part of a name, as typed and by its significant bytes, and where the
// parts of a name begin (see DosName.hpp).
using platform::NamePart;
using platform::NameStart;

// A name as the old machine hands it to the host, parsed once: the drive,
// where the name begins (the drive's root, or its current folder as the
// host keeps it), the folders on the way in the order typed, and the entry
// at the end. `..` stands among the folders as it was typed, for the host
// to take from the folder that the parts before it reached; `.` is gone.
// Without an entry the name is the last folder reached (it ended in a
// separator).
struct PathName {
  Drive drive = 0;
  NameStart start = NameStart::Root;
  std::vector<NamePart> folders;
  std::optional<NamePart> entry;

  friend bool operator==(const PathName&, const PathName&) = default;
};

enum class EntryKind : std::uint8_t { File, Folder, Other };

// A directory entry that a lookup found. The host path is the host's own
// spelling of the whole name (its encoding is the host's business); the
// identity is what an open of the entry must meet again.
struct Entry {
  ByteString hostPath;
  EntryKind kind = EntryKind::Other;
  FileIdentity identity;
};

// What a host can tell of one folder, for the one rule that picks the
// entry a part of a name names (written once, in the old machine, and
// handed to lookUp). Names here are the old machine's bytes; the host
// compares them with its entries in its own spelling.
class FolderEntries {
 public:
  // The folder holds an entry of exactly this name, asked of the host by
  // the name: the same bytes, whatever its case rule.
  virtual Result<bool> holdsExactly(ByteView name) = 0;
  // The folder's entries are read, for the calls below to go through them
  // by their place in the list, from 0; the count, or ACCESS_DENIED when
  // the folder may be passed through but not listed.
  virtual Result<std::size_t> list() = 0;
  // The listed entry's name, or its short name where the host keeps one,
  // equals the name but for case, by the host's own case rule.
  virtual bool sameInAnyCase(std::size_t listed, ByteView name) = 0;
  // Where the folder cannot be listed: the host's own lookup finds an
  // entry of the name, comparing names as it does.
  virtual Result<bool> hostFinds(ByteView name) = 0;

 protected:
  ~FolderEntries() = default;
};

// The entry a part of a name names in a folder: none, the name as typed,
// its significant bytes, or the entry listed at a place, in its own
// spelling.
struct EntryChoice {
  enum class Kind : std::uint8_t { None, Typed, Significant, Listed };
  Kind kind = Kind::None;
  std::size_t listed = 0;

  friend bool operator==(const EntryChoice&, const EntryChoice&) = default;
};

// The one rule that picks the entry, over a folder's primitives.
class EntryRule {
 public:
  virtual Result<EntryChoice> choose(FolderEntries& folder, const NamePart& part) const = 0;

 protected:
  ~EntryRule() = default;
};

enum class Access : std::uint8_t { Read, Write, ReadWrite };

using platform::SeekOrigin;

// An open host file; only the host that opened it knows what it stands for.
using FileId = std::uintptr_t;

// ---------------------------------------------------------------------------
// The terminal

struct TerminalSize {
  unsigned columns = 80;
  unsigned rows = 25;
};

// The cursor as the terminal shows it: visible or not, and how much of its
// cell it fills, from 1 to 100 per cent.
struct CursorLook {
  bool visible = true;
  unsigned size = 25;

  friend bool operator==(const CursorLook&, const CursorLook&) = default;
};

// What the terminal does for the old system's control bytes in its output,
// decoded by the old machine.
enum class TerminalControl : std::uint8_t { Bell, Backspace, LineFeed, CarriageReturn };

// A key typed at the terminal, as a line typed without echo takes it: a
// character (its bytes as the command line would hold it), or one of the
// keys that edit or end the line, each host's own (the erase key, the key
// that erases the line, the interrupt key, the end of input). Keys that
// are none of these (an arrow, a function key) are Other.
struct TypedKey {
  enum class Kind : std::uint8_t { Character, Enter, Erase, EraseLine, Interrupt, Other };
  Kind kind = Kind::Other;
  ByteString character;
};

// What the standard handles 0, 1 and 2 lead to. A BackgroundTerminal is
// the terminal of a program that started out of its foreground (on Linux,
// another process group in front of it: `mgvl F 7 &`, `timeout 5 mgvl F
// 7`): to the old machine a device that is not the console, so its output
// is redirected, and shown at the terminal's own cursor as text
// (writeGlyphs, writeControl, present), never drawn.
enum class StreamKind : std::uint8_t {
  Console,
  BackgroundTerminal,
  NullDevice,
  OtherDevice,
  File,
  Closed
};

// ---------------------------------------------------------------------------
// The host

// What the old machine writes when the process must end at once (its
// buffered console bytes, a report), with writeStandard and nothing else.
// On Linux it is said in a signal handler; on Windows in a thread of its
// own or an exception handler. The object carries what it writes, so two
// machines in one process each have their own.
class LastWords {
 public:
  virtual void say() = 0;

 protected:
  ~LastWords() = default;
};

// Drives, names and files.
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // --- Drives and names

  // The drive that names without a drive letter are on.
  virtual Drive currentDrive() = 0;
  // The host's own names hold the old system's device names (CON, NUL,
  // AUX and the rest, in every folder, as Windows keeps them), so no file
  // can have one; where they do not (Linux), a file may be named so.
  virtual bool reservesDeviceNames() = 0;
  // The drive's current folder as the host keeps it, in the old system's
  // form: no drive, no leading backslash, backslashes between the parts,
  // empty at the root. INVALID_DRIVE for a drive the host does not have.
  virtual Result<ByteString> currentFolder(Drive drive) = 0;
  // The entry a name leads to, found one folder at a time from where the
  // name begins, each part in the folder that the parts before it reached,
  // the entry picked by the rule given. `..` is each host's own: Linux
  // takes it from the folder reached (its parent as the kernel takes it,
  // past a symbolic link), as every Linux program does; Windows folds it
  // away with the folder before it, as text, before anything is looked up,
  // as Windows does. A missing or ambiguous entry is FILE_NOT_FOUND, a
  // folder on the way that is not there (or is no folder) PATH_NOT_FOUND,
  // a missing drive INVALID_DRIVE, a name holding UNREPRESENTABLE
  // FILE_NOT_FOUND.
  virtual Result<Entry> lookUp(const PathName& name, const EntryRule& rule) = 0;

  // --- Files

  // Opens the file that the entry found, and no other: one that is no
  // longer there, or is another file now (another identity), is
  // FILE_NOT_FOUND. Never creates or empties a file. Opened for reading, the
  // file is shared with other readers only; opened for writing, with no
  // one; a file that another program holds against this access is
  // SHARING_VIOLATION, one that a program runs from PROGRAM_FILE_BUSY. A
  // file that is not a plain file of a disk (a folder, a device, a file of
  // the kernel's own file systems) is ACCESS_DENIED, and is not opened.
  virtual Result<FileId> open(const Entry& entry, Access access) = 0;
  // Bytes move at the place given, counted from the start of the file: the
  // place of the next transfer is the caller's to keep, so that moving it
  // costs no call.
  //
  // The count read; fewer than asked only at the end of the file.
  virtual Result<std::size_t> read(FileId file, std::uint64_t place, MutableByteView target) = 0;
  // The count written. A failure part way (a full disk, DISK_FULL) is
  // reported with the count written before it as the result's value.
  virtual Result<std::size_t> write(FileId file, std::uint64_t place, ByteView source) = 0;
  // Where a move by the offset from the origin leads, from the start of the
  // file, or the host's failure for a place before the start: from the end
  // it tells the file's length.
  virtual Result<std::uint64_t> seek(FileId file, std::int64_t offset, SeekOrigin origin) = 0;
  // What was written is on the disk when this returns, or its failure is
  // reported (DISK_FULL where the disk could not take it).
  virtual Result<Done> flush(FileId file) = 0;
  virtual FileIdentity identity(FileId file) = 0;
  // Gives the file and its sharing up; the file is closed even on failure.
  virtual Result<Done> close(FileId file) = 0;
};

// The standard streams and the terminal (the console window).
class HostConsole {
 public:
  virtual ~HostConsole() = default;

  // --- The standard streams

  virtual StreamKind standardStream(int stream) = 0;
  // Which file the stream leads to, as identity() tells it for an open
  // file, so that the old machine can keep the streams off the file it
  // rewrites; nothing for a closed stream or where the host cannot tell.
  virtual std::optional<FileIdentity> standardStreamIdentity(int stream) = 0;
  // Bytes to standard output or error as they are: no translation of line
  // ends or characters. False when the stream refuses them. Safe to call
  // from LastWords.
  virtual bool writeStandard(int stream, ByteView bytes) = 0;
  virtual Result<std::size_t> readStandard(MutableByteView target) = 0;

  // --- The terminal (the console window)

  // Nothing when the process has no terminal, or started out of its
  // foreground; the old machine then keeps an 80 x 25 display that shows
  // nothing. A terminal that the program had and lost meanwhile (Ctrl-Z and
  // `bg` on Linux) is drawn on again, from the picture as it stands, once
  // it is the program's again; until then nothing is drawn, no key awaited
  // and its modes are left alone.
  virtual std::optional<TerminalSize> terminalSize() = 0;
  // A run of glyphs along one row, rows and columns counted from 1, each
  // the glyph shown (the old machine has already made the glyphs that
  // show as blanks blank); glyphs past the row's end are not shown. The
  // terminal's own colours: the program draws in light grey on black.
  virtual void showGlyphs(unsigned row, unsigned column, ByteView glyphs) = 0;
  virtual void placeCursor(unsigned row, unsigned column, CursorLook look) = 0;
  // Output shown as the terminal shows any program's output, at its own
  // cursor: glyphs as they are shown, and the control bytes' moves and the
  // bell. For the old system's output before the program has drawn
  // anything, when where the cells stand is not known; the bell also
  // after; and the text of a BackgroundTerminal stream. This text is all
  // a program out of the terminal's foreground sends it, and only where
  // the terminal lets such a program write.
  virtual void writeGlyphs(ByteView glyphs) = 0;
  virtual void writeControl(TerminalControl control) = 0;
  // The terminal shows everything sent to it.
  virtual void present() = 0;
  // Type-ahead discarded, then one key press awaited; at once when there is
  // no terminal or it is gone.
  virtual void waitForKey() = 0;
  // One key typed at the terminal, nothing echoed; Enter at once when there
  // is no terminal, it is gone, or its input ends (the end-of-input key at
  // the start of a line ends it too). A request to end that comes meanwhile
  // is the interrupt key. What is typed is a secret: the host keeps no copy.
  virtual TypedKey readTypedKey() = 0;
  // The end of the program: the terminal's own modes and cursor again, the
  // next output on the line after the given row; with row 0, where the
  // cursor stands.
  virtual void handBackTerminal(unsigned lastRow) = 0;
};

// The command line after the program's name (see DosTypes.hpp).
using platform::CommandTail;

// The process: its command line, environment, break keys, signals and
// events, and the divide error.
class HostProcess {
 public:
  virtual ~HostProcess() = default;

  // --- The process

  // The command line after the program's name (see CommandTail): on Linux
  // the arguments' bytes as they are, on Windows in code page 437, where a
  // character the code page does not have becomes UNREPRESENTABLE, which
  // no name may hold. Every copy of the command line in the process's
  // memory is overwritten on the way: the pens are secrets. Only the first
  // call has anything to give.
  virtual CommandTail takeCommandTail() = 0;
  // The environment strings, each "NAME=value", as the command tail's bytes.
  virtual std::vector<ByteString> environment() = 0;
  // The break keys (Ctrl-C, Ctrl-Break, and on Linux the quit key) are
  // ignored while off; on again, they do what they did before.
  virtual void setBreakKeys(bool on) = 0;
  // From holdEndRequests to releaseEndRequests, whatever would end the
  // process from outside and can wait (terminating signals; the console's
  // close, log-off and shut-down events) waits; the pairs nest. At the last
  // release a request that came meanwhile ends the process at once, with
  // the last words and the terminal given back. The old machine's one
  // guard (EndRequests) takes the host's hold for all of its own, while it
  // changes what its last words write and while the file is rewritten; a
  // request that came during a rewrite it keeps held to the program's end.
  virtual void holdEndRequests() = 0;
  virtual void releaseEndRequests() = 0;
  // A request to end has come (and waits).
  virtual bool endRequested() = 0;
  // Ends the process: as a request that came asks, if one did (after the
  // terminal is given back); otherwise with the exit code.
  [[noreturn]] virtual void endProcess(std::uint8_t exitCode) = 0;
  // Outside a hold, an ending signal or event says the last words, gives
  // the terminal back and ends as it asks. Nothing: no last words.
  virtual void setLastWords(LastWords* words) = 0;
  // A processor divide error says the last words and ends the process
  // with the given code; the call with nothing gives the fault back.
  virtual void catchDivideError(LastWords* words, std::uint8_t exitCode) = 0;
  virtual void pause(unsigned milliseconds) = 0;
  // Memory that is about to be written all over, not yet touched: where the
  // system has large pages for it, it takes them, so that its pages come
  // with a few faults rather than one for every 4 KiB. A hint: the memory
  // works the same without.
  virtual void preferLargePages(std::span<Byte> memory) = 0;
};

// The whole host a program runs on.
struct Host {
  HostFiles& files;
  HostConsole& console;
  HostProcess& process;
};

// The host of this process, which owns what it is made of.
class ProcessHost {
 public:
  virtual ~ProcessHost() = default;
  virtual Host host() = 0;
};

// Each host defines it: the host of the process, from its arguments; the
// build links the one host of the target system.
std::unique_ptr<ProcessHost> makeHost(int argc, char** argv);

// The byte a character of the command line or the environment becomes on
// a host that converts them (Windows) when code page 437 has no place for
// it: a control byte, which the old
// system's names refuse ("Bad file name"), so it can never lead to a file.
inline constexpr Byte UNREPRESENTABLE = 0x01;

}  // namespace mgvl::platform::host
