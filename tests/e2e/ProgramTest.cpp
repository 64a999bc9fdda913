// The real program, run as a process with its output redirected to a file:
// what a script that calls mgvl sees, byte for byte.

#include <gtest/gtest.h>

#include <regex>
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
    "Questions and more: see the README and the manual page mgvl(1) of mgvl.\r\n";

TEST(Program, WithoutAFileNameShowsTheUsage) {
  const std::vector<std::vector<std::string>> commandLines = {
      {}, {"   "}, {"notes.txt"}, {"notes.txt   "}, {"  notes.txt"}};
  for (const auto& arguments : commandLines) {
    const ProgramRun run = runProgram(arguments);
    EXPECT_EQ(run.text(), BANNER + USAGE);
    EXPECT_EQ(run.exitCode, 1);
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

TEST(Program, No87ValueComesBeforeEverything) {
  ProgramOptions options;
  options.environment = {"NO87=  no coprocessor"};
  const ProgramRun run = runProgram({}, options);
  EXPECT_EQ(run.text(), "no coprocessor\r\n" + BANNER + USAGE);
}

}  // namespace
}  // namespace mgvl::testing
