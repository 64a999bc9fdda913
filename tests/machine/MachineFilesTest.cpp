#include "platform/machine/MachineFiles.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/NamesOf.hpp"
#include "support/FakeHostFiles.hpp"

namespace mgvl::platform::machine {
namespace {

using testing::FakeHostFiles;
using testing::HostOperation;

std::string textOf(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// Handles 0 to 2 as a machine's standard streams would give them.
class RecordingStandardHandles final : public StandardHandles {
 public:
  DosResult<std::uint16_t> deviceInformation(Handle handle) const override {
    return DosResult<std::uint16_t>::success(static_cast<std::uint16_t>(0x80 | handle));
  }
  DosResult<std::size_t> write(Handle, ByteView bytes) override {
    append(written, bytes);
    return DosResult<std::size_t>::success(bytes.size());
  }
  DosResult<std::size_t> read(Handle, MutableByteView) override {
    return DosResult<std::size_t>::success(0);
  }
  void showOnConsole(ByteView bytes) override { append(shown, bytes); }
  bool leadsTo(const FileIdentity& file) const override { return streamFile == file; }
  void keepOutOf(const FileIdentity& file) override { keptOutOf.push_back(file); }

  ByteString written;
  ByteString shown;
  // The file one of the streams leads to, if any.
  std::optional<FileIdentity> streamFile;
  std::vector<FileIdentity> keptOutOf;
};

// Answers every critical error as a test tells it to: ignore it, or
// abandon the call by an exception, as the run-time's handler does.
class ScriptedHandler final : public CriticalErrorHandler {
 public:
  struct Abandoned {};
  void onCriticalError(const CriticalError& error) override {
    met.push_back(error.code);
    if (!ignore) throw Abandoned{};
  }
  bool ignore = true;
  std::vector<std::uint8_t> met;
};

class MachineFilesTest : public ::testing::Test {
 protected:
  MachineFilesTest() { host.addFolder("C:\\WORK"); }

  DosResult<Handle> open(std::string_view fullName, std::uint8_t accessCode = 2) {
    return files.openFile(testing::dosNameOf(fullName), accessCode);
  }

  FakeHostFiles host;
  RecordingStandardHandles streams;
  MachineFiles files{host, streams};
};

TEST_F(MachineFilesTest, FilesGetTheLowestFreeHandleFromFive) {
  host.addFile("C:\\WORK\\A");
  const Handle first = open("C:\\WORK\\A ", 0).value;
  const Handle second = open("C:\\WORK\\NUL").value;
  const Handle third = open("C:\\WORK\\A ", 0).value;
  EXPECT_EQ((std::vector<Handle>{first, second, third}), (std::vector<Handle>{5, 6, 7}));
  ASSERT_TRUE(files.closeFile(6).ok());
  EXPECT_EQ(open("C:\\WORK\\A ", 0).value, 6);
  EXPECT_EQ(open("C:\\WORK\\CON").value, 8);
  // A handle not open is invalid for every function; the standard
  // handles belong to the process and stay open.
  for (const Handle closed : {Handle{3}, Handle{9}}) {
    ByteString buffer(1);
    EXPECT_EQ(files.readFile(closed, buffer).error, 6) << closed;
    EXPECT_EQ(files.writeFile(closed, buffer).error, 6) << closed;
    EXPECT_EQ(files.closeFile(closed).error, 6) << closed;
    EXPECT_EQ(files.getExtendedError(), 6) << closed;
  }
  EXPECT_TRUE(files.closeFile(1).ok());
  EXPECT_EQ(files.writeFile(1, bytesOf("out")).value, 3u);
  EXPECT_EQ(textOf(streams.written), "out");
  EXPECT_EQ(files.getDeviceInformation(2).value, 0x82);
}

// The host never sees a device name: CON and the null devices are the
// machine's own in every folder that is there, with any extension.
TEST_F(MachineFilesTest, DevicesAreTheMachinesOwnBehindFoldersThatAreThere) {
  host.addFolder("C:\\WORK\\SUB");
  host.addFile("C:\\WORK\\DATA.BIN");
  struct DeviceCase {
    const char* name;
    DosErrorCode error;
    std::uint16_t information;  // when it opens
  };
  for (const DeviceCase& c : {DeviceCase{"C:\\WORK\\CON ", 0, 0x83},
                              DeviceCase{"C:\\WORK\\nul.txt ", 0, 0x84},
                              DeviceCase{"C:\\WORK\\SUB\\COM1", 0, 0x84},
                              DeviceCase{"C:\\AUX", 0, 0x84},
                              DeviceCase{"C:\\WORK\\NOSUB\\NUL", 3, 0},
                              DeviceCase{"C:\\WORK\\DATA.BIN\\PRN", 3, 0},
                              DeviceCase{"D:\\LPT1", 3, 0}}) {
    const auto opened = open(c.name);
    ASSERT_EQ(opened.error, c.error) << c.name;
    if (!opened.ok()) continue;
    EXPECT_EQ(files.getDeviceInformation(opened.value).value, c.information) << c.name;
    files.closeFile(opened.value);
  }
  EXPECT_TRUE(host.opens.empty());
  EXPECT_EQ(host.lookedUp,
            (std::vector<std::string>{"C:\\WORK\\", "C:\\WORK\\", "C:\\WORK\\SUB\\", "C:\\",
                                      "C:\\WORK\\NOSUB\\", "C:\\WORK\\DATA.BIN\\", "D:\\"}));
}

// Where the host's folders may hold files of the devices' names (Linux),
// the file there is the one opened, found by the one entry rule, and its
// identity is found too; with none there, the device. A host that keeps
// the names for its own devices (Windows) is never asked for the entry.
TEST_F(MachineFilesTest, AFileOfADevicesNameIsTheFileWhereTheHostAllowsOne) {
  host.addFile("C:\\WORK\\aux.dat", "a ledger");
  host.addFile("C:\\WORK\\NUL", "another");
  struct DeviceFileCase {
    const char* name;
    bool devicesReserved;
    std::optional<std::string> file;  // the file's contents when a file opens, else a device
  };
  for (const DeviceFileCase& c : {DeviceFileCase{"C:\\WORK\\aux.dat ", false, "a ledger"},
                                  DeviceFileCase{"C:\\WORK\\AUX.DAT ", false, "a ledger"},
                                  DeviceFileCase{"C:\\WORK\\nul", false, "another"},
                                  DeviceFileCase{"C:\\WORK\\aux.txt", false, std::nullopt},
                                  DeviceFileCase{"C:\\WORK\\aux.dat ", true, std::nullopt},
                                  DeviceFileCase{"C:\\WORK\\NUL", true, std::nullopt}}) {
    host.devicesReserved = c.devicesReserved;
    const auto opened = open(c.name, 0);
    ASSERT_TRUE(opened.ok()) << c.name;
    const bool device = (files.getDeviceInformation(opened.value).value & DEVICE_IS_CHARACTER_DEVICE) != 0;
    EXPECT_EQ(device, !c.file) << c.name << c.devicesReserved;
    EXPECT_EQ(files.findFileIdentity(testing::dosNameOf(c.name)).has_value(), c.file.has_value()) << c.name;
    if (c.file) {
      ByteString read(32);
      const auto count = files.readFile(opened.value, read);
      EXPECT_EQ(std::string(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(count.value)), *c.file);
    }
    files.closeFile(opened.value);
  }
}

// A folder that may be passed through but not listed tells no twin
// apart: the name as typed, or its significant bytes, or nothing.
TEST_F(MachineFilesTest, InAFolderThatCannotBeListedOnlyTheHostsOwnLookupFinds) {
  host.addFile("C:\\WORK\\NOTES.TXT");
  host.unlistable.insert("C:\\WORK");
  EXPECT_TRUE(open("C:\\WORK\\NOTES.TXT", 0).ok());
  EXPECT_TRUE(open("C:\\WORK\\NOTES.TXT. ", 0).ok());
  EXPECT_EQ(open("C:\\WORK\\notes.txt", 0).error, DOS_FILE_NOT_FOUND);
  host.unlistable.clear();
  EXPECT_TRUE(open("C:\\WORK\\notes.txt", 0).ok());
}

TEST_F(MachineFilesTest, TheConsoleShowsWhatIsWrittenAndTheOtherDevicesKeepNothing) {
  const Handle console = open("C:\\WORK\\CON").value;
  const Handle null = open("C:\\WORK\\NUL").value;
  EXPECT_EQ(files.writeFile(console, bytesOf("shown")).value, 5u);
  EXPECT_EQ(files.writeFile(null, bytesOf("gone")).value, 4u);
  ByteString buffer(4, 'x');
  EXPECT_EQ(files.readFile(null, buffer).value, 0u);
  EXPECT_EQ(files.moveFilePointer(null, 10, SeekOrigin::Start).value, 0u);
  EXPECT_EQ(textOf(streams.shown), "shown");
  EXPECT_TRUE(streams.written.empty());
  // Only the control byte can be set; a device stays a character device.
  ASSERT_TRUE(files.setDeviceInformation(null, 0x0020).ok());
  EXPECT_EQ(files.getDeviceInformation(null).value, 0x00A0);
  ASSERT_TRUE(files.setDeviceInformation(console, 0x4F03).ok());
  EXPECT_EQ(files.getDeviceInformation(console).value, 0x0083);
}

// The host is asked for the name as the old system reads it: blanks at the
// end of a part's name and extension, and dots at its end, pick no file.
// It is given each part as typed as well (the entry without the blank that
// ended it), for a host on which such a name is a name of its own.
TEST_F(MachineFilesTest, TheHostIsAskedForTheSignificantBytesOfEveryPart) {
  host.addFile("C:\\WORK\\A.TX", "a");
  host.addFile("C:\\OLD\\notes.txt", "notes");
  host.addFile("C:\\WORK\\ABCDEFGH", "eight");
  struct NameCase {
    const char* typed;
    const char* asked;
    const char* askedAsTyped;
  };
  for (const NameCase& c :
       {NameCase{"C:\\WORK\\A  .TX ", "C:\\WORK\\A.TX", "C:\\WORK\\A  .TX"},
        NameCase{"C:\\OLD. \\notes.txt. . ", "C:\\OLD\\notes.txt", "C:\\OLD. \\notes.txt. ."},
        NameCase{"C:\\WORK\\ABCDEFGH. ", "C:\\WORK\\ABCDEFGH", "C:\\WORK\\ABCDEFGH."}}) {
    host.lookedUp.clear();
    host.lookedUpAsTyped.clear();
    const auto opened = open(c.typed, 0);
    EXPECT_EQ(host.lookedUp, std::vector<std::string>{c.asked}) << c.typed;
    EXPECT_EQ(host.lookedUpAsTyped, std::vector<std::string>{c.askedAsTyped}) << c.typed;
    EXPECT_TRUE(opened.ok()) << c.typed;
  }
  // A last part of blanks and dots only names nothing; its folder must
  // still be there.
  EXPECT_EQ(open("C:\\WORK\\ . ").error, 2);
  EXPECT_EQ(open("C:\\NODIR\\  ").error, 3);
}

// A name that does not begin at the root begins in the host's current
// folder, which the machine does not spell out; `..` goes to the host as
// typed, for it to take from the folder reached.
TEST_F(MachineFilesTest, ARelativeNameIsTheHostsToFindFromItsCurrentFolder) {
  host.addFolder("C:\\Work\\Sub");
  host.addFile("C:\\Work\\Sub\\a.txt", "here");
  host.addFile("C:\\Work\\b.txt", "above");
  host.addFolder("C:\\Work\\Sub\\in");
  struct RelativeCase {
    const char* name;
    std::vector<std::string> asked;
    std::uint16_t information;  // of a device; 0 for a file
    const char* contents;
  };
  for (const RelativeCase& c : {
           RelativeCase{"C:a.txt ", {"C:a.txt"}, 0, "here"},
           RelativeCase{"c:..\\b.txt", {"C:..\\b.txt"}, 0, "above"},
           RelativeCase{"C:in\\..\\.\\a.txt", {"C:in\\..\\a.txt"}, 0, "here"},
           RelativeCase{"C:nul", {"C:"}, 0x84, ""},
           RelativeCase{"C:in/con ", {"C:in\\"}, 0x83, ""},
       }) {
    host.lookedUp.clear();
    const auto opened = open(c.name, 0);
    ASSERT_TRUE(opened.ok()) << c.name;
    EXPECT_EQ(host.lookedUp, c.asked) << c.name;
    if (c.information != 0) {
      EXPECT_EQ(files.getDeviceInformation(opened.value).value, c.information) << c.name;
    } else {
      ByteString read(16);
      read.resize(files.readFile(opened.value, read).value);
      EXPECT_EQ(textOf(read), c.contents) << c.name;
    }
    files.closeFile(opened.value);
  }
}

TEST_F(MachineFilesTest, AccessIsThatOfTheOpen) {
  host.addFile("C:\\WORK\\A", "0123456789");
  const Handle reading = open("C:\\WORK\\A", 0).value;
  const Handle writing = open("C:\\WORK\\A", 1).value;
  const Handle both = open("C:\\WORK\\A", 2).value;
  EXPECT_EQ(host.opens, (std::vector<host::Access>{host::Access::Read, host::Access::Write,
                                                  host::Access::ReadWrite}));
  ByteString buffer(4);
  EXPECT_EQ(files.writeFile(reading, bytesOf("x")).error, 5);
  EXPECT_EQ(files.getExtendedError(), 5);
  EXPECT_EQ(files.readFile(writing, buffer).error, 5);
  EXPECT_EQ(files.writeFile(writing, bytesOf("ab")).value, 2u);
  EXPECT_EQ(files.moveFilePointer(both, -3, SeekOrigin::End).value, 7u);
  EXPECT_EQ(files.readFile(both, buffer).value, 3u);
  EXPECT_EQ(textOf(ByteView(buffer).first(3)), "789");
  EXPECT_EQ(host.contentsOf("C:\\WORK\\A"), "ab23456789");
  EXPECT_EQ(open("C:\\WORK\\A", 3).error, 12);
  EXPECT_EQ(files.getExtendedError(), 12);
  // A file reports the drive it is on.
  EXPECT_EQ(files.getDeviceInformation(reading).value, 2);
  EXPECT_EQ(files.getFileIdentity(reading), files.getFileIdentity(both));
  EXPECT_FALSE(files.getFileIdentity(1));
}

// The file pointer is the machine's, as it was the old system's: a move
// from the start or from where the pointer is asks nothing of the host,
// a move from the end asks it the length, and a place before the start
// is refused as the host refuses it. Transfers go at the pointer and move
// it on by what they moved, a write cut short too; a failed read leaves it.
TEST_F(MachineFilesTest, TheFilePointerIsTheMachinesAndTransfersGoAtIt) {
  host.addFile("C:\\WORK\\A", "0123456789");
  const Handle handle = open("C:\\WORK\\A").value;
  ByteString buffer(3);
  const auto readText = [&] {
    const auto read = files.readFile(handle, buffer);
    return read.ok() ? textOf(ByteView(buffer).first(read.value)) : "failed";
  };
  const auto moveTo = [&](std::int64_t offset, SeekOrigin origin) {
    const auto moved = files.moveFilePointer(handle, offset, origin);
    return moved.ok() ? static_cast<std::int64_t>(moved.value) : -1;
  };

  EXPECT_EQ(readText(), "012");
  EXPECT_EQ(moveTo(0, SeekOrigin::Current), 3);
  EXPECT_EQ(readText(), "345");
  EXPECT_EQ(moveTo(-4, SeekOrigin::Current), 2);
  EXPECT_EQ(readText(), "234");
  EXPECT_EQ(moveTo(8, SeekOrigin::Start), 8);
  EXPECT_EQ(readText(), "89");
  EXPECT_EQ(host.calls(HostOperation::Seek), 0);
  EXPECT_EQ(moveTo(-3, SeekOrigin::End), 7);
  EXPECT_EQ(readText(), "789");
  EXPECT_EQ(moveTo(-11, SeekOrigin::Current), -1);
  EXPECT_EQ(moveTo(-1, SeekOrigin::Start), -1);
  EXPECT_EQ(host.calls(HostOperation::Seek), 3);
  EXPECT_EQ(moveTo(std::numeric_limits<std::int64_t>::max(), SeekOrigin::Current), -1);
  EXPECT_EQ(moveTo(0, SeekOrigin::Current), 10);

  EXPECT_EQ(moveTo(1, SeekOrigin::Start), 1);
  host.scheduleFault(HostOperation::Write, testing::HostFault{112, std::size_t{1}});
  EXPECT_EQ(files.writeFile(handle, bytesOf("xy")).value, 1u);
  EXPECT_EQ(moveTo(0, SeekOrigin::Current), 2);
  host.scheduleFault(HostOperation::Write, testing::HostFault{5, std::size_t{1}});
  EXPECT_FALSE(files.writeFile(handle, bytesOf("zw")).ok());
  EXPECT_EQ(moveTo(0, SeekOrigin::Current), 3);
  host.failNext(HostOperation::Read, 6);
  EXPECT_EQ(readText(), "failed");
  EXPECT_EQ(readText(), "345");
  EXPECT_EQ(files.writeFile(handle, bytesOf("ab")).value, 2u);
  EXPECT_EQ(moveTo(0, SeekOrigin::Current), 8);
  EXPECT_EQ(host.contentsOf("C:\\WORK\\A"), "0xz345ab89");
}

// A name's identity is that of the file it leads to now, looked up as an
// open looks it up, with nothing opened; a name that leads to no file has
// none.
TEST_F(MachineFilesTest, TheIdentityOfANameIsThatOfTheFileItLeadsToNow) {
  host.addFile("C:\\WORK\\A", "0123");
  host.addFolder("C:\\WORK\\SUB");
  const Handle handle = open("C:\\WORK\\A", 2).value;
  const auto opened = files.getFileIdentity(handle);
  ASSERT_TRUE(opened);
  const std::size_t opensBefore = host.opens.size();
  EXPECT_EQ(files.findFileIdentity(testing::dosNameOf("C:\\WORK\\A")), opened);
  EXPECT_EQ(files.findFileIdentity(testing::dosNameOf("C:\\WORK\\A  ")), opened);
  host.addFile("C:\\WORK\\A", "another file in its place");
  const auto now = files.findFileIdentity(testing::dosNameOf("C:\\WORK\\A"));
  EXPECT_TRUE(now && now != opened);
  for (std::string_view name : {"C:\\WORK\\B", "C:\\WORK\\SUB", "C:\\WORK\\NUL",
                                "C:\\WORK\\ . ", "WORK\\A"}) {
    EXPECT_FALSE(files.findFileIdentity(testing::dosNameOf(name))) << name;
  }
  EXPECT_EQ(host.opens.size(), opensBefore);
}

// What a host's failure becomes: the code the function returns and the
// extended error, the same code but for a file another program holds, a
// full disk outside a write, and a drive that is not there.
TEST_F(MachineFilesTest, AHostFailureBecomesTheOldSystemsCodeAndExtendedError) {
  host.addFile("C:\\WORK\\A");
  struct FailureCase {
    HostOperation operation;
    host::ErrorCode failure;
    DosErrorCode code;
    DosErrorCode extended;
  };
  for (const FailureCase& c : {
           FailureCase{HostOperation::LookUp, 2, 2, 2},
           FailureCase{HostOperation::LookUp, 3, 3, 3},
           FailureCase{HostOperation::LookUp, 15, 3, 3},
           FailureCase{HostOperation::Open, 5, 5, 5},
           FailureCase{HostOperation::Open, 32, 5, 32},
           FailureCase{HostOperation::Open, 33, 5, 33},
           FailureCase{HostOperation::Open, 4, 4, 4},
           FailureCase{HostOperation::Open, 112, 5, 82},
           FailureCase{HostOperation::Open, 39, 5, 82},
           FailureCase{HostOperation::Read, 6, 6, 6},
           FailureCase{HostOperation::Seek, 1, 1, 1},
           FailureCase{HostOperation::Flush, 112, 39, 39},
           FailureCase{HostOperation::Flush, 39, 39, 39},
           FailureCase{HostOperation::Close, 5, 5, 5},
       }) {
    const Handle handle = open("C:\\WORK\\A ").value;
    host.failNext(c.operation, c.failure);
    ByteString buffer(1);
    DosErrorCode code = 0;
    switch (c.operation) {
      case HostOperation::LookUp:
      case HostOperation::Open:
        code = open("C:\\WORK\\A ").error;
        break;
      case HostOperation::Read:
        code = files.readFile(handle, buffer).error;
        break;
      case HostOperation::Seek:
        code = files.moveFilePointer(handle, 0, SeekOrigin::End).error;
        break;
      case HostOperation::Flush:
        code = files.commitFile(handle).error;
        break;
      default:
        code = files.closeFile(handle).error;
        break;
    }
    EXPECT_EQ(code, c.code) << c.failure;
    EXPECT_EQ(files.getExtendedError(), c.extended) << c.failure;
    files.closeFile(handle);
  }
  EXPECT_EQ(host.openFiles(), 0u);
}

// The byte mode steps down from reading and writing to reading only while
// access is refused. A file held against every access is refused at each
// step, so that the byte mode ends with the holder's refusal, not with a
// file open for reading whose first write fails: one that the program's own
// standard stream leads to (the host is never asked to open it for
// writing), and one that a program runs from. A file that another program
// only reads under a lock still steps down to reading.
TEST_F(MachineFilesTest, AFileHeldAgainstEveryAccessIsRefusedAtEveryStep) {
  host.addFile("C:\\WORK\\A", "data");
  host.addFile("C:\\WORK\\B", "other");
  const FileIdentity a = host.lookUp(testing::hostPathNameOf("C:\\WORK\\A"), entryRule()).value.identity;
  const FileIdentity b = host.lookUp(testing::hostPathNameOf("C:\\WORK\\B"), entryRule()).value.identity;
  const auto stepDown = [&] {
    std::vector<std::pair<DosErrorCode, DosErrorCode>> steps;
    for (int access = 2; access >= 0; --access) {
      const auto opened = open("C:\\WORK\\A", static_cast<std::uint8_t>(access));
      steps.emplace_back(opened.error, opened.ok() ? 0 : files.getExtendedError());
      if (opened.ok()) {
        files.closeFile(opened.value);
        break;
      }
    }
    return steps;
  };
  using Steps = std::vector<std::pair<DosErrorCode, DosErrorCode>>;
  const Steps held{{5, 32}, {5, 32}, {5, 32}};

  // Standard output leads to A: it is read, never opened for writing.
  streams.streamFile = a;
  const auto reading = open("C:\\WORK\\A", 0);
  ASSERT_TRUE(reading.ok());
  files.closeFile(reading.value);
  EXPECT_EQ(streams.keptOutOf, std::vector<FileIdentity>{a});
  EXPECT_EQ(stepDown(), held);
  EXPECT_EQ(host.opens, std::vector<host::Access>{host::Access::Read});
  EXPECT_TRUE(files.openFile(testing::dosNameOf("C:\\WORK\\B"), 2).ok());
  EXPECT_EQ(streams.keptOutOf.back(), b);
  streams.streamFile.reset();

  // A program runs from A: the host refuses the writing once.
  host.opens.clear();
  host.failNext(HostOperation::Open, host::PROGRAM_FILE_BUSY);
  EXPECT_EQ(stepDown(), held);
  EXPECT_EQ(host.opens, std::vector<host::Access>{host::Access::ReadWrite});
  // Reading is the lowest step: an open after it starts afresh.
  const auto again = open("C:\\WORK\\A", 0);
  EXPECT_TRUE(again.ok());
  files.closeFile(again.value);
  // Held or not, another file is another file.
  host.failNext(HostOperation::Open, host::PROGRAM_FILE_BUSY);
  EXPECT_EQ(open("C:\\WORK\\A", 2).error, 5);
  const auto other = files.openFile(testing::dosNameOf("C:\\WORK\\B"), 0);
  EXPECT_TRUE(other.ok());
  files.closeFile(other.value);

  // Another program reads A under its lock: the byte mode reads it too.
  host.opens.clear();
  for (std::uint8_t access : {2, 1}) {
    host.failNext(HostOperation::Open, host::SHARING_VIOLATION);
    EXPECT_EQ(open("C:\\WORK\\A", access).error, 5);
    EXPECT_EQ(files.getExtendedError(), 32);
  }
  EXPECT_TRUE(open("C:\\WORK\\A", 0).ok());
  EXPECT_EQ(host.opens, (std::vector<host::Access>{host::Access::ReadWrite, host::Access::Write,
                                                  host::Access::Read}));
}

// A full disk ends a write short, and the caller says so; it is no error.
TEST_F(MachineFilesTest, AFullDiskIsAShortWrite) {
  host.addFile("C:\\WORK\\A");
  const Handle handle = open("C:\\WORK\\A").value;
  host.roomLeft = 3;
  const auto written = files.writeFile(handle, bytesOf("abcdef"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value, 3u);
  host.failNext(HostOperation::Write, host::DISK_FULL);
  EXPECT_EQ(files.writeFile(handle, bytesOf("g")).value, 0u);
  EXPECT_EQ(host.contentsOf("C:\\WORK\\A"), "abc");
}

// Codes 19 to 31 are critical errors: the handler is called from inside
// the call with the code less 19. Ignored, a transfer ends as if done; an
// open, having no such thing, as a general failure. Without a handler the
// code is returned as it is.
TEST_F(MachineFilesTest, CriticalErrorsGoToTheHandlerFromInsideTheCall) {
  host.addFile("C:\\WORK\\A", "data");
  const Handle handle = open("C:\\WORK\\A").value;
  host.failNext(HostOperation::Write, host::WRITE_PROTECTED);
  EXPECT_EQ(files.writeFile(handle, bytesOf("xy")).error, 19);
  EXPECT_EQ(files.getExtendedError(), 19);

  ScriptedHandler handler;
  EXPECT_EQ(files.exchangeCriticalErrorHandler(&handler), nullptr);
  ByteString buffer(4);
  struct CriticalCase {
    HostOperation operation;
    host::ErrorCode failure;
    std::uint8_t critical;
    DosResult<std::size_t> ignored;
  };
  for (const CriticalCase& c :
       {CriticalCase{HostOperation::Write, 19, 0, DosResult<std::size_t>::success(2)},
        CriticalCase{HostOperation::Read, 21, 2, DosResult<std::size_t>::success(4)},
        CriticalCase{HostOperation::Open, 31, 12, DosResult<std::size_t>::failure(31)},
        CriticalCase{HostOperation::LookUp, 26, 7, DosResult<std::size_t>::failure(31)}}) {
    handler.met.clear();
    host.failNext(c.operation, c.failure);
    DosResult<std::size_t> result;
    if (c.operation == HostOperation::Write) {
      result = files.writeFile(handle, bytesOf("xy"));
    } else if (c.operation == HostOperation::Read) {
      result = files.readFile(handle, buffer);
    } else {
      const auto opened = open("C:\\WORK\\A");
      result = opened.ok() ? DosResult<std::size_t>::success(opened.value)
                           : DosResult<std::size_t>::failure(opened.error);
    }
    EXPECT_EQ(handler.met, std::vector<std::uint8_t>{c.critical}) << c.failure;
    EXPECT_EQ(result.error, c.ignored.error) << c.failure;
    EXPECT_EQ(result.value, c.ignored.value) << c.failure;
  }
  EXPECT_EQ(host.contentsOf("C:\\WORK\\A"), "data");

  handler.ignore = false;
  host.failNext(HostOperation::Flush, host::NOT_READY);
  EXPECT_THROW(files.commitFile(handle), ScriptedHandler::Abandoned);
  EXPECT_EQ(files.getExtendedError(), 21);
  EXPECT_EQ(files.exchangeCriticalErrorHandler(nullptr), &handler);
}

// The current directory is the host's, in capitals; drive 0 is the
// current drive, 1 is A.
TEST_F(MachineFilesTest, TheCurrentDirectoryIsTheHostsInCapitals) {
  EXPECT_EQ(files.getCurrentDrive(), 2);
  EXPECT_EQ(files.getCurrentDirectory(0), bytesOf("WORK\\SUB"));
  EXPECT_EQ(files.getCurrentDirectory(3), bytesOf("WORK\\SUB"));
  EXPECT_EQ(files.getCurrentDirectory(1), std::nullopt);
  EXPECT_EQ(files.getCurrentDirectory(4), std::nullopt);
  host.folder = {};
  EXPECT_EQ(files.getCurrentDirectory(3), ByteString{});
}

}  // namespace
}  // namespace mgvl::platform::machine
