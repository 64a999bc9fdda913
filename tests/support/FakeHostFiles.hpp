#pragma once

// A host's files in memory, under the real old machine: entries by their
// full names, found by the significant bytes of the parts the machine asks
// for (the host's own lookup rules are the host's tests' business), and
// faults a test schedules the way a fault-injecting file-system shim does:
// for the n-th call of an operation (and every later one), or for the
// n-th read or write whose bytes cover an offset; a failure with the
// host's code (19 to 31 a critical error), a transfer cut short, a disk
// that holds only so many more bytes. It records what the machine asked of
// it.

#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/Host.hpp"
#include "support/ByteOrder.hpp"

namespace mgvl::testing {

enum class HostOperation : std::uint8_t { LookUp, Open, Read, Write, Seek, Flush, Close };

// What a call meets: a failure with the code, or, with `moved`, a read or a
// write that moves only so many bytes, and then reports the failure (if
// there is a code) with that count, as a host does for a full disk.
struct HostFault {
  platform::host::ErrorCode code = 0;
  std::optional<std::size_t> moved;
  // After this write the disk is full: every later write, wherever it
  // goes, moves nothing.
  bool fillsDisk = false;
};

class FakeHostFiles final : public platform::host::HostFiles {
 public:
  platform::host::Drive currentDrive() override { return drive; }
  bool reservesDeviceNames() override { return devicesReserved; }
  platform::host::Result<ByteString> currentFolder(platform::host::Drive drive) override;
  platform::host::Result<platform::host::Entry> lookUp(
      const platform::host::PathName& name, const platform::host::EntryRule& rule) override;
  platform::host::Result<platform::host::FileId> open(const platform::host::Entry& entry,
                                                      platform::host::Access access) override;
  platform::host::Result<std::size_t> read(platform::host::FileId file, std::uint64_t place,
                                           MutableByteView target) override;
  platform::host::Result<std::size_t> write(platform::host::FileId file, std::uint64_t place,
                                            ByteView source) override;
  platform::host::Result<std::uint64_t> seek(platform::host::FileId file, std::int64_t offset,
                                             platform::host::SeekOrigin origin) override;
  platform::host::Result<platform::Done> flush(platform::host::FileId file) override;
  platform::FileIdentity identity(platform::host::FileId file) override;
  platform::host::Result<platform::Done> close(platform::host::FileId file) override;

  // Set-up.
  void addFile(std::string_view fullName, std::string_view contents = {});
  void addFile(std::string_view fullName, ByteView contents);
  void addFolder(std::string_view fullName);
  // Opens for writing are refused (ACCESS_DENIED), as for a read-only file.
  void addReadOnlyFile(std::string_view fullName, ByteView contents);
  // The file keeps its identity and takes the new contents, as one that
  // another program shortens, lengthens or rewrites.
  void setContents(std::string_view fullName, ByteView contents);
  // Another program takes the entry away, or puts a new file in its place
  // (a new identity); a file open under the name stays the old one, as a
  // host's open file does.
  void removeFile(std::string_view fullName);
  void replaceFile(std::string_view fullName, ByteView contents);
  // Another program at work on the disk: the change is made just before
  // the n-th time from now that a file's position is moved to its end
  // (its length asked).
  void scheduleChangeBeforeLengthAsked(int nthAsk, std::function<void()> change);
  // The next call of the operation fails with the code.
  void failNext(HostOperation operation, platform::host::ErrorCode code) {
    scheduleFault(operation, HostFault{code, std::nullopt});
  }
  // The fault hits the n-th call of the operation from now on (1: the
  // next), or that call and every later one.
  void scheduleFault(HostOperation operation, HostFault fault, int nthCall = 1,
                     bool everyLaterCall = false);
  // The fault hits a read or a write whose bytes cover the file offset,
  // from the n-th such call on, as a bad sector does: with a code, the
  // call fails; without one, it moves the bytes before the offset only.
  void scheduleFaultAtOffset(HostOperation operation, std::uint64_t offset, HostFault fault,
                             int nthCoveringCall = 1);
  void clearFaults() {
    faults_.clear();
    offsetFaults_.clear();
  }

  platform::host::Drive drive = 2;  // C
  // As on Windows, unless a test says else: a folder holds no file of a
  // device's name.
  bool devicesReserved = true;
  // Folders (full names, "C:\\WORK") that may be passed through but not listed.
  std::set<std::string> unlistable;
  ByteString folder = bytesOf("Work\\Sub");  // C's current folder, in the host's case
  std::optional<std::size_t> roomLeft;        // nothing: room for everything

  // Inspection.
  std::optional<std::string> contentsOf(std::string_view fullName) const;
  std::optional<ByteString> fileBytes(std::string_view fullName) const;
  // Every name asked for, in order, each part by its significant bytes
  // ("C:\WORK\A.TX", "C:..\A"), and again as typed.
  std::vector<std::string> lookedUp;
  std::vector<std::string> lookedUpAsTyped;
  std::vector<platform::host::Access> opens;
  std::size_t openFiles() const { return open_.size(); }
  int calls(HostOperation operation) const;
  // How many times a file's length was asked (its position moved to its end).
  int lengthsAsked() const { return lengthAsks_; }
  // Every file's contents at its last flush, by full name.
  std::map<std::string, std::string> flushed;
  // Every read and write, in order: where it started, how many bytes it
  // was for (a read: as many as the file holds from there) and how many
  // it moved, and whether it failed.
  struct Transfer {
    HostOperation operation = HostOperation::Read;
    std::uint64_t position = 0;
    std::size_t asked = 0;
    std::size_t moved = 0;
    bool failed = false;

    bool fellShort() const { return failed || moved < asked; }
    std::uint64_t stop() const { return position + moved; }
  };
  std::vector<Transfer> transfers;
  // For each time a file's length was asked, how many reads and writes
  // `transfers` held then: where among them it was asked.
  std::vector<std::size_t> lengthsAskedAt;

 private:
  class FolderOnDisk;
  std::optional<platform::host::EntryKind> kindAt(const ByteString& full) const;
  std::optional<ByteString> entryIn(const ByteString& folder, const platform::host::NamePart& part,
                                    const platform::host::EntryRule& rule,
                                    platform::host::ErrorCode& failure) const;

  struct Entry {
    platform::host::EntryKind kind = platform::host::EntryKind::File;
    std::uint64_t number = 0;
    ByteString contents;
    bool readOnly = false;
  };
  struct OpenFile {
    ByteString name;
    std::uint64_t position = 0;
  };
  struct ScheduledFault {
    HostFault fault;
    int nthCall = 1;
    bool everyLaterCall = false;
  };
  struct OffsetFault {
    std::uint64_t offset = 0;
    HostFault fault;
    int nthCoveringCall = 1;
    int coveringCalls = 0;
  };
  // Counts the call; the fault it meets, if any.
  std::optional<HostFault> meet(HostOperation operation);
  // The fault a transfer of count bytes from the position meets, as one
  // that moves the bytes before the offset.
  std::optional<HostFault> meetAtOffset(HostOperation operation, std::uint64_t position,
                                        std::size_t count);
  std::optional<platform::host::ErrorCode> failure(HostOperation operation);
  std::string written(const platform::host::PathName& name,
                      ByteString platform::host::NamePart::*form) const;
  Entry& entryOf(platform::host::FileId file) { return entries_.at(open_.at(file).name); }
  // The entry of the name moves to a key no lookup finds, with the files
  // open on it.
  void detach(const ByteString& name);

  std::map<ByteString, Entry, ByteOrder> entries_;
  std::map<platform::host::FileId, OpenFile> open_;
  std::multimap<HostOperation, ScheduledFault> faults_;
  std::multimap<HostOperation, OffsetFault> offsetFaults_;
  std::map<HostOperation, int> calls_;
  int lengthAsks_ = 0;
  std::multimap<int, std::function<void()>> changes_;
  std::uint64_t entriesMade_ = 0;
  platform::host::FileId filesOpened_ = 0;
};

}  // namespace mgvl::testing
