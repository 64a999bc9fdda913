#pragma once

// File access: the five file operations of the encryption command (open for
// reading, open in byte mode, length, positioned read and write, close all)
// over the operating system's file functions, every failure turned into a
// run-time error. It also owns the critical-error handler through which the
// operating system reports device failures in the middle of a call.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ByteString.hpp"
#include "platform/Platform.hpp"
#include "runtime/RunTimeError.hpp"

namespace mgvl {

struct Runtime;

inline constexpr std::uint8_t READ_MODE = 1;
inline constexpr std::uint8_t BYTE_MODE = 32;
inline constexpr std::int16_t MAX_FILE_NUMBER = 255;
inline constexpr std::int16_t DEFAULT_RECORD_LENGTH = -1;

struct OpenFile {
  std::uint8_t number = 0;
  std::uint8_t mode = 0;
  platform::Handle handle = 0;
  bool isDevice = false;
  bool consoleOutput = false;
  bool openForWriting = false;  // the open's access code allows writes
  std::int64_t position = 0;  // 0-based offset after the last transfer
  std::uint64_t deviceBytesWritten = 0;
  ByteString canonicalName;
  platform::DosName name;  // what the system's open was given
  std::optional<platform::FileIdentity> identity;  // of a disk file, from its open
};

// The file that an open for reading found: an open in byte mode of the same
// name must reach this very file, not one put in its place since.
struct FoundFile {
  ByteString canonicalName;
  platform::FileIdentity identity;
};

struct FileTable {
  std::vector<OpenFile> open;
  std::optional<FoundFile> found;
  // The handle whose close is in progress: a critical error in the middle
  // of that close closes it again.
  std::optional<platform::Handle> closing;
  // A trial transfer is in progress: a critical error abandons the trial
  // instead of raising a run-time error.
  bool trialInProgress = false;
};

// Opens the file under the number. The name is the one the user typed, in
// the case it was typed. The byte mode opens only a file that is there, and
// never makes, empties or shortens one.
void openFile(Runtime& runtime, ByteView name, std::int16_t fileNumber,
              std::int16_t recordLength, std::uint8_t mode,
              CallSite site = CallSite::current());

// A file that was open for writing is on the disk before it is closed: a
// disk that cannot take what it was given fails the close as a full disk
// or a device error, never in silence.
void closeAllFiles(Runtime& runtime,
                   CallSite site = CallSite::current());

// The true length of the open file in bytes.
std::int64_t fileLength(Runtime& runtime, std::int16_t fileNumber,
                        CallSite site = CallSite::current());

// Positions count from 1. The count is the size of the buffer; an empty
// buffer makes the call do nothing at all. A read returns how many of the
// bytes the file held; the rest of the target, past its end, is zeros.
std::size_t readAt(Runtime& runtime, std::int16_t fileNumber, std::int64_t position,
                   MutableByteView target,
                   CallSite site = CallSite::current());
void writeAt(Runtime& runtime, std::int16_t fileNumber, std::int64_t position,
             ByteView source,
             CallSite site = CallSite::current());

// Trial transfers of a long run of bytes in byte mode, for speed: one
// platform call moves the whole run, or the trial reports that it did not.
// A trial raises no run-time error, closes nothing and keeps no record of a
// failure; the caller then does the run again piece by piece with readAt
// and writeAt, which meet the failure and end as the piece-by-piece rewrite
// does. A trial read tells how many of the bytes the file held, nothing
// when it failed, and fills the rest of the target with zeros, as readAt
// does. A trial write tells how many bytes
// from the start of the source reached the file: all of them, fewer when
// the write fell short, 0 when it failed. Only a file on a disk is tried.
std::optional<std::size_t> tryReadRun(Runtime& runtime, std::int16_t fileNumber,
                                      std::int64_t position, MutableByteView target,
                                      CallSite site = CallSite::current());
std::size_t tryWriteRun(Runtime& runtime, std::int16_t fileNumber, std::int64_t position,
                        ByteView source, CallSite site = CallSite::current());

// Whether the text, given to openFile as a file name, leads to a file now:
// read by the same name rules and looked up as the open would look it up,
// with nothing opened and nothing raised. A name the rules refuse, a
// device, a pattern, a folder or nothing at all is no file.
bool namesAFile(Runtime& runtime, ByteView typed);

// Whether the name the disk file was opened by still leads to it: false
// once it leads to another file or to none (the file was renamed, replaced
// or deleted since it was opened). A device is always itself.
bool isStillTheFileNamed(Runtime& runtime, std::int16_t fileNumber,
                         CallSite site = CallSite::current());

// The start-up installs the handler; the end of the program puts back the
// one it replaced.
void installCriticalErrorHandler(Runtime& runtime);
void restoreCriticalErrorHandler(Runtime& runtime);

}  // namespace mgvl
