/*
 * Sends console output into the shared standard output stream, and keeps key waits, the divide
 * error report and the set-up strings for the test to inspect.
 */
#include "support/FakeProcess.hpp"

namespace mgvl::testing {

void FakeProcess::directConsoleOutput(Byte byte) {
  streams_.write(platform::STANDARD_OUTPUT, ByteView(&byte, 1));
}

void FakeProcess::flushAndReadKey() {
  ++keyWaits;
}

void FakeProcess::takeOverDivideError(ByteView report, std::uint8_t exitCode) {
  // Copied, so the report outlasts the caller's bytes.
  divideErrorReport = ByteString(report.begin(), report.end());
  divideErrorExitCode = exitCode;
}

void FakeProcess::setCommandTail(std::string_view text) {
  tail = bytesOf(text);
  tail.push_back(13);
}

void FakeProcess::addEnvironment(std::string_view entry) {
  environmentStrings.push_back(bytesOf(entry));
}

}  // namespace mgvl::testing
