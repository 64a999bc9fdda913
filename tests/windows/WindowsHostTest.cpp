// The Windows host against real files in a temporary folder, and its
// conversions of the command line, run under wine on the build machine.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string_view>
#include <string>
#include <vector>

#include "platform/machine/DosNames.hpp"
#include "support/NamesOf.hpp"
#include "platform/machine/MachineFiles.hpp"
#include "platform/windows/WindowsHost.hpp"
#include "platform/windows/WindowsPaths.hpp"
#include "platform/windows/WindowsText.hpp"

namespace mgvl::platform::windows_host {
namespace {

using host::Access;

ByteString bytesOf(const std::wstring& text) { return codePage437Of(text); }

// A fresh folder under the temporary folder, removed with its files.
class WindowsHostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temporary[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, temporary), 0u);
    folder_ = std::wstring(temporary) + L"mgvl-host-" + std::to_wstring(::GetCurrentProcessId()) +
              L"-" + std::to_wstring(::GetTickCount64());
    ASSERT_NE(::CreateDirectoryW(folder_.c_str(), nullptr), 0);
  }

  void TearDown() override {
    for (const std::wstring& path : made_) {
      ::SetFileAttributesW((L"\\\\?\\" + path).c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW((L"\\\\?\\" + path).c_str());
    }
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
      ::RemoveDirectoryW((L"\\\\?\\" + *folder).c_str());
    }
    ::RemoveDirectoryW(folder_.c_str());
  }

  std::wstring pathOf(const std::wstring& name) const { return folder_ + L"\\" + name; }

  void makeFile(const std::wstring& name, const std::string& contents) {
    const std::wstring path = pathOf(name);
    const HANDLE file = ::CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    ::CloseHandle(file);
    made_.push_back(path);
  }

  void makeFolder(const std::wstring& name) {
    ASSERT_NE(::CreateDirectoryW((L"\\\\?\\" + pathOf(name)).c_str(), nullptr), 0);
    folders_.push_back(pathOf(name));
  }

  // The entry of a name below the folder, given from the root as the old
  // machine parses it.
  host::Result<host::Entry> lookUp(const std::wstring& name) {
    return host_.lookUp(testing::hostPathNameOf(bytesOf(pathOf(name))), machine::entryRule());
  }

  host::FileId openFound(const std::wstring& name, Access access) {
    const auto entry = lookUp(name);
    EXPECT_EQ(entry.error, 0);
    const auto file = host_.open(entry.value, access);
    EXPECT_EQ(file.error, 0);
    return file.value;
  }

  std::string contentsOf(const std::wstring& name) {
    const host::FileId file = openFound(name, Access::Read);
    ByteString bytes(4096);
    const auto count = host_.read(file, 0, bytes);
    host_.close(file);
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count.value));
  }

  WindowsHost host_;
  std::wstring folder_;
  std::vector<std::wstring> made_;
  std::vector<std::wstring> folders_;
};

// The old machine over Windows: device names and the blanks at the end of
// a name are the machine's own, and Windows sees only the folders a device
// name stands behind and the names as the old system reads them.
TEST_F(WindowsHostFiles, TheOldMachinesNamesReachWindowsFoldersAndFiles) {
  class NoStandardHandles final : public machine::StandardHandles {
    DosResult<std::uint16_t> deviceInformation(Handle) const override { return {}; }
    DosResult<std::size_t> write(Handle, ByteView) override { return {}; }
    DosResult<std::size_t> read(Handle, MutableByteView) override { return {}; }
    void showOnConsole(ByteView) override {}
    bool leadsTo(const FileIdentity&) const override { return false; }
    void keepOutOf(const FileIdentity&) override {}
  } streams;
  machine::MachineFiles files{host_, streams};
  makeFolder(L"Sub");
  makeFile(L"nul.txt", "hidden by the device");
  makeFile(L"a.tx", "tx");
  makeFile(L"data.bin", "");
  struct NameCase {
    const char* below;
    DosErrorCode error;
    std::uint16_t information;  // of a device; 0 for a file
    const char* contents;
  };
  for (const NameCase& c : {NameCase{"NUL.TXT ", 0, 0x84, ""},
                            NameCase{"sub\\COM1", 0, 0x84, ""},
                            NameCase{"Sub\\CON ", 0, 0x83, ""},
                            NameCase{"A  .TX ", 0, 0, "tx"},
                            NameCase{"nosub\\NUL", 3, 0, ""},
                            NameCase{"data.bin\\NUL", 3, 0, ""},
                            NameCase{"missing.txt ", 2, 0, ""}}) {
    ByteString name = bytesOf(folder_ + L"\\");
    append(name, mgvl::bytesOf(c.below));
    const auto opened = files.openFile(testing::dosNameOf(name), 0);
    ASSERT_EQ(opened.error, c.error) << c.below;
    if (!opened.ok()) continue;
    ByteString read(64);
    read.resize(files.readFile(opened.value, read).value);
    EXPECT_EQ(std::string(read.begin(), read.end()), c.contents) << c.below;
    if (c.information != 0) {
      EXPECT_EQ(files.getDeviceInformation(opened.value).value, c.information) << c.below;
    }
    EXPECT_TRUE(files.closeFile(opened.value).ok()) << c.below;
  }
}

TEST_F(WindowsHostFiles, RewritesAFileInPlaceAndFlushesIt) {
  makeFile(L"data.bin", "abcdef");
  const host::FileId file = openFound(L"data.bin", Access::ReadWrite);
  ByteString head(4);
  EXPECT_EQ(host_.read(file, 0, head).value, 4u);
  const ByteString changed{'X', 'Y'};
  EXPECT_EQ(host_.write(file, 1, changed).value, 2u);
  EXPECT_EQ(host_.seek(file, 0, host::SeekOrigin::End).value, 6u);
  EXPECT_TRUE(host_.flush(file).ok());
  ByteString rest(8);
  EXPECT_EQ(host_.read(file, 2, rest).value, 4u);  // at the place given
  EXPECT_EQ(std::string(rest.begin(), rest.begin() + 4), "Ydef");
  EXPECT_EQ(host_.read(file, 6, rest).value, 0u);  // at the end: nothing, and no failure
  EXPECT_TRUE(host_.close(file).ok());
  EXPECT_EQ(contentsOf(L"data.bin"), "aXYdef");
}

// Another program (here: another open through Windows itself, with every
// sharing allowed) is refused while the file is open for writing, and a
// file another program writes cannot be opened, not even for reading.
TEST_F(WindowsHostFiles, AFileOpenForWritingIsHeldAlone) {
  makeFile(L"held.txt", "held");
  const std::wstring path = L"\\\\?\\" + pathOf(L"held.txt");
  const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

  const host::FileId writing = openFound(L"held.txt", Access::ReadWrite);
  for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
    const HANDLE other = ::CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(errorCodeFor(::GetLastError()), host::SHARING_VIOLATION);
  }
  host_.close(writing);

  const HANDLE other =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const auto entry = lookUp(L"held.txt");
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(host_.open(entry.value, Access::Read).error, host::SHARING_VIOLATION);
  EXPECT_EQ(host_.open(entry.value, Access::ReadWrite).error, host::SHARING_VIOLATION);
  ::CloseHandle(other);
}

TEST_F(WindowsHostFiles, ReadersShareAFileWithOtherReadersOnly) {
  makeFile(L"shared.txt", "shared");
  const auto entry = lookUp(L"shared.txt");
  ASSERT_TRUE(entry.ok());
  const auto first = host_.open(entry.value, Access::Read);
  const auto second = host_.open(entry.value, Access::Read);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(host_.open(entry.value, Access::ReadWrite).error, host::SHARING_VIOLATION);
  host_.close(first.value);
  host_.close(second.value);
}

TEST_F(WindowsHostFiles, AReadOnlyFileOpensOnlyForReading) {
  makeFile(L"locked.txt", "keep");
  ASSERT_NE(::SetFileAttributesW(pathOf(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  const auto entry = lookUp(L"locked.txt");
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(host_.open(entry.value, Access::ReadWrite).error, host::ACCESS_DENIED);
  EXPECT_EQ(host_.open(entry.value, Access::Write).error, host::ACCESS_DENIED);
  EXPECT_EQ(contentsOf(L"locked.txt"), "keep");
}

TEST_F(WindowsHostFiles, WhatIsMissingIsReportedAsTheOldSystemDid) {
  makeFile(L"here.txt", "");
  makeFolder(L"sub");
  EXPECT_EQ(lookUp(L"gone.txt").error, host::FILE_NOT_FOUND);
  EXPECT_EQ(lookUp(L"sub\\gone.txt").error, host::FILE_NOT_FOUND);
  EXPECT_EQ(lookUp(L"nosub\\here.txt").error, host::PATH_NOT_FOUND);
  EXPECT_EQ(lookUp(L"nosub\\deeper\\here.txt").error, host::PATH_NOT_FOUND);

  const DWORD drives = ::GetLogicalDrives();
  int missing = 25;
  while (missing >= 0 && (drives >> missing & 1) != 0) --missing;
  ASSERT_GE(missing, 0) << "every drive letter is in use";
  const ByteString onMissingDrive{static_cast<Byte>('A' + missing), ':', '\\', 'A', '.', 'T'};
  EXPECT_EQ(host_.lookUp(testing::hostPathNameOf(onMissingDrive), machine::entryRule()).error, host::INVALID_DRIVE);
  EXPECT_EQ(host_.currentFolder(static_cast<host::Drive>(missing)).error, host::INVALID_DRIVE);
}

TEST_F(WindowsHostFiles, FindsWhatItFoundAndKnowsFilesFromFolders) {
  makeFile(L"Notes.txt", "notes");
  makeFolder(L"Work");
  const auto asTyped = lookUp(L"Notes.txt");
  ASSERT_TRUE(asTyped.ok());
  EXPECT_EQ(asTyped.value.kind, host::EntryKind::File);
  for (const std::wstring name : {L"NOTES.TXT", L"notes.txt", L"nOtEs.TxT"}) {
    const auto otherCase = lookUp(name);
    ASSERT_TRUE(otherCase.ok());
    EXPECT_EQ(otherCase.value.identity, asTyped.value.identity);
  }
  const auto folder = lookUp(L"WORK");
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder.value.kind, host::EntryKind::Folder);
  EXPECT_EQ(host_.open(folder.value, Access::Read).error, host::ACCESS_DENIED);
}

// Names longer than 8.3 and full paths beyond Windows' old limit of 260.
TEST_F(WindowsHostFiles, LongNamesAndLongPathsWork) {
  const std::wstring longFolder(120, L'f');
  makeFolder(longFolder);
  makeFolder(longFolder + L"\\" + longFolder);
  const std::wstring name = longFolder + L"\\" + longFolder + L"\\a long name.with.dots";
  ASSERT_GT(pathOf(name).size(), 260u);
  makeFile(name, "deep");
  const auto entry = lookUp(name);
  ASSERT_TRUE(entry.ok()) << entry.error;
  EXPECT_EQ(contentsOf(name), "deep");
}

// The name found leads to the file found: a file put in its place between
// the lookup and the open is not the one meant.
TEST_F(WindowsHostFiles, AFileReplacedAfterTheLookupIsNotOpened) {
  makeFile(L"swap.txt", "first");
  const auto entry = lookUp(L"swap.txt");
  ASSERT_TRUE(entry.ok());
  ASSERT_NE(::MoveFileW(pathOf(L"swap.txt").c_str(), pathOf(L"away.txt").c_str()), 0);
  made_.push_back(pathOf(L"away.txt"));
  EXPECT_EQ(host_.open(entry.value, Access::ReadWrite).error, host::FILE_NOT_FOUND);
  makeFile(L"swap.txt", "second");
  EXPECT_EQ(host_.open(entry.value, Access::ReadWrite).error, host::FILE_NOT_FOUND);
  EXPECT_EQ(contentsOf(L"swap.txt"), "second");
  EXPECT_EQ(contentsOf(L"away.txt"), "first");
}

// A name inside the current folder is found through the folder as Windows
// spells it, also when code page 437 has no letters for that spelling.
TEST_F(WindowsHostFiles, NamesInTheCurrentFolderFollowItsOwnSpelling) {
  makeFolder(L"\u0416\u0443\u043a");  // Cyrillic: not in code page 437
  makeFile(L"\u0416\u0443\u043a\\in.txt", "inside");
  wchar_t saved[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_NE(::SetCurrentDirectoryW(pathOf(L"\u0416\u0443\u043a").c_str()), 0);
  const host::Drive drive = host_.currentDrive();
  ASSERT_TRUE(host_.currentFolder(drive).ok());
  ByteString name{static_cast<Byte>('A' + drive), ':'};
  append(name, mgvl::bytesOf("IN.TXT"));
  const auto entry = host_.lookUp(testing::hostPathNameOf(name), machine::entryRule());
  ::SetCurrentDirectoryW(saved);
  ASSERT_TRUE(entry.ok()) << entry.error;
  const auto file = host_.open(entry.value, Access::Read);
  ASSERT_TRUE(file.ok());
  ByteString contents(16);
  contents.resize(host_.read(file.value, 0, contents).value);
  host_.close(file.value);
  EXPECT_EQ(contents, mgvl::bytesOf("inside"));
}

// What a name below the folder reaches: the contents of the file, or the
// failure of the lookup.
struct Reached {
  DosErrorCode error = 0;
  std::string contents;
  friend bool operator==(const Reached&, const Reached&) = default;
};

std::ostream& operator<<(std::ostream& out, const Reached& reached) {
  return out << "error " << reached.error << " \"" << reached.contents << '"';
}

class WindowsHostNames : public WindowsHostFiles {
 protected:
  Reached reached(std::string_view below) {
    ByteString name = bytesOf(folder_ + L"\\");
    append(name, ByteView(reinterpret_cast<const Byte*>(below.data()), below.size()));
    return reachedBy(testing::hostPathNameOf(name));
  }

  Reached reachedBy(const host::PathName& name) {
    const auto entry = host_.lookUp(name, machine::entryRule());
    if (!entry.ok()) return Reached{entry.error, ""};
    const auto file = host_.open(entry.value, Access::Read);
    if (!file.ok()) return Reached{file.error, ""};
    ByteString bytes(64);
    bytes.resize(host_.read(file.value, 0, bytes).value);
    host_.close(file.value);
    return Reached{0, std::string(bytes.begin(), bytes.end())};
  }
};

// `/` and `\` both part folders, `.` and `..` among them; a folder part
// with a wild mark, a folder that is missing or a file where a folder
// should be is a path not found.
TEST_F(WindowsHostNames, BothSeparatorsPartFoldersAndAWildMarkNamesNoFolder) {
  makeFolder(L"Sub");
  makeFile(L"Sub\\in.txt", "in");
  struct Case {
    const char* below;
    Reached reached;
  };
  for (const Case& c : {Case{"Sub/in.txt", {0, "in"}},
                        Case{"sub\\IN.TXT", {0, "in"}},
                        Case{"./sub/./in.txt", {0, "in"}},
                        Case{"sub/../SUB\\in.txt", {0, "in"}},
                        Case{"sub/", {host::ACCESS_DENIED, ""}},  // the folder itself
                        Case{"s*b/in.txt", {host::PATH_NOT_FOUND, ""}},
                        Case{"s?b\\in.txt", {host::PATH_NOT_FOUND, ""}},
                        Case{"*/in.txt", {host::PATH_NOT_FOUND, ""}},
                        Case{"nosub/in.txt", {host::PATH_NOT_FOUND, ""}},
                        // `..` folds away as text first, as Windows folds it.
                        Case{"nosub/../sub/in.txt", {0, "in"}},
                        Case{"s*b\\..\\sub\\in.txt", {0, "in"}},
                        Case{"sub/x/../../sub/in.txt", {0, "in"}},
                        Case{"sub/in.txt/x", {host::PATH_NOT_FOUND, ""}},
                        Case{"sub/gone.txt", {host::FILE_NOT_FOUND, ""}},
                        Case{"sub/in.tx?", {host::FILE_NOT_FOUND, ""}}}) {
    EXPECT_EQ(reached(c.below), c.reached) << c.below;
  }
}

// The entry named exactly as typed comes first, dots at its end and all;
// only without it does the name as the old system read it lead to a file,
// in any case, by its long name or by its short one.
TEST_F(WindowsHostNames, TheEntryNamedExactlyWinsThenTheOneInAnyCase) {
  makeFile(L"notes.", "dot");
  makeFile(L"notes", "plain");
  makeFolder(L"A long folder name");
  makeFile(L"A long folder name\\in.txt", "in");
  struct Case {
    const char* below;
    Reached reached;
  };
  for (const Case& c : {Case{"notes.", {0, "dot"}}, Case{"notes", {0, "plain"}},
                        Case{"NOTES.", {0, "plain"}},  // no twin of NOTES.: of NOTES
                        Case{"notes..", {0, "plain"}},
                        Case{"a LONG folder NAME\\in.txt", {0, "in"}}}) {
    EXPECT_EQ(reached(c.below), c.reached) << c.below;
  }
  wchar_t shortPath[MAX_PATH];
  const DWORD length =
      ::GetShortPathNameW(pathOf(L"A long folder name").c_str(), shortPath, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::wstring_view shortened(shortPath, length);
  const std::wstring shortName(shortened.substr(shortened.rfind(L'\\') + 1));
  ASSERT_NE(shortName, L"A long folder name");
  const ByteString inShortName = bytesOf(shortName + L"\\IN.TXT");
  EXPECT_EQ(reached(std::string(inShortName.begin(), inShortName.end())), (Reached{0, "in"}));

  ::DeleteFileW((L"\\\\?\\" + pathOf(L"notes")).c_str());
  EXPECT_EQ(reached("notes."), (Reached{0, "dot"}));
  EXPECT_EQ(reached("notes.."), (Reached{host::FILE_NOT_FOUND, ""}));
}

TEST(WindowsFolders, TheDriveOfAFolderIsItsLetterWhereItHasOne) {
  struct Case {
    const wchar_t* folder;
    std::optional<host::Drive> drive;
  };
  const Case cases[] = {
      {L"C:\\", 2},
      {L"z:\\tmp", 25},
      {L"\\\\?\\D:\\long", 3},
      {L"\\\\server\\share\\x", std::nullopt},
      {L"\\\\?\\UNC\\server\\share", std::nullopt},
      {L"unix\\tmp", std::nullopt},  // wine's own folders
      {L"1:\\", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(driveOfFolder(c.folder), c.drive) << c.folder;
}

// A folder without a drive letter as the current folder: the old machine
// sees drive C as its current drive, but a name that begins in the current
// folder is found nowhere, never in drive C's own current folder, which
// Windows would take.
TEST_F(WindowsHostNames, ACurrentFolderWithoutADriveLetterIsNoDrivesCurrentFolder) {
  if (folder_.rfind(L"C:\\", 0) != 0) GTEST_SKIP() << "the temporary folder is not on drive C";
  makeFile(L"notes.txt", "drive C's");
  wchar_t saved[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_NE(::SetEnvironmentVariableW(L"=C:", folder_.c_str()), 0);

  // A network folder on Windows; under wine, where there is no network
  // folder, the same folder as one of wine's own, which has no drive letter.
  std::vector<std::wstring> driveless{L"\\\\localhost\\C$" + folder_.substr(2)};
  using UnixNameOf = char*(CDECL*)(const wchar_t*);
  if (const auto unixNameOf = reinterpret_cast<UnixNameOf>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")))) {
    if (char* unixName = unixNameOf(folder_.c_str())) {
      std::wstring wide(L"\\\\?\\unix");
      for (const char* c = unixName; *c != '\0'; ++c) {
        wide.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
      }
      ::HeapFree(::GetProcessHeap(), 0, unixName);
      driveless.push_back(wide);
    }
  }
  const bool moved = std::ranges::any_of(driveless, [](const std::wstring& folder) {
    return ::SetCurrentDirectoryW(folder.c_str()) != 0 && !driveOfCurrentFolder();
  });
  wchar_t windowsFinds[MAX_PATH];
  ::GetFullPathNameW(L"C:notes.txt", MAX_PATH, windowsFinds, nullptr);
  const host::Drive drive = host_.currentDrive();
  // The run-time builds the full name from it before the lookup: it must
  // be there for the lookup's "Path not found" to be what the user sees.
  const bool folderOfDrive = host_.currentFolder(drive).ok();
  const Reached relative = reachedBy(testing::hostPathNameOf(mgvl::bytesOf("C:notes.txt")));
  const Reached fromTheRoot = reached("notes.txt");
  ::SetCurrentDirectoryW(saved);
  ::SetEnvironmentVariableW(L"=C:", nullptr);
  if (!moved) GTEST_SKIP() << "no current folder without a drive letter could be set";

  EXPECT_EQ(std::wstring(windowsFinds), pathOf(L"notes.txt")) << "what Windows would open";
  EXPECT_EQ(drive, 2);
  EXPECT_TRUE(folderOfDrive);
  EXPECT_EQ(relative, (Reached{host::PATH_NOT_FOUND, ""}));
  EXPECT_EQ(fromTheRoot, (Reached{0, "drive C's"}));
}

TEST(WindowsErrorCodes, AreTheOldSystemsOwnOrTheOldCodesTheyMean) {
  struct Case {
    DWORD windowsError;
    host::ErrorCode code;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},     {ERROR_PATH_NOT_FOUND, 3}, {ERROR_ACCESS_DENIED, 5},
      {ERROR_INVALID_DRIVE, 15},     {ERROR_WRITE_PROTECT, 19}, {ERROR_NOT_READY, 21},
      {ERROR_SHARING_VIOLATION, 32}, {ERROR_LOCK_VIOLATION, 33}, {ERROR_HANDLE_DISK_FULL, 39},
      {ERROR_DISK_FULL, 112},        {1295, 112},               {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_INVALID_NAME, 2},       {ERROR_NO_MEDIA_IN_DRIVE, 21}, {ERROR_IO_DEVICE, 31},
      {ERROR_CANT_ACCESS_FILE, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(errorCodeFor(c.windowsError), c.code) << c.windowsError;
  EXPECT_TRUE(host::isCriticalError(errorCodeFor(ERROR_WRITE_PROTECT)));
  EXPECT_TRUE(host::isDiskFull(errorCodeFor(ERROR_DISK_FULL)));
  EXPECT_FALSE(host::isCriticalError(errorCodeFor(ERROR_SHARING_VIOLATION)));
}

// ---------------------------------------------------------------------------
// The command line

TEST(WindowsCommandLine, TheTailStartsAfterTheProgramsName) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* tail;
  };
  const Case cases[] = {
      {L"mgvl.exe notes.txt 77", L"notes.txt 77"},
      {L"mgvl notes.txt  77 ", L"notes.txt  77 "},
      {L"\"C:\\Program Files\\mgvl.exe\" a.txt 1", L"a.txt 1"},
      {L"\"C:\\odd\"name.exe a 1", L"a 1"},
      {L"mgvl.exe\t \ta \"b c\" 1", L"a \"b c\" 1"},
      {L"mgvl.exe", L""},
      {L"\"unclosed name a 1", L""},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(commandTailOf(c.commandLine), c.tail) << c.commandLine;
}

// A quoted first word is the name whole; quotes anywhere else stay, as the
// old program read them.
TEST(WindowsCommandLine, AFirstWordInQuotesIsWhole) {
  struct Case {
    const wchar_t* tail;
    const wchar_t* word;
    const wchar_t* rest;
  };
  const Case cases[] = {
      {L"\"My notes.txt\" 5", L"My notes.txt", L" 5"},
      {L"  \"D:\\Old letters\\A 1.DOC\"  1 2", L"D:\\Old letters\\A 1.DOC", L"  1 2"},
      {L"\"notes.txt\" \"5\"", L"notes.txt", L" \"5\""},
      {L"\"My notes\".txt 5", L"My notes.txt", L" 5"},
      {L"\"a\"\"b c\" 5", L"ab c", L" 5"},
      {L"\"  padded  \" 5", L"padded", L" 5"},
      {L"\"unclosed name 5", L"unclosed name 5", L""},
      {L"\"My notes.txt\"", L"My notes.txt", L""},
      {L"\"C:\\dir\\\" 5", L"C:\\dir\\", L" 5"},
      {L"\"tab\there\" 5", L"tab\there", L" 5"},
      // A quoted word of blanks only is none, as an empty argument is.
      {L"\"\" 5", L"", L" 5"},
      {L"\" \" \"my file\" 5", L"my file", L" 5"},
      // Not quoted at its start: the tail as it is.
      {L"notes.txt 5", L"", L"notes.txt 5"},
      {L"a\"b c\" 5", L"", L"a\"b c\" 5"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    const QuotedFirstWord first = quotedFirstWordOf(c.tail);
    EXPECT_EQ(first.word, c.word) << c.tail;
    EXPECT_EQ(first.rest, c.rest) << c.tail;
  }
}

// The word that asks for the pens, first and alone, is taken off the tail;
// quoted, glued to more, or later, it is no such word.
TEST(WindowsCommandLine, TheWordThatAsksForThePensIsTakenOff) {
  struct Case {
    const wchar_t* tail;
    std::optional<std::wstring_view> rest;
  };
  const Case cases[] = {
      {L"--ask notes.txt", L"notes.txt"},
      {L"  --ask \t \"My notes.txt\"", L"\"My notes.txt\""},
      {L"--ask", L""},
      {L"--ask\tnotes.txt", L"notes.txt"},
      {L"--asked notes.txt", std::nullopt},
      {L"--ASK notes.txt", std::nullopt},
      {L"\"--ask\" notes.txt", std::nullopt},
      {L"notes.txt --ask", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tailAfterAskForPens(c.tail), c.rest) << c.tail;
}

TEST(WindowsCommandLine, KeepsOnlyWhatCodePage437Holds) {
  struct Case {
    std::wstring text;
    ByteString bytes;
  };
  constexpr Byte X = host::UNREPRESENTABLE;
  const Case cases[] = {
      {L"Notes.TXT 12", mgvl::bytesOf("Notes.TXT 12")},
      {L"caf\u00e9 \u00c7\u00fc \u2591\u2588 \u03b1\u00df", {'c', 'a', 'f', 0x82, ' ', 0x80, 0x81, ' ', 0xB0, 0xDB, ' ', 0xE0, 0xE1}},
      {L"\u20ac", {X}},                 // the euro sign is not in the code page
      {L"\ufb01le", {X, 'l', 'e'}},     // a ligature never becomes "fi"
      {L"A\u0301", {'A', X}},           // nor a combining accent a letter
      {L"\u017d", {X}},                 // nor a letter its look-alike (Z)
      {L"\U0001F600", {X, X}},          // each half of a surrogate pair
  };
  for (const Case& c : cases) EXPECT_EQ(codePage437Of(c.text), c.bytes);
}

TEST(WindowsCommandLine, IsGivenOnceAndThenOverwritten) {
  const std::wstring before = ::GetCommandLineW();
  ByteString expected = codePage437Of(commandTailOf(before));
  expected.push_back(13);

  WindowsHost host;
  EXPECT_EQ(host.takeCommandTail().bytes, expected);
  EXPECT_EQ(std::wstring_view(::GetCommandLineW()), before.substr(0, before.size() - commandTailOf(before).size()));
  // Under CTest the tail holds the test's own filter.
  EXPECT_EQ(std::string_view(::GetCommandLineA()).find("--gtest"), std::string_view::npos);
  for (int i = 1; i < __argc; ++i) {
    if (__argv != nullptr) {
      EXPECT_STREQ(__argv[i], "");
    }
  }
  EXPECT_EQ(host.takeCommandTail().bytes, ByteString{13});
}

TEST(WindowsCells, ShowEveryGlyphAsItsCharacter) {
  struct Case {
    Byte glyph;
    wchar_t character;
  };
  const Case cases[] = {
      {0x01, L'\u263a'}, {0x0D, L'\u266a'}, {0x1F, L'\u25bc'}, {' ', L' '},
      {'A', L'A'},      {0x7F, L'\u2302'}, {0x82, L'\u00e9'}, {0xB0, L'\u2591'},
      {0xE1, L'\u00df'}, {0xFE, L'\u25a0'},
  };
  for (const Case& c : cases) EXPECT_EQ(wideGlyph(c.glyph), c.character) << int{c.glyph};
}

TEST(WindowsEnvironment, HoldsTheProcesssStringsInCodePage437) {
  ASSERT_NE(::SetEnvironmentVariableW(L"MGVL_TEST_VALUE", L"caf\u00e9\u20ac"), 0);
  WindowsHost host;
  const ByteString wanted{'M', 'G', 'V', 'L', '_', 'T', 'E', 'S', 'T', '_', 'V', 'A', 'L',
                          'U', 'E', '=', 'c', 'a', 'f', 0x82, host::UNREPRESENTABLE};
  const auto strings = host.environment();
  EXPECT_NE(std::ranges::find(strings, wanted), strings.end());
  for (const ByteString& entry : strings) EXPECT_NE(entry.front(), '=');
}

// ---------------------------------------------------------------------------
// The divide error, in a child: the test program runs itself again with
// only the child's case, which divides by zero.

constexpr wchar_t CHILD_VARIABLE[] = L"MGVL_DIVIDE_ERROR_CHILD";

class ChildLastWords final : public host::LastWords {
 public:
  explicit ChildLastWords(WindowsHost& host) : host_(host) {}
  void say() override {
    host_.writeStandard(1, mgvl::bytesOf("text before\r\nDivision by zero\r\n"));
  }

 private:
  WindowsHost& host_;
};

TEST(WindowsDivideError, Child) {
  if (::GetEnvironmentVariableW(CHILD_VARIABLE, nullptr, 0) == 0) GTEST_SKIP() << "run by its parent";
  WindowsHost host;
  ChildLastWords words(host);
  host.catchDivideError(&words, 200);
  volatile int dividend = 7;
  volatile int zero = 0;
  volatile int quotient = dividend / zero;
  (void)quotient;
  std::_Exit(1);  // the fault was not caught
}

TEST(WindowsDivideError, EndsWithTheLastWordsAndTheExitCodeGiven) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_NE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0), 0);
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  wchar_t program[MAX_PATH];
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=WindowsDivideError.Child";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  ::SetEnvironmentVariableW(CHILD_VARIABLE, L"1");
  const BOOL started = ::CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &child);
  ::SetEnvironmentVariableW(CHILD_VARIABLE, nullptr);
  ::CloseHandle(writeEnd);
  ASSERT_NE(started, 0);

  std::string output;
  char buffer[4096];
  DWORD count = 0;
  while (::ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) {
    output.append(buffer, count);
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(child.hProcess, &exitCode);
  ::CloseHandle(child.hProcess);
  ::CloseHandle(child.hThread);
  ::CloseHandle(readEnd);

  EXPECT_EQ(exitCode, 200u);
  EXPECT_TRUE(output.ends_with("text before\r\nDivision by zero\r\n")) << output;
}

}  // namespace
}  // namespace mgvl::platform::windows_host
