#include "runtime/Termination.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/MessageTable.hpp"
#include "runtime/Runtime.hpp"
#include "support/TestMachine.hpp"

namespace mgvl {
namespace {

using platform::host::StreamKind;
using testing::HostSetup;
using testing::TestMachine;
using testing::withOutputRedirected;

// The program bodies the tests run: one stop each.
void raiseFileNotFound(Runtime&) { raiseRunTimeError(FILE_NOT_FOUND, CodeAddress{0x1A2B, 0x0C3D}); }
// 200 is 0xC8, and the table has no message 0x10C8, so the report falls back to "Unprintable
// error".
void raiseUnknownCode(Runtime&) { raiseRunTimeError(200, CodeAddress{1, 2}); }
void raiseInternal(Runtime&) { raiseRunTimeError(OUT_OF_STACK_SPACE, CodeAddress{1, 2}); }
void raiseNoLine(Runtime&) { raiseRunTimeError(GROUP_NO_LINE, CodeAddress{1, 2}); }
// Leaves the cursor behind "progress" without a line end, so the tests can see that the report's
// own leading line end starts the new row.
void printThenRaise(Runtime& runtime) {
  clearScreen(runtime);
  printText(runtime, bytesOf("progress"));
  raiseRunTimeError(DISK_FULL, CodeAddress{0xBEEF, 0x0042});
}
void refuse(Runtime& runtime) {
  clearScreen(runtime);
  printTextLine(runtime, bytesOf("no"));
  endProgram(ExitCode::Refused);
}
void finish(Runtime& runtime) {
  clearScreen(runtime);
  endProgram(ExitCode::Done);
}
void fallOffTheEnd(Runtime&) {}
void failWithR6002(Runtime&) { failFatally(2); }
// An int is no run-time error of the program's own; startProgram still has to catch it and report
// it as an internal error.
void throwSomethingElse(Runtime&) { throw 42; }
// Stays true once set, so a test that reads it has to clear it before each run.
bool programRan = false;
void noteThatItRan(Runtime&) { programRan = true; }

struct Outcome {
  int exitCode;
  std::string output;
};

// The output is empty unless the machine was set up with its output redirected; tests of the
// screen look at the machine's console instead.
Outcome run(TestMachine& machine, ProgramBody body) {
  const int exitCode = startProgram(machine.platform, body);
  return Outcome{exitCode, machine.redirectedText()};
}

TEST(Report, RunTimeErrorInItsFinalForm) {
  TestMachine machine(withOutputRedirected());
  const Outcome result = run(machine, raiseFileNotFound);
  EXPECT_EQ(result.output, "\r\nFile not found in module MGVL     at address 1A2B:0C3D\r\n");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(machine.process.keyWaits, 0);
  EXPECT_EQ(machine.process.terminatedWith, 2);
}

TEST(Report, LocationPartDependsOnTheGroup) {
  const struct {
    ProgramBody body;
    const char* output;
  } cases[] = {
      {raiseUnknownCode, "\r\nUnprintable error in module MGVL     at address 0001:0002\r\n"},
      {raiseInternal, "\r\nOut of stack space in module MGVL     at address 0001:0002\r\n"},
      {raiseNoLine, "\r\nNo line number in module MGVL     at address 0001:0002\r\n"},
      {throwSomethingElse, nullptr},
  };
  for (const auto& c : cases) {
    TestMachine machine(withOutputRedirected());
    const Outcome result = run(machine, c.body);
    EXPECT_EQ(result.exitCode, 2);
    // No fixed text can be given for the foreign exception, whose reported address is not chosen
    // by the body, so only the part before the address is compared.
    if (c.output) {
      EXPECT_EQ(result.output, c.output);
    } else {
      EXPECT_TRUE(result.output.starts_with("\r\nInternal error in module MGVL     at address "))
          << result.output;
    }
  }
}

TEST(Report, OnTheScreenWaitsForAKeyAfterTheReport) {
  TestMachine machine;
  const Outcome result = run(machine, printThenRaise);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(machine.process.keyWaits, 1);
  EXPECT_EQ(machine.hostProcess.pauses.size(), 1u);
  EXPECT_EQ(machine.console.rowText(1), "progress");
  EXPECT_EQ(machine.console.rowText(2), "Disk full in module MGVL     at address BEEF:0042");
  // The report's closing line end leads to row 3, and a further line end before the key prompt
  // leaves that row blank. The prompt's own line end then puts the cursor on row 5.
  EXPECT_EQ(machine.console.rowText(3), "");
  EXPECT_EQ(machine.console.rowText(4), "Hit any key to return to system");
  // The report's line ends moved the console's cursor along with the text.
  EXPECT_EQ(machine.display().cursorRow(), 5u);
  EXPECT_EQ(machine.display().cursorColumn(), 1u);
}

TEST(Report, KeyWaitOnlyWhenNeitherStreamIsRedirected) {
  const struct {
    StreamKind input;
    StreamKind output;
    int keyWaits;
  } cases[] = {
      {StreamKind::Console, StreamKind::Console, 1},
      {StreamKind::File, StreamKind::Console, 0},
      {StreamKind::NullDevice, StreamKind::Console, 0},
      {StreamKind::Console, StreamKind::File, 0},
      {StreamKind::BackgroundTerminal, StreamKind::BackgroundTerminal, 0},
  };
  for (const auto& c : cases) {
    HostSetup setup;
    setup.input = c.input;
    setup.output = c.output;
    TestMachine machine(setup);
    run(machine, raiseFileNotFound);
    EXPECT_EQ(machine.process.keyWaits, c.keyWaits);
  }
}

TEST(Report, KeyWaitTextIsReportTextOnRedirectedOutputToo) {
  // Standard input redirected from a file, output to a file: no wait.
  TestMachine machine(withOutputRedirected());
  const Outcome result = run(machine, printThenRaise);
  // Neither clearing the screen nor the key prompt leaves any bytes in redirected output.
  EXPECT_EQ(result.output, "progress\r\nDisk full in module MGVL     at address BEEF:0042\r\n");
}

TEST(Ending, ExitCodesAndNoKeyWaitForTheProgramsOwnStops) {
  const struct {
    ProgramBody body;
    int exitCode;
  } cases[] = {
      {refuse, 1},
      {finish, 0},
      {fallOffTheEnd, 0},
      {failWithR6002, 255},
  };
  for (const auto& c : cases) {
    TestMachine machine;
    const Outcome result = run(machine, c.body);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(machine.process.terminatedWith, c.exitCode);
    // Both streams are the console here, so a wait would be possible; its absence comes from the
    // kind of ending.
    EXPECT_EQ(machine.process.keyWaits, 0);
  }
}

TEST(Ending, GivesBackWhatTheStartUpTookOver) {
  TestMachine machine;
  // Set before the run, so that the check below compares with the shape the program found, not
  // with one it chose.
  machine.platform.display.setCursorShape(0x0B0C);
  run(machine, refuse);
  EXPECT_TRUE(machine.process.getExtendedBreakChecking());
  // Exactly one switch off at start-up and one switch on at the end, in that order.
  EXPECT_EQ(machine.hostProcess.breakKeyChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(machine.hostProcess.divideErrorWords, nullptr);
  // The exchange returns the handler installed until now; null means the program's handler is
  // already gone.
  EXPECT_EQ(machine.platform.files.exchangeCriticalErrorHandler(nullptr), nullptr);
  EXPECT_EQ(machine.display().cursorShape(), 0x0B0C);
  // The one line printed by the body ended on row 1, and the cursor stays below it instead of
  // going back to where it was.
  EXPECT_EQ(machine.display().cursorRow(), 2u);
}

TEST(Ending, FatalSystemErrorHasItsOwnForm) {
  TestMachine machine(withOutputRedirected());
  const Outcome result = run(machine, failWithR6002);
  EXPECT_EQ(result.output, "\r\nrun-time error R6002\r\n- floating point not loaded\r\n");
}

// Whether requests to end the program were held at each point a body
// noted, in order, on the host of the machine watched.
std::vector<bool> heldAt;
// Points at a machine local to a test, so it is valid only during that test and has to be set
// before the run.
TestMachine* watched = nullptr;
void noteHeld(Runtime&) { heldAt.push_back(watched->hostProcess.holds > 0); }
// Notes three points: a file open for reading holds nothing, the byte-mode open does, and closing
// releases it again. This gives false, true, false.
void rewriteThenEnd(Runtime& runtime) {
  openFile(runtime, bytesOf("DATA"), 1, DEFAULT_RECORD_LENGTH, READ_MODE);
  noteHeld(runtime);
  closeAllFiles(runtime);
  openFile(runtime, bytesOf("DATA"), 1, DEFAULT_RECORD_LENGTH, BYTE_MODE);
  noteHeld(runtime);
  writeAt(runtime, 1, 1, bytesOf("xy"));
  closeAllFiles(runtime);
  noteHeld(runtime);
  endProgram(ExitCode::Done);
}
// Leaves the file open on purpose, so that closing it and releasing the hold fall to the error's
// ending.
void failWhileRewriting(Runtime& runtime) {
  openFile(runtime, bytesOf("DATA"), 1, DEFAULT_RECORD_LENGTH, BYTE_MODE);
  noteHeld(runtime);
  raiseRunTimeError(DISK_FULL, CodeAddress{1, 2});
}

// Requests to end the program (a hang-up, a terminate signal) wait from
// the byte-mode open until the files are closed: on the way through, and
// when a run-time error ends the work, whose end closes the file.
TEST(Ending, EndRequestsAreHeldFromTheByteModeOpenUntilTheFileIsClosed) {
  const struct {
    ProgramBody body;
    std::vector<bool> held;
    int exitCode;
  } cases[] = {
      {rewriteThenEnd, {false, true, false}, 0},
      {failWhileRewriting, {true}, 2},
  };
  for (const auto& c : cases) {
    TestMachine machine(withOutputRedirected());
    // The file has to exist beforehand under this full path, since the bodies open it by its bare
    // name and first of all for reading.
    machine.files.addFile("C:\\Work\\Sub\\DATA", "abc");
    watched = &machine;
    heldAt.clear();
    EXPECT_EQ(run(machine, c.body).exitCode, c.exitCode);
    EXPECT_EQ(heldAt, c.held);
    // A count of 0 shows that holds and releases balanced; a negative one would mean a release too
    // many.
    EXPECT_EQ(machine.hostProcess.holds, 0);
    EXPECT_EQ(machine.files.openFiles(), 0u);
  }
}

TEST(StartUp, TakesOverTheBreakKeysAndTheDivideErrorWhileTheProgramRuns) {
  TestMachine machine;
  watched = &machine;
  // Static, so that the body below can write them without capturing anything; they are checked
  // after the run.
  static bool breakKeysOffWhileRunning = false;
  static std::string divideReport;
  static int divideExitCode = 0;
  run(machine, [](Runtime&) {
    // Just one change so far: the keys were switched off and not yet given back.
    breakKeysOffWhileRunning = watched->hostProcess.breakKeyChanges == std::vector<bool>{false};
    // The words the host would say at a divide error: the report.
    watched->hostProcess.divideErrorWords->say();
    const ByteString& said = watched->console.written[1];
    divideReport.assign(said.begin(), said.end());
    divideExitCode = watched->hostProcess.divideErrorExitCode;
  });
  EXPECT_TRUE(breakKeysOffWhileRunning);
  EXPECT_EQ(divideExitCode, 2);  // a run-time error's
  // The address depends on the build, so the pattern fixes only its form, two groups of four
  // hexadecimal digits.
  EXPECT_TRUE(std::regex_match(
      divideReport,
      std::regex("\r\nDivision by zero in module MGVL     at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << divideReport;
}

// Version 1.10 ends silently with 255, 2.0 ends with a message and 2, and 2.10 is the first of
// these versions to reach the program.
TEST(StartUp, OldVersionsEndBeforeTheProgram) {
  const struct {
    platform::DosVersion version;
    const char* output;
    int exitCode;
  } cases[] = {
      {{1, 10}, "", 255},
      {{2, 0}, "\r\nRequires DOS 2.10 or later\r\n", 2},
      {{2, 10}, "", 0},
  };
  for (const auto& c : cases) {
    TestMachine machine(withOutputRedirected());
    machine.process.version = c.version;
    programRan = false;
    const Outcome result = run(machine, noteThatItRan);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(programRan, c.exitCode == 0);
    EXPECT_EQ(machine.process.keyWaits, 0);
  }
}

TEST(StartUp, DisplayThatCannotBeReadIsAStartUpError) {
  TestMachine machine;
  // Makes start-up fail before the body is called. No key wait follows, although both streams are
  // the console.
  machine.reportingDisplay.unreadable = true;
  EXPECT_EQ(startProgram(machine.platform, noteThatItRan), 2);
  EXPECT_EQ(machine.process.keyWaits, 0);
  // Written as the system writes its own output before a program draws.
  const ByteString& shown = machine.console.terminalText;
  EXPECT_EQ(std::string(shown.begin(), shown.end()),
            "\r\nError during run-time initialization\r\n");
}

// The value is written without its leading blanks and with a line end added; a value that is empty
// or all blanks writes nothing. The name has to match up to the "=" and in upper case, so NO87X
// and no87 are ignored.
TEST(StartUp, No87ValueIsWrittenFirst) {
  const struct {
    const char* entry;
    const char* output;
  } cases[] = {
      {"NO87=  Coprocessor ignored", "Coprocessor ignored\r\n"},
      {"NO87=", ""},
      {"NO87=    ", ""},
      {"NO87X=value", ""},
      {"no87=value", ""},
  };
  for (const auto& c : cases) {
    TestMachine machine(withOutputRedirected());
    // The entry stands second, so the search has to go past other variables to find it. The body
    // prints nothing, which leaves the value as the whole output.
    machine.hostProcess.environmentStrings = {bytesOf("PATH=/bin"), bytesOf(c.entry)};
    EXPECT_EQ(run(machine, fallOffTheEnd).output, c.output) << c.entry;
  }
}

// The layout is an 8-byte signature, then records of a two-byte key, low byte first, and a text
// ended by a zero byte. The key 0xFFFF closes the table.
TEST(MessageTable, KeepsTheStoredLayout) {
  const std::string signature(MESSAGE_TABLE.begin(), MESSAGE_TABLE.begin() + 8);
  EXPECT_EQ(signature, "<<FMSG>>");
  EXPECT_EQ(MESSAGE_TABLE[8], 2);     // the first key: message 2 ...
  EXPECT_EQ(MESSAGE_TABLE[9], 0x10);  // ... of group 0x10
  EXPECT_EQ(MESSAGE_TABLE[MESSAGE_TABLE.size() - 2], 0xFF);
  EXPECT_EQ(MESSAGE_TABLE[MESSAGE_TABLE.size() - 1], 0xFF);
  int records = 0;
  for (std::size_t at = 8; !(MESSAGE_TABLE[at] == 0xFF && MESSAGE_TABLE[at + 1] == 0xFF);) {
    // The key is stepped over before the search for the zero byte, because a key may itself
    // contain one: 0x9A00 is stored as 00 9A.
    at += 2;
    while (MESSAGE_TABLE[at] != 0) ++at;
    ++at;
    ++records;
  }
  EXPECT_EQ(records, 74);
}

TEST(MessageTable, LookUp) {
  auto text = [](RunTimeErrorCode code) {
    const auto found = lookUpMessage(code);
    // The marker keeps a code that is not in the table apart from a message with an empty text.
    return found ? std::string(found->begin(), found->end()) : std::string("<none>");
  };
  EXPECT_EQ(text(0x1035), "File not found");
  EXPECT_EQ(text(0x8001), "Bytes free\r");
  EXPECT_EQ(text(0x9A00), "R6000\r\n- stack overflow\r\n");
  EXPECT_EQ(text(0x9AFF), "\r\nrun-time error ");
  EXPECT_EQ(text(0x0035), "<none>");  // the group is the caller's to fill in
  EXPECT_EQ(text(0x10C8), "<none>");
  // The closing key is not a record, so looking it up finds nothing.
  EXPECT_EQ(text(0xFFFF), "<none>");
}

}  // namespace
}  // namespace mgvl
