// The old machine's process over a host in memory: the command tail, the
// break checking, the divide error's last words, the held window and the
// end.

#include "platform/machine/MachineProcess.hpp"

#include <gtest/gtest.h>

#include "support/FakeHostConsole.hpp"
#include "support/FakeHostProcess.hpp"

namespace mgvl::testing {
namespace {

using platform::host::StreamKind;
using platform::host::TerminalSize;
using platform::machine::MachineDisplay;
using platform::machine::MachineProcess;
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
  StandardStreams streams{console, [this](ByteView bytes) { display.teletype(bytes); }};
  MachineProcess process{console, hostProcess, streams, display};
};

TEST(MachineProcessTest, TheCommandTailIsTakenOnceAndKept) {
  Machine machine("FILE.TXT 12");
  EXPECT_EQ(machine.hostProcess.tailsTaken, 1);
  EXPECT_EQ(machine.process.commandTail(), bytesOf("FILE.TXT 12\r"));
  EXPECT_EQ(machine.process.commandTail(), bytesOf("FILE.TXT 12\r"));
  EXPECT_EQ(machine.hostProcess.tailsTaken, 1);
  EXPECT_EQ(machine.process.getVersion().major, 3);
  EXPECT_EQ(machine.process.getVersion().minor, 30);
}

TEST(MachineProcessTest, BreakCheckingTurnsTheBreakKeysOffAndTheEndTurnsThemOn) {
  Machine machine;
  EXPECT_TRUE(machine.process.getExtendedBreakChecking());
  machine.process.setExtendedBreakChecking(false);
  machine.process.setExtendedBreakChecking(false);
  EXPECT_FALSE(machine.process.getExtendedBreakChecking());
  EXPECT_EQ(machine.hostProcess.breakKeyChanges, (std::vector<bool>{false}));
  machine.process.terminate(0);
  EXPECT_EQ(machine.hostProcess.breakKeyChanges, (std::vector<bool>{false, true}));
}

// The report follows everything the program printed before the fault, and
// the first report taken over is the one given.
TEST(MachineProcessTest, TheDivideErrorsLastWordsWriteTheOutputAndThenTheReport) {
  Machine machine;
  machine.process.takeOverDivideError(bytesOf("\r\nDivision by zero\r\n"));
  machine.process.takeOverDivideError(bytesOf("another"));
  ASSERT_NE(machine.hostProcess.divideErrorWords, nullptr);
  EXPECT_EQ(machine.hostProcess.divideErrorExitCode, 2);
  machine.streams.write(1, bytesOf("Working"));
  machine.hostProcess.divideErrorWords();
  EXPECT_EQ(machine.console.written[1], bytesOf("Working\r\nDivision by zero\r\n"));
  machine.process.giveBackDivideError();
  EXPECT_EQ(machine.hostProcess.divideErrorWords, nullptr);
}

TEST(MachineProcessTest, TheOrdinaryLastWordsWriteTheGatheredOutput) {
  Machine machine;
  ASSERT_NE(machine.hostProcess.lastWords, nullptr);
  machine.streams.write(1, bytesOf("half"));
  machine.hostProcess.lastWords();
  EXPECT_EQ(machine.console.written[1], bytesOf("half"));
}

// A request that came while the file was rewritten ends the program after
// its last output and with the terminal handed back; without one the end
// returns to the program.
TEST(MachineProcessTest, ARequestHeldWhileTheFileWasRewrittenEndsTheProgramAtItsEnd) {
  const struct {
    const char* what;
    bool event;
    bool released;
    bool ends;
  } cases[] = {
      {"no request", false, true, false},
      {"a request while held", true, true, true},
      {"a request, the window never closed", true, false, true},
  };
  for (const auto& c : cases) {
    Machine machine;
    machine.process.holdEndRequests();
    EXPECT_TRUE(machine.hostProcess.holding) << c.what;
    machine.hostProcess.eventInHeldWindow = c.event;
    machine.streams.write(1, bytesOf("last line"));
    if (c.released) machine.process.releaseEndRequests();
    EXPECT_FALSE(machine.hostProcess.holding && c.released) << c.what;
    bool ended = false;
    try {
      machine.process.terminate(0);
    } catch (const EndedAsHeldAsked&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.ends) << c.what;
    EXPECT_FALSE(machine.hostProcess.holding) << c.what;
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

}  // namespace
}  // namespace mgvl::testing
