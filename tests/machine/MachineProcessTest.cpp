// The old machine's process over a host in memory: the command tail, the
// break checking, the divide error's last words, the held window and the
// end.

#include "platform/machine/MachineProcess.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/FakeHostConsole.hpp"
#include "support/FakeHostProcess.hpp"

namespace mgvl::testing {
namespace {

using platform::host::StreamKind;
using platform::host::TerminalSize;
using platform::machine::MachineDisplay;
using platform::machine::MachineProcess;
using platform::machine::EndRequests;
using platform::machine::StandardStreams;

FakeHostConsole outputRedirected() {
  FakeHostConsole console(TerminalSize{20, 5});
  console.streams[1] = StreamKind::File;
  return console;
}

FakeHostProcess processWith(std::string_view commandLine) {
  FakeHostProcess process;
  process.commandLine = bytesOf(commandLine);
  return process;
}

// Standard output redirected to a file, the display on a terminal.
struct Machine {
  explicit Machine(std::string_view commandLine = "") : hostProcess(processWith(commandLine)) {}
  FakeHostConsole console = outputRedirected();
  FakeHostProcess hostProcess;
  MachineDisplay display{console};
  EndRequests endRequests{hostProcess};
  StandardStreams streams{console, endRequests,
                          [this](ByteView bytes) { display.teletype(bytes); }};
  MachineProcess process{console, hostProcess, endRequests, streams, display};
};

// The end, which the fake host reports by an exception: the exit code, or
// nothing when it ended as a request asked.
std::optional<std::uint8_t> endOf(Machine& machine, std::uint8_t exitCode) {
  try {
    machine.process.terminate(exitCode);
  } catch (const ProcessEnded& ended) {
    return ended.exitCode;
  }
  ADD_FAILURE() << "the end returned";
  return 0;
}

// The machine takes the tail from the host at once and hands it to the
// program once: after that, no copy of the pens is left in the machine.
TEST(MachineProcessTest, TheCommandTailIsTakenOnceAndHandedOverOnce) {
  Machine machine("FILE.TXT 12");
  EXPECT_EQ(machine.hostProcess.tailsTaken, 1);
  EXPECT_EQ(machine.process.takeCommandTail().bytes, bytesOf("FILE.TXT 12\r"));
  EXPECT_EQ(machine.process.takeCommandTail().bytes, bytesOf("\r"));
  EXPECT_EQ(machine.hostProcess.tailsTaken, 1);
  EXPECT_EQ(machine.process.getVersion().major, 3);
  EXPECT_EQ(machine.process.getVersion().minor, 30);
}

// The length of the first argument, where the host told the arguments
// apart, comes with the tail; a host with one command line gives none.
TEST(MachineProcessTest, TheFirstArgumentsLengthComesWithTheTail) {
  Machine oneLine("notes 2.txt 5");
  EXPECT_EQ(oneLine.process.takeCommandTail().firstArgumentLength, std::nullopt);
  FakeHostProcess arguments = processWith("notes 2.txt 5");
  arguments.firstArgumentLength = 11;
  FakeHostConsole console = outputRedirected();
  MachineDisplay display{console};
  EndRequests endRequests{arguments};
  StandardStreams streams{console, endRequests,
                          [&display](ByteView bytes) { display.teletype(bytes); }};
  MachineProcess process{console, arguments, endRequests, streams, display};
  const platform::CommandTail tail = process.takeCommandTail();
  EXPECT_EQ(tail.bytes, bytesOf("notes 2.txt 5\r"));
  EXPECT_EQ(tail.firstArgumentLength, 11u);
}

TEST(MachineProcessTest, BreakCheckingTurnsTheBreakKeysOffAndTheEndTurnsThemOn) {
  Machine machine;
  EXPECT_TRUE(machine.process.getExtendedBreakChecking());
  machine.process.setExtendedBreakChecking(false);
  machine.process.setExtendedBreakChecking(false);
  EXPECT_FALSE(machine.process.getExtendedBreakChecking());
  EXPECT_EQ(machine.hostProcess.breakKeyChanges, (std::vector<bool>{false}));
  EXPECT_EQ(endOf(machine, 0), 0);
  EXPECT_EQ(machine.hostProcess.breakKeyChanges, (std::vector<bool>{false, true}));
}

// The report follows everything the program printed before the fault, and
// the first report taken over is the one given, with its exit code.
TEST(MachineProcessTest, TheDivideErrorsLastWordsWriteTheOutputAndThenTheReport) {
  Machine machine;
  machine.process.takeOverDivideError(bytesOf("\r\nDivision by zero\r\n"), 2);
  machine.process.takeOverDivideError(bytesOf("another"), 9);
  ASSERT_NE(machine.hostProcess.divideErrorWords, nullptr);
  EXPECT_EQ(machine.hostProcess.divideErrorExitCode, 2);
  machine.streams.write(1, bytesOf("Working"));
  machine.hostProcess.divideErrorWords->say();
  EXPECT_EQ(machine.console.written[1], bytesOf("Working\r\nDivision by zero\r\n"));
  machine.process.giveBackDivideError();
  EXPECT_EQ(machine.hostProcess.divideErrorWords, nullptr);
}

TEST(MachineProcessTest, TheOrdinaryLastWordsWriteTheGatheredOutputWhileTheMachineLasts) {
  FakeHostProcess hostProcess;
  {
    Machine machine;
    ASSERT_NE(machine.hostProcess.lastWords, nullptr);
    machine.streams.write(1, bytesOf("half"));
    machine.hostProcess.lastWords->say();
    EXPECT_EQ(machine.console.written[1], bytesOf("half"));
    FakeHostConsole console = outputRedirected();
    MachineDisplay display{console};
    EndRequests endRequests{hostProcess};
  StandardStreams streams{console, endRequests, [](ByteView) {}};
    MachineProcess process{console, hostProcess, endRequests, streams, display};
    EXPECT_EQ(hostProcess.lastWords, &streams);
  }
  EXPECT_EQ(hostProcess.lastWords, nullptr);
}

// Two machines in one process, each on its own host: each one's last words
// and divide error report write its own output, none of the other's.
TEST(MachineProcessTest, TwoMachinesInOneProcessKeepTheirOwnLastWords) {
  Machine first;
  first.process.takeOverDivideError(bytesOf(" first report"), 2);
  first.streams.write(1, bytesOf("first"));
  Machine second;
  second.process.takeOverDivideError(bytesOf(" second report"), 2);
  second.streams.write(1, bytesOf("second"));
  first.streams.write(1, bytesOf(" output"));
  second.hostProcess.divideErrorWords->say();
  first.hostProcess.lastWords->say();
  EXPECT_EQ(first.console.written[1], bytesOf("first output"));
  EXPECT_EQ(second.console.written[1], bytesOf("second second report"));
  first.hostProcess.divideErrorWords->say();
  EXPECT_EQ(first.console.written[1], bytesOf("first output first report"));
}

// A request that came while the file was rewritten ends the program after
// its last output and with the terminal handed back, and the requests stay
// held from the rewrite to that end; without one the end is the exit code.
TEST(MachineProcessTest, ARequestHeldWhileTheFileWasRewrittenEndsTheProgramAtItsEnd) {
  const struct {
    const char* what;
    bool request;
    bool released;
    int holdsAfterRelease;
  } cases[] = {
      {"no request", false, true, 0},
      {"a request while held", true, true, 1},
      {"a request, the window never closed", true, false, 1},
  };
  for (const auto& c : cases) {
    Machine machine;
    machine.process.holdEndRequests();
    machine.process.holdEndRequests();
    EXPECT_EQ(machine.hostProcess.holds, 1) << c.what;
    machine.hostProcess.requestCame = c.request;
    machine.streams.write(1, bytesOf("last line"));
    if (c.released) {
      // The holds nest: the first release leaves the second held.
      machine.process.releaseEndRequests();
      EXPECT_EQ(machine.hostProcess.holds, 1) << c.what;
      machine.process.releaseEndRequests();
      EXPECT_EQ(machine.hostProcess.holds, c.holdsAfterRelease) << c.what;
    }
    const std::optional<std::uint8_t> exitCode = endOf(machine, 3);
    EXPECT_EQ(exitCode, c.request ? std::nullopt : std::optional<std::uint8_t>(3)) << c.what;
    EXPECT_EQ(machine.console.written[1], bytesOf("last line")) << c.what;
    EXPECT_TRUE(machine.console.handedBackAt.has_value()) << c.what;
  }
}

// The key is awaited once the output and the display are all out.
TEST(MachineProcessTest, TheKeyWaitComesAfterEverythingPrinted) {
  Machine machine;
  machine.display.blankRows(1, 5, 7);
  machine.display.putGlyph(1, 1, 'H', 7);
  machine.streams.write(1, bytesOf("Hit any key"));
  const int cellWritesBefore = machine.console.cellWrites;
  machine.process.pauseBriefly();
  machine.process.flushAndReadKey();
  EXPECT_EQ(machine.hostProcess.pauses, (std::vector<unsigned>{50}));
  ASSERT_EQ(machine.console.outputAtKeyWaits.size(), 1u);
  EXPECT_EQ(machine.console.outputAtKeyWaits[0], bytesOf("Hit any key"));
  EXPECT_GE(machine.console.cellWritesAtKeyWaits[0], cellWritesBefore);
  EXPECT_EQ(machine.console.rowText(1), "H");
}

TEST(MachineProcessTest, DirectConsoleOutputFollowsRedirection) {
  Machine machine;
  machine.process.directConsoleOutput('x');
  machine.streams.flush();
  EXPECT_EQ(machine.console.written[1], bytesOf("x"));
}


using Key = platform::host::TypedKey;
using KeyKind = platform::host::TypedKey::Kind;

Key character(std::string_view bytes) { return {KeyKind::Character, bytesOf(bytes)}; }

// A line typed without echo: the erase key takes the last character whole
// (the several bytes of one key too), the line's own erase key all of it,
// keys that are no characters nothing; Enter ends it, the interrupt key
// ends the asking with no line. The prompt and the line end go to the
// terminal only, after what standard output had been given.
TEST(MachineProcessTest, ALineTypedWithoutEchoTakesTheEditingKeys) {
  const Key enter{KeyKind::Enter, {}};
  const Key erase{KeyKind::Erase, {}};
  const struct {
    const char* what;
    std::vector<Key> keys;
    std::optional<std::string> line;
  } cases[] = {
      {"plain", {character("1"), character(" "), character("2"), enter}, "1 2"},
      {"erased", {character("1"), character("9"), erase, character("2"), enter}, "12"},
      {"a character of two bytes erased whole",
       {character("7"), character("\xc3\xa9"), erase, enter},
       "7"},
      {"more erases than characters", {character("5"), erase, erase, character("6"), enter}, "6"},
      {"the line erased",
       {character("1"), character("2"), {KeyKind::EraseLine, {}}, character("3"), enter},
       "3"},
      {"keys that are no characters", {character("4"), {KeyKind::Other, {}}, enter}, "4"},
      {"a tab is a character", {character("1"), character("\t"), character("2"), enter}, "1\t2"},
      {"nothing typed", {enter}, ""},
      {"interrupted", {character("8"), {KeyKind::Interrupt, {}}, character("9"), enter},
       std::nullopt},
  };
  for (const auto& c : cases) {
    Machine machine;
    machine.console.keys = c.keys;
    machine.process.directConsoleOutput('x');
    const std::optional<ByteString> line = machine.process.askWithoutEcho(bytesOf("Pens: "));
    const std::optional<ByteString> expected =
        c.line ? std::optional<ByteString>(bytesOf(*c.line)) : std::nullopt;
    EXPECT_EQ(line, expected) << c.what;
    EXPECT_EQ(machine.console.terminalText, bytesOf("Pens: \r\n")) << c.what;
    EXPECT_EQ(machine.console.written[1], bytesOf("x")) << c.what;
    EXPECT_GE(machine.console.presents, 1) << c.what;
  }
}

// An answer to what was typed is shown where it was typed, on a line of its
// own, never on standard output.
TEST(MachineProcessTest, ALineToldAtTheConsoleGoesToTheTerminalOnly) {
  Machine machine;
  machine.process.tellAtConsole(bytesOf("They differ."));
  EXPECT_EQ(machine.console.terminalText, bytesOf("They differ.\r\n"));
  EXPECT_TRUE(machine.console.written[1].empty());
}

}  // namespace
}  // namespace mgvl::testing
