#include "platform/machine/DosNames.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/FileNames.hpp"

namespace mgvl::platform::machine {
namespace {

std::string textOf(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// A parsed name written out: the drive, a backslash when it begins at the
// root, each folder in brackets and the entry in angle brackets, each as
// typed and, where they differ, after a bar by its significant bytes.
std::string described(const host::PathName& name) {
  const auto part = [](const host::NamePart& p) {
    return p.typed == p.significant ? textOf(p.typed) : textOf(p.typed) + "|" + textOf(p.significant);
  };
  std::string text{static_cast<char>('A' + name.drive), ':'};
  if (name.start == host::NameStart::Root) text += '\\';
  for (const host::NamePart& folder : name.folders) text += " [" + part(folder) + "]";
  if (name.entry) text += " <" + part(*name.entry) + ">";
  return text;
}

// The name the run-time read reaches the host as its drive, where it
// begins, its folders and its entry; `.` goes, `..` stays for the host.
TEST(HostPathOf, SortsTheNameReadIntoFoldersAndAnEntry) {
  const struct {
    const char* name;
    const char* parsed;
  } cases[] = {
      {"C:notes.txt ", "C: <notes.txt>"},
      {"c:Notes.Txt", "C: <Notes.Txt>"},
      {"C:..\\WORK\\notes.txt ", "C: [..] [WORK] <notes.txt>"},
      {"C:../WORK/notes.txt ", "C: [..] [WORK] <notes.txt>"},
      {"C:\\tmp/case\\WORK/notes.txt", "C:\\ [tmp] [case] [WORK] <notes.txt>"},
      {"C:/tmp", "C:\\ <tmp>"},
      {"C:link/../t.txt ", "C: [link] [..] <t.txt>"},
      // The blank that ended the name on the command line is no part of it.
      {"C:notes. ", "C: <notes.|notes>"},
      {"C:archive.tar.gz.. ", "C: <archive.tar.gz..|archive.tar.gz>"},
      {"C:notes 2.txt ", "C: <notes 2.txt>"},
      {"C:dir /x ", "C: [dir |dir] <x>"},
      {"D:\\OLD. \\A  .TX ", "D:\\ [OLD. |OLD] <A  .TX|A.TX>"},
      {"C:a\\.\\b", "C: [a] <b>"},
      {"C:.\\b", "C: <b>"},
      // A last `.` or `..` names a folder, as a separator after it does.
      {"C:a\\.", "C: [a]"},
      {"C:a\\..", "C: [a] [..]"},
      {"C:sub\\", "C: [sub]"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"C:a\\\\b", "C: [a] [] <b>"},
      // An entry of blanks and dots only names nothing.
      {"C:sub\\ ", "C: [sub] <>"},
      {"C:\\x\\ . ", "C:\\ [x] < .|>"},
  };
  for (const auto& c : cases) {
    const DosName read = readFileName(bytesOf(c.name), DRIVE_C).name;
    EXPECT_EQ(described(hostPathOf(read)), c.parsed) << '"' << c.name << '"';
  }
}

TEST(DosDeviceNamed, ThePartBeforeTheFirstDotDecides) {
  const struct {
    const char* part;
    std::optional<DosDevice> device;
  } cases[] = {
      {"NUL", DosDevice::Null},        {"nul.tar.gz ", DosDevice::Null},
      {"Con ", DosDevice::Console},    {"CON  .TXT", DosDevice::Console},
      {"clock$", DosDevice::Null},     {"LPT3.", DosDevice::Null},
      {".nul", std::nullopt},          {"nulx", std::nullopt},
      {"COM5", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dosDeviceNamed(bytesOf(c.part)), c.device) << '"' << c.part << '"';
  }
}

}  // namespace
}  // namespace mgvl::platform::machine
