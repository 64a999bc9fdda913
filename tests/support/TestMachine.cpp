#include "support/TestMachine.hpp"

namespace mgvl::testing {

namespace {

// The host's console with the streams set up, before the machine reads them.
FakeHostConsole consoleFor(const HostSetup& setup) {
  FakeHostConsole console(setup.terminal);
  console.streams[0] = setup.input;
  console.streams[1] = setup.output;
  return console;
}

FakeHostProcess processFor(const HostSetup& setup) {
  FakeHostProcess process;
  process.commandLine = bytesOf(setup.commandLine);
  process.firstArgumentLength = setup.firstArgumentLength;
  process.asksForPens = setup.asksForPens;
  return process;
}

}  // namespace

void ReportingProcess::terminate(std::uint8_t exitCode) {
  // Set before the call, so it is true even where terminatedWith stays empty.
  terminated = true;
  try {
    machine_.terminate(exitCode);
  } catch (const ProcessEnded& ended) {
    terminatedWith = ended.exitCode;
  }
}

TestMachine::TestMachine(HostSetup setup)
    : console(consoleFor(setup)),
      hostProcess(processFor(setup)),
      machine_(platform::host::Host{files, console, hostProcess}) {
  console.endRequestHolds = &hostProcess.holds;
}

std::optional<platform::DisplayMode> ReportingDisplay::readDisplayMode() {
  if (unreadable) return std::nullopt;
  auto mode = machine_.readDisplayMode();
  // Only the reported row changes; the machine's own cursor stays where it is.
  if (mode && cursorRow) mode->cursorRow = *cursorRow;
  return mode;
}

std::string DisplayMemory::rowText(unsigned row) const {
  std::string text;
  for (unsigned column = 1; column <= display_.columns(); ++column) {
    text.push_back(static_cast<char>(glyphAt(row, column)));
  }
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void DisplayMemory::fill(Byte glyph) {
  const ByteString row(display_.columns(), glyph);
  for (unsigned each = 1; each <= display_.rows(); ++each) {
    display_.putGlyphs(static_cast<std::uint8_t>(each), 1, row, 7);
  }
}

ByteString TestMachine::redirectedBytes() {
  machine_.streams().flush();
  return console.written[1];
}

std::string TestMachine::redirectedText() {
  machine_.streams().flush();
  return std::string(console.written[1].begin(), console.written[1].end());
}

}  // namespace mgvl::testing
