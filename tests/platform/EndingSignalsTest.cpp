// The signals that end the program, on Linux, in a child process with its
// standard output in a file, through the old machine's process and
// standard streams: whatever ends it, the output gathered before arrives
// first and whole.

#include "platform/linux/EndingSignals.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/linux/LinuxHostConsole.hpp"
#include "platform/linux/LinuxHostProcess.hpp"
#include "platform/machine/MachineDisplay.hpp"
#include "platform/machine/MachineProcess.hpp"
#include "platform/machine/StandardStreams.hpp"
#include "support/ProgramRunner.hpp"

namespace mgvl::platform::linux_host {
namespace {

using testing::TemporaryFolder;

// The line ends at both ends are part of what the cases compare, since the gathered file is read
// back byte for byte.
constexpr char REPORT[] = "\r\nDivision by zero\r\n";

enum class Step : std::uint8_t { Print, Signal, Hold, Release, EndAsRequested };

// The status is the raw value from waitpid, so it must be taken apart with the W macros before
// use.
struct Outcome {
  int status = 0;
  std::string output;
};

// Runs the steps in a child whose standard output is gathered into a
// file; the child ends by a signal, or with 0 after the last step.
Outcome runSteps(int signal, std::initializer_list<Step> steps) {
  TemporaryFolder folder;
  const std::string path = (folder.path() / "out").string();
  const pid_t child = ::fork();
  if (child == 0) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDOUT_FILENO);
    LinuxHostConsole console;
    char* arguments[] = {nullptr};
    LinuxHostProcess hostProcess(0, arguments, console.terminalDescriptor());
    machine::MachineDisplay display(console);
    machine::EndRequests endRequests(hostProcess);
    machine::StandardStreams streams(console, endRequests, [](ByteView) {});
    machine::MachineProcess process(console, hostProcess, endRequests, streams, display);
    process.takeOverDivideError(bytesOf(REPORT), 2);
    int printed = 0;
    for (Step step : steps) {
      switch (step) {
        case Step::Print:
          streams.write(STANDARD_OUTPUT, bytesOf("line " + std::to_string(++printed) + "\r\n"));
          break;
        case Step::Signal:
          ::raise(signal);
          break;
        case Step::Hold:
          process.holdEndRequests();
          break;
        case Step::Release:
          process.releaseEndRequests();
          break;
        case Step::EndAsRequested:
          process.terminate(0);
          break;
      }
    }
    ::_exit(0);
  }
  Outcome outcome;
  ::waitpid(child, &outcome.status, 0);
  std::ifstream file(path, std::ios::binary);
  outcome.output.assign(std::istreambuf_iterator<char>(file), {});
  return outcome;
}

TEST(EndingSignals, OutputGatheredBeforeTheEndArrivesFirst) {
  using enum Step;
  const struct {
    const char* what;
    int signal;
    std::initializer_list<Step> steps;
    std::string output;
    int endingSignal;  // 0: exit code 2
  } cases[] = {
      {"a signal ends at once", SIGTERM, {Print, Print, Signal, Print}, "line 1\r\nline 2\r\n",
       SIGTERM},
      {"a divide error reports after the output", SIGFPE, {Print, Signal, Print},
       std::string("line 1\r\n") + REPORT, 0},
      {"a held signal waits for the end", SIGHUP,
       {Print, Hold, Signal, Print, Release, Print, EndAsRequested, Print},
       "line 1\r\nline 2\r\nline 3\r\n", SIGHUP},
      {"a held divide error sent by another process waits too", SIGFPE,
       {Hold, Print, Signal, Print, Release, EndAsRequested},
       std::string("line 1\r\nline 2\r\n") + REPORT, 0},
  };
  for (const auto& c : cases) {
    const Outcome outcome = runSteps(c.signal, c.steps);
    EXPECT_EQ(outcome.output, c.output) << c.what;
    if (c.endingSignal != 0) {
      // WTERMSIG means something only for a child that a signal ended, so a failure here leaves
      // the test, later cases included.
      ASSERT_TRUE(WIFSIGNALED(outcome.status)) << c.what << ", status " << outcome.status;
      EXPECT_EQ(WTERMSIG(outcome.status), c.endingSignal) << c.what;
    } else {
      ASSERT_TRUE(WIFEXITED(outcome.status)) << c.what << ", status " << outcome.status;
      EXPECT_EQ(WEXITSTATUS(outcome.status), 2) << c.what;
    }
  }
}

}  // namespace
}  // namespace mgvl::platform::linux_host
