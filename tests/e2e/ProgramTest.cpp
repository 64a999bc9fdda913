// The real program, run as a process with its output redirected to a file:
// what a script that calls mgvl sees, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "support/ProgramRunner.hpp"

namespace mgvl::testing {
namespace {

const std::string BANNER =
    "Magister Vell at your service. Control = VL6, modified 930305\r\n"
    "Licensed to Orrin Traders, built 930818\r\n";

const std::string USAGE =
    "You have given me impropper information. Try again.\r\n"
    "I will encrypt (or decrypt) and OVERWRITE your original file. Backup accordingly\r\n"
    "Note that DOS does not really destroy a deleted file until it is overwritten\r\n"
    "Useage;->  MGVL filename.ext pen1 [pen2 [pen3 [etc]]]\r\n"
    "where pen1 pen2 etc are one to ten personal encryption numbers each\r\n"
    "between  0.000000000000000000000000000000000000000000001401299 (1.401298E-45)\r\n"
    "and  340282356234567890123456789012345678901 (3.402823E+38)\r\n"
    "Quirks: encrypt and decrypt are exactly the same!  No commas allowed\r\n"
    "no embedded spaces allowed in exponential notation.  More info in MGVL.DOX\r\n"
    "Questions and more: man mgvl\r\n";

TEST(Program, WithoutAFileNameShowsTheUsage) {
  const std::vector<std::vector<std::string>> commandLines = {
      {}, {"   "}, {"notes.txt"}, {"notes.txt   "}, {"  notes.txt"}};
  for (const auto& arguments : commandLines) {
    const ProgramRun run = runProgram(arguments);
    EXPECT_EQ(run.text(), BANNER + USAGE);
    EXPECT_EQ(run.exitCode, 1);
  }
}

// Our two words, each alone on the command line; in any other company, or
// spelt otherwise, a word keeps the meaning it had for the old program.
TEST(Program, AnswersHelpAndVersionAloneOnly) {
  TemporaryFolder folder;
  ProgramOptions options;
  options.workingDirectory = folder.path();
  const std::string notFound = BANNER + "\r\nFile not found in module MGVL     at address ";
  const struct {
    std::vector<std::string> arguments;
    std::string output;  // or how it begins
    int exitCode;
  } cases[] = {
      {{"--help"}, "Usage: mgvl FILE PEN1 [PEN2 ... PEN10]\n", 0},
      {{"-h"}, "Usage: mgvl FILE PEN1 [PEN2 ... PEN10]\n", 0},
      {{"  --help  "}, "Usage: mgvl FILE PEN1 [PEN2 ... PEN10]\n", 0},
      {{"--version"}, "mgvl 1.0.0\n", 0},
      {{"-V"}, "mgvl 1.0.0\n", 0},
      {{"-H"}, BANNER + USAGE, 1},
      {{"-v"}, BANNER + USAGE, 1},
      {{"--HELP"}, BANNER + USAGE, 1},
      {{"--help", "x"}, notFound, 2},
      {{"--version", "1"}, notFound, 2},
      {{"-h", "-V"}, notFound, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    const ProgramRun run = runProgram(c.arguments, options);
    if (c.exitCode == 2 || c.arguments.front().find('h') != std::string::npos) {
      EXPECT_EQ(run.text().substr(0, c.output.size()), c.output);
    } else {
      EXPECT_EQ(run.text(), c.output);
    }
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// The help fits a terminal of 80 x 24 as a Unix tool's does, and tells what
// a new user needs: the other word, the pens with the shell's quoting of
// the & forms, the exit codes and where to read more.
TEST(Program, HelpFitsATerminalAndNamesWhatAUserNeeds) {
  const ProgramRun run = runProgram({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string help = run.text();
  ASSERT_TRUE(help.ends_with("\n"));
  EXPECT_EQ(help.find('\r'), std::string::npos);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < help.size();) {
    const std::size_t end = help.find('\n', start);
    lines.push_back(help.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_LT(lines.size(), 24u);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    // A pen with an & is shown quoted, as a shell needs it; an & alone is
    // the text speaking of it.
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word.find('&') == std::string::npos || word == "&") continue;
      EXPECT_TRUE(word.size() > 2 && word.front() == '\'' && word.back() == '\'') << word;
    }
  }
  for (const char* needed :
       {"--version", "--ask FILE", "'&H1F'", "'&17'", " 255 ", "man mgvl", "mgvl-recover"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
  for (const char* code : {"  0 ", "  1 ", "  2 "}) {
    EXPECT_NE(help.find(std::string("\n").append(code)), std::string::npos) << code;
  }
}

TEST(Program, MissingFileIsReportedWithItsLocation) {
  TemporaryFolder folder;
  ProgramOptions options;
  options.workingDirectory = folder.path();
  const ProgramRun run = runProgram({"missing.txt", "1"}, options);
  EXPECT_TRUE(std::regex_match(
      run.text(), std::regex(BANNER + "\r\nFile not found in module MGVL     at address "
                                      "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << run.text();
  EXPECT_EQ(run.exitCode, 2);
}

TEST(Program, FileErrorsComeBeforeThePensAreRead) {
  TemporaryFolder folder;
  std::filesystem::create_directory(folder.path() / "sub");
  folder.write("sub/notes.txt", ByteString{'x'});
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"missing.txt", "1"}, "File not found"},
      {{"missing.txt", "1E99999"}, "File not found"},  // the pens are never read
      {{"nowhere/notes.txt", "1"}, "Path not found"},
      {{"com1:", "1E400%"}, "Device unavailable"},
      {{"LPT2:notes", "1"}, "Device unavailable"},
      {{"a<b", "1"}, "Bad file name"},
      {{"...", "1"}, "Bad file name"},
      {{".hidden", "1"}, "File not found"},
      {{"verylongname.txt", "1"}, "File not found"},
      {{"nowhere/nul", "1"}, "Path not found"},
      {{"x:notes.txt", "1"}, "Device unavailable"},
      {{"sub", "1"}, "Path/File access error"},
      {{"sub//notes.txt", "1"}, "Path not found"},  // an empty part, though cat opens it
  };
  for (const auto& c : cases) {
    ProgramOptions options;
    options.workingDirectory = folder.path();
    const ProgramRun run = runProgram(c.arguments, options);
    EXPECT_TRUE(std::regex_match(run.text(),
                                 std::regex(BANNER + "\r\n" + c.message +
                                            " in module MGVL     at address "
                                            "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << c.arguments[0] << ": " << run.text();
    EXPECT_EQ(run.exitCode, 2);
  }
}

TEST(Program, No87ValueComesBeforeEverything) {
  ProgramOptions options;
  options.environment = {"NO87=  no coprocessor"};
  const ProgramRun run = runProgram({}, options);
  EXPECT_EQ(run.text(), "no coprocessor\r\n" + BANNER + USAGE);
}

// A shell's wild card hands over more file names than the one: a pen word
// that the reader takes only in part and that names a file is refused with
// the word named, before anything is opened. A word read whole is a pen
// even when a file has that name, and a word read in part that names no
// file is read as the old program read it.
TEST(Program, PenWordsThatAreFileNames) {
  const ByteString one = bytesOf("the first file\r\n");
  const ByteString other = bytesOf("another file\r\n");
  const auto folderWith = [&](TemporaryFolder& folder) {
    folder.write("1.txt", one);
    folder.write("2.txt", other);
    folder.write("3.txt", other);
    folder.write("2.5", other);
    folder.write("data.bin", one);
  };
  const std::string refusal = "mgvl takes one file a run: '2.txt' is a file, not a pen.\r\n";
  const struct {
    std::vector<std::string> arguments;
    std::string output;  // for a refusal
    std::vector<std::string> samePens;  // for a run: the pens it must equal
  } cases[] = {
      {{"1.txt", "2.txt", "3.txt", "1234"}, BANNER + refusal + USAGE, {}},
      {{"1.txt", "1234", "2.txt"}, BANNER + refusal + USAGE, {}},
      {{"1.txt", "5", "2.TXT"}, BANNER +
           "mgvl takes one file a run: '2.TXT' is a file, not a pen.\r\n" + USAGE, {}},
      {{"1.txt", "1", "2", "3", "4", "5", "6", "7", "8", "9", "2.txt"},
       BANNER + refusal + USAGE, {}},
      {{"data.bin", "2.5"}, "", {"2.5"}},
      {{"data.bin", "1,5"}, "", {"1"}},
      {{"data.bin", "1.2.3"}, "", {"1.2"}},
      {{"data.bin", "3.bin"}, "", {"3"}},
      {{"data.bin", "2.txt/"}, "", {"2"}},
      {{"data.bin", "2.t*"}, "", {"2"}},
  };
  for (const auto& c : cases) {
    std::string where;
    for (const std::string& word : c.arguments) where += word + " ";
    SCOPED_TRACE(where);
    TemporaryFolder folder;
    folderWith(folder);
    ProgramOptions options;
    options.workingDirectory = folder.path();
    const ProgramRun run = runProgram(c.arguments, options);
    if (c.samePens.empty()) {
      EXPECT_EQ(run.text(), c.output);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(folder.read("1.txt"), one);
      EXPECT_EQ(folder.read("2.txt"), other);
      continue;
    }
    EXPECT_EQ(run.exitCode, 0);
    const ByteString rewritten = folder.read(c.arguments[0]);
    EXPECT_NE(rewritten, one);
    std::vector<std::string> again = {c.arguments[0]};
    again.insert(again.end(), c.samePens.begin(), c.samePens.end());
    EXPECT_EQ(runProgram(again, options).exitCode, 0);
    EXPECT_EQ(folder.read(c.arguments[0]), one) << "not the pens " << c.samePens[0];
  }
}

}  // namespace
}  // namespace mgvl::testing
