// The Linux program and the Windows program (under wine) run the same
// command lines over the same files: their redirected output and the files
// they leave must be the same bytes, apart from the differences the table
// names. Each program names its own system's things in a few lines of the
// usage, the notice and the help; the outputs are compared by their shape,
// each of those lines a mark of its place, so that every other line is
// the same bytes and the system's own lines are as many, in the same
// places. Without a Windows build of the program the cases are skipped.

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "command/Driver.hpp"
#include "support/ProgramRunner.hpp"
#include "wine/WineEnvironment.hpp"

namespace mgvl::testing {
namespace {

namespace fs = std::filesystem;

// What may differ between the two, and why.
enum class Difference {
  None,
  // A name outside ASCII comes in the host's own bytes: UTF-8 on Linux,
  // code page 437 on Windows. Both reach the same file and rewrite it
  // alike; only the name the progress line shows is in other bytes.
  NameBytes,
  // Windows' own word for help: the help there, on Linux a word alone,
  // which brings the usage lines.
  WindowsHelpWord,
  // `..` after a folder that is not there: Windows folds it away as text,
  // as Windows does, and rewrites the file; Linux walks the folders, as
  // Linux does, and the folder is not there: "Path not found".
  DotDotAsText,
  // A file named like a DOS device: Linux rewrites it; Windows keeps the
  // name for the device, which takes the passes and leaves the file.
  FileNamedLikeADevice,
};

struct FileSpec {
  std::string name;  // may hold a folder: "sub/in.dat"
  std::size_t length = 0;
};

struct Case {
  const char* title;
  std::vector<FileSpec> files;
  std::vector<std::string> arguments;
  Difference difference = Difference::None;
};

// The name of "a name outside ASCII", as each host spells it.
constexpr char CAFE_IN_UTF8[] = "CAF\xC3\xA9.TXT";
constexpr char CAFE_IN_CODE_PAGE_437[] = "CAF\x82.TXT";

const Case CASES[] = {
    {"usage", {}, {}},
    {"one pen", {{"data.bin", 5000}}, {"data.bin", "1234"}},
    {"three pens and a tail", {{"data.bin", 100 * 512 + 7}}, {"data.bin", "3", "0.001", "&HFF"}},
    {"an empty file", {{"EMPTY.DAT", 0}}, {"empty.dat", "5"}},
    {"a name in another case", {{"Notes.Txt", 900}}, {"NOTES.TXT", "77"}},
    {"a file in a folder", {{"sub/in.dat", 700}}, {"sub\\in.dat", "9"}},
    {"a missing file", {}, {"missing.txt", "1"}},
    {"a missing folder", {{"here.dat", 10}}, {"nosub\\here.dat", "1"}},
    {"a device name", {}, {"nul", "5"}},
    {"a refused pen", {{"f", 600}}, {"f", "5", "-2.5"}},
    {"too many pens", {{"f", 600}}, {"f", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
    {"an invalid name", {{"f", 10}}, {"a+b", "1"}},
    {"the version", {}, {"--version"}},
    {"the help", {}, {"--help"}},
    {"Windows' word for help", {}, {"/?"}, Difference::WindowsHelpWord},
    // Windows hands the program its command line with the quotes that an
    // argument with a blank needs, and takes a quoted first word whole;
    // Linux takes its first argument whole.
    {"a name with a blank", {{"my file.txt", 600}}, {"my file.txt", "5"}},
    {"a name with a blank alone", {{"my file.txt", 600}}, {"my file.txt"}},
    {"a folder with a blank", {{"old letters/in.dat", 700}}, {"old letters\\in.dat", "9", "2"}},
    {"folders parted by /", {{"sub/deep/in.dat", 700}}, {"sub/deep\\in.dat", "9"}},
    {"a quoted name parted by /", {{"old letters/in.dat", 700}}, {"old letters/in.dat", "9"}},
    {"a missing folder parted by /", {{"here.dat", 10}}, {"nosub/here.dat", "1"}},
    {"a device behind /", {{"sub/f", 10}}, {"sub/CON", "1"}},
    {"/ and .. together", {{"sub/f", 600}, {"f", 600}}, {"./sub/../sub/f", "5"}},
    {"a file taken as a folder", {{"f", 10}}, {"f/g", "1"}},
    // The working folder is on wine's Z: drive, a Linux folder: names that
    // differ only in case are twins there, as on Linux.
    {"twins and none named exactly", {{"Data.bin", 600}, {"DATA.BIN", 600}}, {"data.bin", "5"}},
    {"twins and one named exactly", {{"Data.bin", 600}, {"DATA.BIN", 600}}, {"DATA.BIN", "5"}},
    {"twin folders", {{"Sub/f", 600}, {"SUB/f", 600}}, {"sub/f", "5"}},
    {"the one twin of a folder", {{"Sub/f", 600}, {"SUB/g", 600}}, {"SUB/f", "5"}},
    {"a name ending in a dot, named exactly", {{"notes.", 600}, {"notes", 600}}, {"notes.", "5"}},
    {"a name ending in a dot, in another case", {{"notes.", 600}, {"notes", 600}}, {"NOTES.", "5"}},
    {"* in a folder", {{"sub/f", 600}}, {"s*/f", "5"}},
    {"? in a folder", {{"sub/f", 600}}, {"s?b\\f", "5"}},
    {"a name outside ASCII", {{"caf\xC3\xA9.txt", 600}}, {"caf\xC3\xA9.txt", "5"},
     Difference::NameBytes},
    // A blank at an end of the first argument: Linux takes it whole, and
    // with no entry of exactly that name takes the name DOS read; Windows
    // takes a quoted word without its outer blanks. Both rewrite the file
    // and show its name alike.
    {"a blank at the end of a name", {{"notes.txt", 600}}, {"notes.txt ", "5"}},
    {"a blank in front of a name", {{"notes.txt", 600}}, {" notes.txt", "5"}},
    {"a blank in front of a name in a folder", {{"sub/notes.txt", 600}}, {" sub\\notes.txt ", "5"}},
    {"a device name with a file of another extension", {{"aux.txt", 600}}, {"aux.dat", "5"}},
    {"`..` after a missing folder", {{"a.txt", 600}}, {"nosub\\..\\a.txt", "7"}, Difference::DotDotAsText},
    {"`..` after a missing folder, from the root", {{"a.txt", 600}}, {"{here}nosub\\..\\a.txt", "7"},
     Difference::DotDotAsText},
    {"a file named like a device", {{"aux.dat", 600}}, {"aux.dat", "1234"}, Difference::FileNamedLikeADevice},
    {"a file named like a device, from the root", {{"nul", 600}}, {"{here}nul", "1234"},
     Difference::FileNamedLikeADevice},
};

// "{here}" in front of an argument stands for the working folder from the
// root, as each host spells it, ended by a separator.
std::vector<std::string> argumentsIn(const std::vector<std::string>& arguments, std::string here) {
  std::vector<std::string> placed;
  for (std::string argument : arguments) {
    if (argument.starts_with("{here}")) argument.replace(0, 6, here);
    placed.push_back(std::move(argument));
  }
  return placed;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Lines as the console prints them (CR LF), or as the help goes to a file.
std::string linesOf(std::span<const std::string_view> lines, std::string_view end = "\r\n") {
  std::string text;
  for (std::string_view line : lines) text += std::string(line) + std::string(end);
  return text;
}

// Each of the lines, wherever it stands in the text, as a mark of its
// place.
std::string marked(std::string text, std::span<const std::string_view> lines,
                   std::string_view place) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text = replaced(text, linesOf(lines.subspan(i, 1)),
                    "[" + std::string(place) + " line " + std::to_string(i + 1) + "]\r\n");
  }
  return text;
}

// The output as its shape: the system's own lines of the notice and the
// usage each a mark, and the help, whose lines are the system's own
// throughout, one mark. The help and the version are found only with
// every line ended as the system's text files end their lines.
std::string shapeOf(std::string text, const SystemTexts& system) {
  text = marked(text, system.endingLines, "ending");
  text = marked(text, system.lostPenLines, "lost pen");
  text = marked(text, std::span(&system.questionsLine, 1), "questions");
  text = replaced(text, "mgvl " MGVL_VERSION + std::string(system.textLineEnd), "[version]\n");
  return replaced(text, linesOf(system.helpLines, system.textLineEnd), "[help]\n");
}

ByteString patterned(std::size_t length) {
  ByteString bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<Byte>((i * 131) ^ (i >> 9));
  return bytes;
}

void makeFiles(const TemporaryFolder& folder, const std::vector<FileSpec>& files) {
  for (const FileSpec& file : files) {
    fs::create_directories((folder.path() / file.name).parent_path());
    folder.write(file.name, patterned(file.length));
  }
}

struct Outcome {
  ProgramRun run;
  std::vector<ByteString> files;
};

Outcome outcomeOf(const TemporaryFolder& folder, const Case& c, const ProgramRun& run) {
  Outcome outcome{run, {}};
  for (const FileSpec& file : c.files) outcome.files.push_back(folder.read(file.name));
  return outcome;
}

Outcome runLinux(const Case& c) {
  TemporaryFolder folder;
  makeFiles(folder, c.files);
  ProgramOptions options;
  options.workingDirectory = folder.path();
  return outcomeOf(folder, c, runProgram(argumentsIn(c.arguments, folder.path().string() + "/"), options));
}

Outcome runWindows(const Case& c) {
  TemporaryFolder folder;
  makeFiles(folder, c.files);
  ProgramOptions options;
  options.workingDirectory = folder.path();
  options.program = MGVL_WINE_RUN;
  options.environment = wineEnvironment();
  std::vector<std::string> arguments{MGVL_WINDOWS_PROGRAM};
  // wine's drive Z: is the Linux root.
  std::string here = "Z:" + folder.path().string() + "\\";
  std::ranges::replace(here, '/', '\\');
  const std::vector<std::string> placed = argumentsIn(c.arguments, here);
  arguments.insert(arguments.end(), placed.begin(), placed.end());
  return outcomeOf(folder, c, runProgram(arguments, options));
}

TEST(Differential, LinuxAndWindowsGiveTheSameBytes) {
  if (!fs::exists(MGVL_WINDOWS_PROGRAM)) {
    GTEST_SKIP() << "no Windows build of the program at " << MGVL_WINDOWS_PROGRAM;
  }
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.title);
    const Outcome linux = runLinux(c);
    const Outcome windows = runWindows(c);
    const std::string windowsText = shapeOf(windows.run.text(), WINDOWS_TEXTS);
    const std::string linuxText = shapeOf(linux.run.text(), LINUX_TEXTS);
    // Not one of Linux's own things reaches a Windows user (mgvl-recover
    // ships on both, so its name may: as "mgvl-recover (mgvl-recover.txt)"
    // in the help, never with its manual page).
    for (const char* linuxThing : {"man mgvl", "SIGKILL"}) {
      EXPECT_EQ(windows.run.text().find(linuxThing), std::string::npos) << linuxThing;
    }
    switch (c.difference) {
      case Difference::None:
        EXPECT_EQ(windows.run.exitCode, linux.run.exitCode);
        EXPECT_EQ(windows.files, linux.files);
        EXPECT_EQ(windowsText, linuxText);
        break;
      case Difference::NameBytes:
        EXPECT_EQ(windows.run.exitCode, linux.run.exitCode);
        EXPECT_EQ(windows.files, linux.files);
        EXPECT_NE(windows.files.front(), patterned(600));
        EXPECT_NE(linuxText.find(CAFE_IN_UTF8), std::string::npos);
        EXPECT_EQ(replaced(windowsText, CAFE_IN_CODE_PAGE_437, CAFE_IN_UTF8), linuxText);
        break;
      case Difference::WindowsHelpWord:
        EXPECT_EQ(windows.run.exitCode, 0);
        EXPECT_EQ(windowsText, "[help]\n");
        EXPECT_EQ(linux.run.exitCode, 1);
        EXPECT_NE(linuxText.find("[questions line 1]"), std::string::npos);
        break;
      case Difference::DotDotAsText:
        EXPECT_EQ(windows.run.exitCode, 0) << windows.run.text();
        EXPECT_NE(windows.files.front(), patterned(600));
        EXPECT_NE(linux.run.text().find("Path not found"), std::string::npos) << linux.run.text();
        EXPECT_EQ(linux.files.front(), patterned(600));
        break;
      case Difference::FileNamedLikeADevice:
        EXPECT_EQ(windows.run.exitCode, 0) << windows.run.text();
        EXPECT_EQ(windows.files.front(), patterned(600));
        EXPECT_EQ(linux.run.exitCode, 0) << linux.run.text();
        EXPECT_NE(linux.files.front(), patterned(600));
        break;
    }
  }
}

}  // namespace
}  // namespace mgvl::testing
