// The ZIP that Windows users get, made from the Windows build as the README
// makes it: its files stand at its top, as the README in it says, and both
// programs in it carry the version resource that Explorer's Properties
// show, read back under wine through Windows' own version calls (the
// version probe, tests/windows/probe/VersionProbe.cpp). Without a Windows
// build it is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRunner.hpp"
#include "wine/WineEnvironment.hpp"

namespace mgvl::testing {
namespace {

namespace fs = std::filesystem;

// The probe's lines, without their CR LF.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line.push_back(c);
    }
  }
  return lines;
}

TEST(WindowsZip, ItsFilesAtTheTopAndAVersionInEachProgram) {
  const fs::path build = MGVL_WINDOWS_BUILD;
  if (!fs::exists(build / "CPackConfig.cmake") || !fs::exists(MGVL_WINDOWS_VERSION_PROBE)) {
    GTEST_SKIP() << "no Windows build with the version probe in " << build;
  }
  TemporaryFolder folder;
  ProgramOptions options;
  options.workingDirectory = folder.path();
  options.program = MGVL_CPACK;
  const ProgramRun packed = runProgram(
      {"-G", "ZIP", "--config", (build / "CPackConfig.cmake").string(), "-B", folder.path().string()}, options);
  ASSERT_EQ(packed.exitCode, 0) << packed.text();
  const fs::path zip = folder.path() / ("mgvl-" MGVL_VERSION "-win64.zip");
  ASSERT_TRUE(fs::exists(zip)) << packed.text();
  const fs::path unpacked = folder.path() / "unpacked";
  fs::create_directory(unpacked);
  options.workingDirectory = unpacked;
  options.program = MGVL_CMAKE;
  ASSERT_EQ(runProgram({"-E", "tar", "xf", zip.string()}, options).exitCode, 0);

  std::vector<std::string> members;
  for (const fs::directory_entry& entry : fs::directory_iterator(unpacked)) {
    members.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  }
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"LICENSE.txt", "README.txt", "mgvl-recover.exe",
                                               "mgvl-recover.txt", "mgvl.exe", "mgvl.txt"}));

  struct Program {
    const char* file;
    const char* description;
  };
  const Program programs[] = {
      {"mgvl.exe", "Scrambles or unscrambles one file in place with personal encryption numbers"},
      {"mgvl-recover.exe", "Finds the lost pens of a file scrambled by mgvl"},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.file);
    ProgramOptions wine;
    wine.workingDirectory = unpacked;
    wine.program = MGVL_WINE_RUN;
    wine.environment = wineEnvironment();
    const ProgramRun read = runProgram({MGVL_WINDOWS_VERSION_PROBE, program.file}, wine);
    ASSERT_EQ(read.exitCode, 0) << read.text();
    const std::string name = std::string(program.file).substr(0, std::string(program.file).size() - 4);
    EXPECT_EQ(linesOf(read.text()), (std::vector<std::string>{
                                        "FileVersion " MGVL_VERSION ".0",
                                        "ProductVersion " MGVL_VERSION ".0",
                                        "CompanyName=the mgvl authors",
                                        std::string("FileDescription=") + program.description,
                                        "FileVersion=" MGVL_VERSION,
                                        "InternalName=" + name,
                                        "LegalCopyright=Copyright (c) 2026 the mgvl authors",
                                        std::string("OriginalFilename=") + program.file,
                                        "ProductName=mgvl",
                                        "ProductVersion=" MGVL_VERSION,
                                    }));
  }
}

}  // namespace
}  // namespace mgvl::testing
