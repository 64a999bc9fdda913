// The old machine's file functions over the Linux host, against real files
// in a fresh folder: what the program meets on Linux.

#include "platform/linux/LinuxHostFiles.hpp"
#include "platform/linux/LinuxHostConsole.hpp"
#include "platform/machine/StandardStreams.hpp"
#include "platform/machine/Machine.hpp"
#include "platform/machine/MachineFiles.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "runtime/FileAccess.hpp"
#include "runtime/Runtime.hpp"
#include "support/NamesOf.hpp"
#include "support/FakeHostProcess.hpp"

namespace mgvl::platform::linux_host {
namespace {

namespace fs = std::filesystem;
using machine::StandardStreams;

constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
constexpr uid_t NOBODY = 65534;

std::string textOf(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

void writeHostFile(const fs::path& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

std::string readHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the body in a child process, as an unprivileged user when the tests
// run as root (to whom file modes are no obstacle); its exit code is the
// number of checks that failed there.
int inChildProcess(bool unprivileged, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
          ::setresuid(NOBODY, NOBODY, NOBODY) != 0) {
        ::_exit(100);
      }
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A check inside a child process, where the test framework cannot report.
struct ChildChecks {
  int failed = 0;
  void expect(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "child check failed: %s\n", what);
    ++failed;
  }
};

std::optional<RunTimeErrorCode> raisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const RaisedRunTimeError& raised) {
    return raised.code;
  }
  return std::nullopt;
}

// A program's run-time over the real machine and the real file functions,
// in the test's folder.
struct HostProgram {
  HostProgram() {
    runtime.dosVersion = DosVersion{3, 30};
    installCriticalErrorHandler(runtime);
  }
  ~HostProgram() {
    closeAllFiles(runtime);
    restoreCriticalErrorHandler(runtime);
  }

  void open(std::string_view typed, std::uint8_t mode) {
    openFile(runtime, bytesOf(typed), 1, DEFAULT_RECORD_LENGTH, mode);
  }
  std::optional<RunTimeErrorCode> openError(std::string_view typed, std::uint8_t mode) {
    return raisedBy([&] { open(typed, mode); });
  }

  LinuxHostConsole console;
  testing::FakeHostProcess hostProcess;
  LinuxHostFiles host;
  machine::Machine machine{platform::host::Host{host, console, hostProcess}};
  Runtime runtime{machine.platform()};
};

// Each test works in a fresh folder of its own, which is also the working
// directory.
class LinuxFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mgvl-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }

  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  // An entry of the folder as file name preparation gives it to the file
  // functions: the drive and the name relative to the working directory.
  ByteString asPrepared(std::string_view below) {
    ByteString name = bytesOf("C:");
    append(name, bytesOf(below));
    return name;
  }

  DosResult<Handle> open(std::string_view below, std::uint8_t accessCode) {
    return files.openFile(testing::dosNameOf(asPrepared(below)), accessCode);
  }

  std::string contentsThrough(Handle handle) {
    ByteString buffer(64);
    const auto read = files.readFile(handle, buffer);
    EXPECT_TRUE(read.ok());
    buffer.resize(read.value);
    return textOf(buffer);
  }

  fs::path folder_;
  fs::path previous_;
  ByteString shown;
  LinuxHostConsole console;
  testing::FakeHostProcess hostProcess;
  machine::EndRequests endRequests{hostProcess};
  StandardStreams streams{console, endRequests, [this](ByteView bytes) { append(shown, bytes); }};
  LinuxHostFiles host;
  machine::MachineFiles files{host, streams};
};

TEST_F(LinuxFilesTest, TheCurrentDirectoryIsTheWorkingDirectoryAsTheOldSystemWritesIt) {
  std::string expected;
  for (char c : folder_.string().substr(1)) {
    expected.push_back(c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  EXPECT_EQ(files.getCurrentDrive(), 2);
  EXPECT_EQ(textOf(*files.getCurrentDirectory(3)), expected);
  EXPECT_EQ(textOf(*files.getCurrentDirectory(0)), expected);
  EXPECT_FALSE(files.getCurrentDirectory(1));
  EXPECT_FALSE(files.getCurrentDirectory(4));
  fs::current_path("/");
  EXPECT_EQ(*files.getCurrentDirectory(3), ByteString{});
}

TEST_F(LinuxFilesTest, AFileIsFoundInAnotherCase) {
  writeHostFile("Notes.txt", "mixed");
  const auto opened = open("NOTES.TXT", 0);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(contentsThrough(opened.value), "mixed");
}

// The name as typed wins; without it, the one twin that differs only in
// case; with several twins and no exact entry the name is not found, for
// the program will not guess which file the user meant.
TEST_F(LinuxFilesTest, AnExactMatchComesFirstAndTwinsWithoutOneAreNotFound) {
  writeHostFile("notes.txt", "small");
  writeHostFile("NOTES.TXT", "capitals");
  fs::create_directory("Data");
  fs::create_directory("DATA");
  writeHostFile("Data/x", "");
  writeHostFile("DATA/x", "");
  struct TwinCase {
    const char* below;
    std::optional<std::string> contents;  // nothing: not found
    DosErrorCode code;
  };
  for (const TwinCase& c : {TwinCase{"notes.txt", "small", 0},
                            TwinCase{"NOTES.TXT", "capitals", 0},
                            TwinCase{"Notes.txt", std::nullopt, DOS_FILE_NOT_FOUND},
                            TwinCase{"Data\\x", "", 0},
                            TwinCase{"data\\x", std::nullopt, DOS_PATH_NOT_FOUND}}) {
    const auto opened = open(c.below, 0);
    if (!c.contents) {
      EXPECT_EQ(opened.error, c.code) << c.below;
      continue;
    }
    ASSERT_TRUE(opened.ok()) << c.below;
    EXPECT_EQ(contentsThrough(opened.value), *c.contents) << c.below;
    files.closeFile(opened.value);
  }
}

// A part of any length and with any dots is a host name, looked up whole;
// it is never cut to an old system's 8.3 form.
TEST_F(LinuxFilesTest, LongNamesAndNamesWithDotsAreHostNames) {
  fs::create_directory("Documents");
  writeHostFile("Documents/n.txt", "documents");
  writeHostFile("verylongname.txt", "long");
  writeHostFile("archive.tar.gz", "archive");
  writeHostFile(".profile", "profile");
  writeHostFile("projects.old", "old");
  writeHostFile("VERYLONG.NAM", "cut");
  const std::string absolute = (folder_ / "Documents" / "n.txt").string() + " ";
  struct LongCase {
    std::string typed;
    std::optional<std::string> contents;  // nothing: File not found
  };
  HostProgram program;
  for (const LongCase& c : {LongCase{"Documents/n.txt ", "documents"},
                            LongCase{absolute, "documents"},
                            LongCase{"verylongname.txt ", "long"},
                            LongCase{"archive.tar.gz ", "archive"},
                            LongCase{".profile ", "profile"},
                            LongCase{"archive.tar.gz.. ", "archive"},  // trailing dots drop
                            LongCase{"projectsold ", std::nullopt},
                            LongCase{"verylongname ", std::nullopt}}) {
    if (!c.contents) {
      EXPECT_EQ(program.openError(c.typed, BYTE_MODE), FILE_NOT_FOUND) << c.typed;
      continue;
    }
    program.open(c.typed, BYTE_MODE);
    ByteString piece(static_cast<std::size_t>(fileLength(program.runtime, 1)));
    readAt(program.runtime, 1, 1, piece);
    EXPECT_EQ(textOf(piece), *c.contents) << c.typed;
    closeAllFiles(program.runtime);
  }
}

TEST_F(LinuxFilesTest, BlanksAtTheEndOfANameOrExtensionDoNotChangeTheFile) {
  writeHostFile("notes", "notes");
  writeHostFile("abcdefgh", "eight");
  writeHostFile("a.tx", "tx");
  for (const auto& [name, contents] :
       {std::pair{"NOTES ", "notes"}, std::pair{"ABCDEFGH. ", "eight"},
        std::pair{"A  .TX ", "tx"}}) {
    const auto opened = open(name, 0);
    ASSERT_TRUE(opened.ok()) << '"' << name << '"';
    EXPECT_EQ(contentsThrough(opened.value), contents);
    files.closeFile(opened.value);
  }
}

TEST_F(LinuxFilesTest, MissingFilesAndFoldersHaveTheirCodes) {
  writeHostFile("notes", "");
  fs::create_directory("sub");
  struct MissingCase {
    const char* below;
    DosErrorCode code;
  };
  for (const MissingCase& c : {MissingCase{"NOPE.TXT", DOS_FILE_NOT_FOUND},
                               MissingCase{"SUB\\NOPE.TXT", DOS_FILE_NOT_FOUND},
                               MissingCase{"NODIR\\X", DOS_PATH_NOT_FOUND},
                               MissingCase{"NOTES\\X", DOS_PATH_NOT_FOUND},  // not a folder
                               MissingCase{"SUB\\\\X", DOS_PATH_NOT_FOUND}}) {
    const auto opened = open(c.below, 0);
    EXPECT_EQ(opened.error, c.code) << c.below;
    EXPECT_EQ(files.getExtendedError(), c.code) << c.below;
  }
  EXPECT_EQ(files.openFile(testing::dosNameOf("D:\\X"), 0).error, DOS_PATH_NOT_FOUND);
}

TEST_F(LinuxFilesTest, AFolderGivenAsTheFileNameIsAccessDenied) {
  fs::create_directory("sub");
  for (std::uint8_t access : {0, 1, 2}) {
    EXPECT_EQ(open("SUB", access).error, DOS_ACCESS_DENIED);
    EXPECT_EQ(files.getExtendedError(), DOS_ACCESS_DENIED);
  }
  HostProgram program;
  EXPECT_EQ(program.openError("sub ", READ_MODE), PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(program.openError("sub ", BYTE_MODE), PATH_FILE_ACCESS_ERROR);
}

// A device's name with a Linux file of that name in the folder is that
// file; without one, the device.
TEST_F(LinuxFilesTest, TheOldSystemsDevicesOpenInAnyFolderWithAnyExtension) {
  writeHostFile("nul.txt", "a file of a device's name");
  fs::create_directory("sub");
  const auto file = open("NUL.TXT ", 2);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(files.getDeviceInformation(file.value).value & DEVICE_IS_CHARACTER_DEVICE, 0);
  EXPECT_EQ(contentsThrough(file.value), "a file of a device's name");
  EXPECT_TRUE(files.closeFile(file.value).ok());
  for (const char* below : {"NUL", "NUL.TX ", "sub\\COM1", "sub\\nul.txt", "LPT3.X", "nul.tar.gz",
                            "CLOCK$", "AUX"}) {
    const auto opened = open(below, 2);
    ASSERT_TRUE(opened.ok()) << below;
    const auto information = files.getDeviceInformation(opened.value);
    EXPECT_NE(information.value & DEVICE_IS_CHARACTER_DEVICE, 0) << below;
    EXPECT_EQ(contentsThrough(opened.value), "") << below;
    EXPECT_EQ(files.writeFile(opened.value, bytesOf("gone")).value, 4u);
    EXPECT_TRUE(files.closeFile(opened.value).ok());
  }
  EXPECT_EQ(readHostFile("nul.txt"), "a file of a device's name");
  const auto console = open("CON", 2);
  ASSERT_TRUE(console.ok());
  EXPECT_EQ(files.getDeviceInformation(console.value).value & DEVICE_CONSOLE_OUTPUT,
            DEVICE_CONSOLE_OUTPUT);
  files.writeFile(console.value, bytesOf("shown"));
  EXPECT_EQ(textOf(shown), "shown");
}

// As for any other name, the folders come first: a device name behind a
// folder that is not there, or behind a file, is a path not found.
TEST_F(LinuxFilesTest, ADeviceNameBehindAMissingFolderIsPathNotFound) {
  writeHostFile("data.bin", "");
  for (const char* below : {"NOSUB\\NUL", "DATA.BIN\\NUL", "NOSUB\\CON.TXT"}) {
    EXPECT_EQ(open(below, 0).error, DOS_PATH_NOT_FOUND) << below;
  }
  HostProgram program;
  EXPECT_EQ(program.openError("nosub/nul ", READ_MODE), PATH_NOT_FOUND);
  EXPECT_EQ(program.openError("data.bin/nul ", READ_MODE), PATH_NOT_FOUND);
}

TEST_F(LinuxFilesTest, NulHasNoLengthThroughFileAccess) {
  HostProgram program;
  program.open("nul ", BYTE_MODE);
  EXPECT_EQ(fileLength(program.runtime, 1), 0);
  EXPECT_TRUE(program.runtime.files.open.front().isDevice);
}

TEST_F(LinuxFilesTest, FileAccessFindsTheFilesTheUserMeans) {
  writeHostFile("notes.txt", "data");
  HostProgram program;
  program.open("notes.txt ", READ_MODE);
  closeAllFiles(program.runtime);
  program.open("Notes.Txt ", BYTE_MODE);
  EXPECT_EQ(fileLength(program.runtime, 1), 4);
  closeAllFiles(program.runtime);
  EXPECT_EQ(program.openError("missing.txt ", READ_MODE), FILE_NOT_FOUND);
  EXPECT_EQ(program.openError("nodir\\x ", READ_MODE), PATH_NOT_FOUND);
  EXPECT_EQ(program.openError("com1: ", READ_MODE), DEVICE_UNAVAILABLE);
}

// The byte mode follows the existence test and never makes, empties or
// shortens a file: one that is not there, or not the one the test found,
// is not there for it.
TEST_F(LinuxFilesTest, TheByteModeMakesNoFileAndRewritesNoFilePutInPlace) {
  HostProgram program;
  EXPECT_EQ(program.openError("new.txt ", BYTE_MODE), FILE_NOT_FOUND);
  EXPECT_TRUE(fs::is_empty("."));

  writeHostFile("notes.txt", "the user's");
  writeHostFile("other", "another file");
  program.open("notes.txt ", READ_MODE);
  closeAllFiles(program.runtime);
  fs::rename("other", "notes.txt");
  EXPECT_EQ(program.openError("notes.txt ", BYTE_MODE), FILE_NOT_FOUND);
  EXPECT_EQ(readHostFile("notes.txt"), "another file");
  EXPECT_TRUE(program.runtime.files.open.empty());

  program.open("notes.txt ", READ_MODE);
  closeAllFiles(program.runtime);
  program.open("notes.txt ", BYTE_MODE);
  EXPECT_EQ(fileLength(program.runtime, 1), 12);
}

TEST_F(LinuxFilesTest, AFileOpenForWritingIsLockedAgainstAnotherOpen) {
  writeHostFile("notes.txt", "data");
  const auto writer = open("NOTES.TXT", 2);
  ASSERT_TRUE(writer.ok());
  LinuxHostFiles otherHost;
  machine::MachineFiles otherProgram{otherHost, streams};
  EXPECT_EQ(otherProgram.openFile(testing::dosNameOf(asPrepared("NOTES.TXT")), 0).error, DOS_ACCESS_DENIED);
  EXPECT_EQ(otherProgram.getExtendedError(), DOS_SHARING_VIOLATION);

  HostProgram program;
  EXPECT_EQ(program.openError("notes.txt ", READ_MODE), PERMISSION_DENIED);
  EXPECT_EQ(program.openError("notes.txt ", BYTE_MODE), PERMISSION_DENIED);
  files.closeFile(writer.value);
  program.open("notes.txt ", BYTE_MODE);
}

// Record locks (fcntl, lockf) are a kind of lock that a whole-file lock does
// not see: a holder of either kind keeps us out, and we keep both out.
TEST_F(LinuxFilesTest, ARecordLockOfAnotherProgramIsRespectedBothWays) {
  writeHostFile("notes.txt", "data");
  const int held = ::open("notes.txt", O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const auto lockWith = [](int descriptor, short type) {
    struct flock record {};
    record.l_type = type;
    record.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_SETLK, &record) == 0;
  };
  struct LockCase {
    short heldLock;
    std::optional<RunTimeErrorCode> reading;
    std::optional<RunTimeErrorCode> byteMode;
  };
  // Under a reader's lock the byte mode steps down to reading only, as for
  // any refused access, and its first write fails.
  for (const LockCase& c : {LockCase{F_WRLCK, PERMISSION_DENIED, PERMISSION_DENIED},
                            LockCase{F_RDLCK, std::nullopt, std::nullopt}}) {
    ASSERT_TRUE(lockWith(held, c.heldLock));
    // Another process: closing its descriptors cannot end this one's lock.
    const int failed = inChildProcess(false, [&] {
      ChildChecks checks;
      HostProgram program;
      checks.expect(program.openError("notes.txt ", READ_MODE) == c.reading, "reading");
      closeAllFiles(program.runtime);
      checks.expect(program.openError("notes.txt ", BYTE_MODE) == c.byteMode, "byte mode");
      if (!c.byteMode) {
        checks.expect(raisedBy([&] { writeAt(program.runtime, 1, 1, bytesOf("x")); }) ==
                          PATH_FILE_ACCESS_ERROR,
                      "no write");
      }
      return checks.failed;
    });
    EXPECT_EQ(failed, 0) << "lock " << c.heldLock;
    ASSERT_TRUE(lockWith(held, F_UNLCK));
  }
  EXPECT_EQ(readHostFile("notes.txt"), "data");

  HostProgram program;
  program.open("notes.txt ", BYTE_MODE);
  EXPECT_FALSE(lockWith(held, F_RDLCK));
  closeAllFiles(program.runtime);
  EXPECT_TRUE(lockWith(held, F_WRLCK));
  ::close(held);
}

// A socket cannot be opened as a file at all; like a named pipe or a
// folder it is no file to rewrite.
TEST_F(LinuxFilesTest, ASocketOrANamedPipeIsAnAccessError) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder_ / "sock").string();
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  HostProgram program;
  for (const char* typed : {"sock ", "pipe "}) {
    EXPECT_EQ(program.openError(typed, READ_MODE), PATH_FILE_ACCESS_ERROR) << typed;
    EXPECT_EQ(program.openError(typed, BYTE_MODE), PATH_FILE_ACCESS_ERROR) << typed;
  }
  ::close(listener);
}

// Opening a named pipe lets a writer waiting on it go on: the pipe is
// refused without being opened, so its writer still waits.
TEST_F(LinuxFilesTest, ANamedPipeIsRefusedWithoutBeingOpened) {
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int end = ::open("pipe", O_WRONLY);
    ::_exit(end >= 0 ? 0 : 1);
  }
  HostProgram program;
  EXPECT_EQ(program.openError("pipe ", READ_MODE), PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(program.openError("pipe ", BYTE_MODE), PATH_FILE_ACCESS_ERROR);
  // Had either open reached the pipe, the writer's open would have
  // returned and the writer ended.
  ::usleep(100'000);
  int status = 0;
  EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, &status, 0);
}

// Files of the kernel's own file systems are refused for every access,
// even where the kernel would let this process write them (its own name in
// /proc, an attribute as root). Nothing is ever written to them here.
TEST_F(LinuxFilesTest, TheKernelsFilesAreRefusedForEveryAccess) {
  int tried = 0;
  for (const char* name : {"C:\\proc\\self\\comm", "C:\\proc\\self\\status",
                           "C:\\sys\\kernel\\mm\\transparent_hugepage\\enabled",
                           "C:\\sys\\fs\\cgroup\\cgroup.controllers",
                           "C:\\sys\\fs\\cgroup\\unified\\cgroup.controllers"}) {
    std::string hostPath(name + 2);
    std::replace(hostPath.begin(), hostPath.end(), '\\', '/');
    if (!fs::exists(hostPath)) continue;
    ++tried;
    for (std::uint8_t access : {2, 1, 0}) {
      EXPECT_EQ(files.openFile(testing::dosNameOf(name), access).error, DOS_ACCESS_DENIED) << name;
      EXPECT_EQ(files.getExtendedError(), DOS_ACCESS_DENIED) << name;
    }
  }
  EXPECT_GE(tried, 2);
}

TEST_F(LinuxFilesTest, ReadersShareAFile) {
  writeHostFile("notes.txt", "data");
  const auto first = open("NOTES.TXT", 0);
  const auto second = open("NOTES.TXT", 0);
  EXPECT_TRUE(first.ok());
  EXPECT_TRUE(second.ok());
  EXPECT_EQ(open("NOTES.TXT", 2).error, DOS_ACCESS_DENIED);
}

TEST_F(LinuxFilesTest, AReadPastTheEndIsFilledWithZeros) {
  writeHostFile("notes.txt", "0123456789");
  HostProgram program;
  program.open("notes.txt ", BYTE_MODE);
  ByteString block(512, 0xAA);
  readAt(program.runtime, 1, 5, block);
  EXPECT_EQ(textOf(ByteView(block).first(6)), "456789");
  EXPECT_EQ(ByteString(block.begin() + 6, block.end()), ByteString(506, 0));
  block.assign(512, 0xAA);
  readAt(program.runtime, 1, 1000, block);
  EXPECT_EQ(block, ByteString(512, 0));
  EXPECT_EQ(fileLength(program.runtime, 1), 10);
}

TEST_F(LinuxFilesTest, AFileOfMoreThanTwoGibibytesHasItsTrueLength) {
  const std::uint64_t length = 3 * GIB + 5;
  {
    const int descriptor = ::open("big", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, static_cast<off_t>(length)), 0);
    ::close(descriptor);
  }
  HostProgram program;
  program.open("big ", BYTE_MODE);
  EXPECT_EQ(fileLength(program.runtime, 1), static_cast<std::int64_t>(length));
  // Position p is the byte at offset p - 1: this runs one byte past the end.
  const std::int64_t lastButOne = static_cast<std::int64_t>(length) - 1;
  writeAt(program.runtime, 1, lastButOne, bytesOf("xyz"));
  ByteString back(4, 0xAA);
  readAt(program.runtime, 1, lastButOne - 1, back);
  EXPECT_EQ(back, (ByteString{0, 'x', 'y', 'z'}));
  EXPECT_EQ(fileLength(program.runtime, 1), static_cast<std::int64_t>(length + 1));
}

// Run as an unprivileged user: the file belongs to root and may only be
// read. Both opens succeed; the first write fails and the file is unchanged.
TEST_F(LinuxFilesTest, AReadOnlyFileOpensForReadingAndRefusesTheFirstWrite) {
  writeHostFile("notes.txt", "data");
  fs::permissions("notes.txt", fs::perms::owner_read | fs::perms::group_read |
                                   fs::perms::others_read);
  const int failed = inChildProcess(true, [] {
    ChildChecks checks;
    LinuxHostConsole console;
    testing::FakeHostProcess hostProcess;
    machine::EndRequests endRequests{hostProcess};
    StandardStreams streams{console, endRequests, [](ByteView) {}};
    LinuxHostFiles host;
    machine::MachineFiles files{host, streams};
    const ByteString name = [&] {
      ByteString n = bytesOf("C:\\");
      append(n, *files.getCurrentDirectory(3));
      append(n, bytesOf("\\NOTES.TXT"));
      return n;
    }();
    checks.expect(files.openFile(testing::dosNameOf(name), 2).error == DOS_ACCESS_DENIED, "read-write refused");
    checks.expect(files.getExtendedError() == DOS_ACCESS_DENIED, "extended error 5");

    HostProgram program;
    program.open("notes.txt ", READ_MODE);
    closeAllFiles(program.runtime);
    program.open("notes.txt ", BYTE_MODE);
    ByteString piece(4);
    readAt(program.runtime, 1, 1, piece);
    checks.expect(textOf(piece) == "data", "the file reads");
    checks.expect(raisedBy([&] { writeAt(program.runtime, 1, 1, piece); }) ==
                      PATH_FILE_ACCESS_ERROR,
                  "the first write fails with Path/File access error");
    return checks.failed;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(readHostFile("notes.txt"), "data");
}

// Runs the body in a child process with a mount namespace of its own, in
// which folder "disk" is a small file system of 64 KiB; the body may make
// it read-only. Gives NO_OWN_DISK where the host allows no such thing.
constexpr int NO_OWN_DISK = 200;

int onOwnDisk(const std::function<int()>& body) {
  fs::create_directory("disk");
  return inChildProcess(false, [&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("mgvl", "disk", "tmpfs", 0, "size=64k") != 0) {
      return NO_OWN_DISK;
    }
    return body();
  });
}

TEST_F(LinuxFilesTest, AReadOnlyFileSystemIsAWriteProtectedDisk) {
  const int result = onOwnDisk([] {
    writeHostFile("disk/notes.txt", "data");
    if (::mount(nullptr, "disk", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return NO_OWN_DISK;
    }
    ChildChecks checks;
    HostProgram program;
    program.open("disk\\notes.txt ", READ_MODE);
    closeAllFiles(program.runtime);
    program.open("disk\\notes.txt ", BYTE_MODE);
    checks.expect(raisedBy([&] { writeAt(program.runtime, 1, 1, bytesOf("x")); }) ==
                      PERMISSION_DENIED,
                  "the first write is Permission denied");
    // Nothing was taken, so there is nothing to put on the disk at the close.
    checks.expect(!raisedBy([&] { closeAllFiles(program.runtime); }), "the close succeeds");
    return checks.failed;
  });
  if (result == NO_OWN_DISK) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(result, 0);
}

TEST_F(LinuxFilesTest, AFullDiskIsAShortWriteAndTheFileIsClosed) {
  const int result = onOwnDisk([] {
    ChildChecks checks;
    writeHostFile("disk/big", "");
    HostProgram program;
    program.open("disk\\big ", BYTE_MODE);
    const ByteString block(128 * 1024, 7);
    checks.expect(raisedBy([&] { writeAt(program.runtime, 1, 1, block); }) == DISK_FULL,
                  "the write is Disk full");
    checks.expect(program.runtime.files.open.empty(), "the file is closed");
    return checks.failed;
  });
  if (result == NO_OWN_DISK) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(result, 0);
}

// The folder the program runs in has a twin that differs only in case; a
// relative name must stay in the working directory itself.
TEST_F(LinuxFilesTest, ARelativeNameStaysInTheWorkingDirectory) {
  fs::create_directory("Work");
  fs::create_directory("WORK");
  writeHostFile("Work/notes.txt", "here");
  writeHostFile("WORK/NOTES.TXT", "twin");
  fs::current_path("Work");
  HostProgram program;
  program.open("notes.txt ", BYTE_MODE);
  ByteString piece(4);
  readAt(program.runtime, 1, 1, piece);
  EXPECT_EQ(textOf(piece), "here");
  closeAllFiles(program.runtime);

  // Climbing out with `..` stays on the working directory's own folders.
  fs::create_directory("sub");
  fs::current_path("sub");
  program.open("..\\notes.txt ", BYTE_MODE);
  readAt(program.runtime, 1, 1, piece);
  EXPECT_EQ(textOf(piece), "here");
}

// What the program's run-time, over the old machine and this host, reads
// from the file a typed name leads to; nothing when the name reaches none.
std::optional<std::string> contentsReached(HostProgram& program, std::string_view typed) {
  if (program.openError(typed, BYTE_MODE)) return std::nullopt;
  ByteString contents(static_cast<std::size_t>(fileLength(program.runtime, 1)));
  readAt(program.runtime, 1, 1, contents);
  closeAllFiles(program.runtime);
  return textOf(contents);
}

// A name from the root, with backslashes or slashes.
std::string fromRoot(const fs::path& path, char separator) {
  std::string name = path.string();
  std::ranges::replace(name, '/', separator);
  return name;
}

// The working directory has a twin in another case next to it: a name that
// climbs out of it and into the twin reaches the twin, with either
// separator, relative or from the root, in any case the root's folders
// are typed in. Nothing is taken for the working directory because it is
// spelt like it.
TEST_F(LinuxFilesTest, ANameReachesTheFolderItNamesNotTheWorkingDirectory) {
  fs::create_directories("case/Work");
  fs::create_directories("case/WORK");
  writeHostFile("case/Work/notes.txt", "here");
  writeHostFile("case/WORK/notes.txt", "twin");
  const fs::path twin = folder_ / "case" / "WORK" / "notes.txt";
  std::string inCapitals = fromRoot(twin, '\\');
  std::ranges::transform(inCapitals, inCapitals.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  fs::current_path("case/Work");
  HostProgram program;
  struct TwinCase {
    std::string typed;
    std::string contents;
  };
  for (const TwinCase& c : {TwinCase{"..\\WORK\\notes.txt ", "twin"},
                            TwinCase{"../WORK/notes.txt ", "twin"},
                            TwinCase{"..\\WORK/notes.txt ", "twin"},
                            TwinCase{fromRoot(twin, '\\') + " ", "twin"},
                            TwinCase{fromRoot(twin, '/') + " ", "twin"},
                            TwinCase{inCapitals.substr(0, inCapitals.size() - 9) + "notes.txt ", "twin"},
                            TwinCase{"..\\Work\\notes.txt ", "here"},
                            TwinCase{"notes.txt ", "here"}}) {
    EXPECT_EQ(contentsReached(program, c.typed), c.contents) << c.typed;
  }
}

// `..` is the parent of the folder reached, as the kernel takes it: past a
// symbolic link, the parent of the link's target. The program opens what
// any other program opens under the name; the rules of the name's text
// stay (a `..` above the root is a bad name).
TEST_F(LinuxFilesTest, DotDotIsTheParentOfTheFolderReachedPastALink) {
  fs::create_directories("real/sub");
  fs::create_directory_symlink("real/sub", "link");
  writeHostFile("real/t.txt", "real");
  writeHostFile("t.txt", "here");
  HostProgram program;
  for (const char* typed : {"link/../t.txt ", "link\\..\\t.txt ", "link/./../t.txt ",
                            "LINK/../T.TXT ", "real/sub/../t.txt "}) {
    EXPECT_EQ(contentsReached(program, typed), readHostFile("link/../t.txt")) << typed;
  }
  EXPECT_EQ(readHostFile("link/../t.txt"), "real");
  EXPECT_EQ(contentsReached(program, "link/../../t.txt "), "here");
  EXPECT_EQ(program.openError("..\\..\\..\\t.txt ", BYTE_MODE), BAD_FILE_NAME);
  EXPECT_EQ(program.openError("link/../../../../t.txt ", BYTE_MODE), BAD_FILE_NAME);
  EXPECT_EQ(program.openError("nolink/../t.txt ", BYTE_MODE), PATH_NOT_FOUND);
}

// A name that ends in dots is a name of its own on Linux: the entry of
// exactly that name wins; only without it does the name without its dots
// (as the old system read it) lead to a file. Blanks inside a name and at
// the end of a folder's are the same.
TEST_F(LinuxFilesTest, TheEntryNamedExactlyWinsEvenWithItsDotsOrBlanks) {
  writeHostFile("notes.", "dot");
  writeHostFile("notes", "plain");
  writeHostFile("a .txt", "blank");
  writeHostFile("a.txt", "old form");
  writeHostFile("notes 2.txt", "two");
  fs::create_directory("dir ");
  writeHostFile("dir /x", "in the blank folder");
  HostProgram program;
  struct ExactCase {
    const char* typed;
    std::optional<std::string> contents;
  };
  for (const ExactCase& c : {ExactCase{"notes. ", "dot"}, ExactCase{"notes ", "plain"},
                             ExactCase{"NOTES. ", "plain"},  // no twin of NOTES.: of NOTES
                             ExactCase{"notes.. ", "plain"}, ExactCase{"a .txt ", "blank"},
                             ExactCase{"notes 2.txt ", "two"},
                             ExactCase{"dir /x ", "in the blank folder"}}) {
    EXPECT_EQ(contentsReached(program, c.typed), c.contents) << c.typed;
  }
  fs::remove("notes");
  fs::remove("a .txt");
  EXPECT_EQ(contentsReached(program, "notes. "), "dot");
  EXPECT_EQ(contentsReached(program, "notes.. "), std::nullopt);
  EXPECT_EQ(contentsReached(program, "a .txt "), "old form");
  fs::remove("notes.");
  writeHostFile("notes", "plain");
  EXPECT_EQ(contentsReached(program, "notes. "), "plain");
}

}  // namespace
}  // namespace mgvl::platform::linux_host
