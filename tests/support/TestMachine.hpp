#pragma once

// The real old machine over a host in memory, for running the real
// run-time in a test: the fake host's files with the faults a test
// schedules, its terminal and standard streams, and its process. Only what
// the real machine cannot vary is a fake above it: the version it reports,
// a count of the key waits, and the display's mode at the start.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.hpp"
#include "platform/host/Host.hpp"
#include "platform/machine/Machine.hpp"
#include "support/FakeHostConsole.hpp"
#include "support/FakeHostFiles.hpp"
#include "support/FakeHostProcess.hpp"

namespace mgvl::testing {

// What the host is like when the machine starts, which the machine reads
// once: the terminal, where the standard streams lead, the command line.
struct HostSetup {
  std::optional<platform::host::TerminalSize> terminal = platform::host::TerminalSize{80, 25};
  platform::host::StreamKind input = platform::host::StreamKind::Console;
  platform::host::StreamKind output = platform::host::StreamKind::Console;
  std::string_view commandLine;
  std::optional<std::size_t> firstArgumentLength;
  // The command line began with the word that asks for the pens.
  bool asksForPens = false;
};

// The set-ups most tests want.
inline HostSetup withCommandLine(std::string_view line,
                                 std::optional<std::size_t> firstArgumentLength = std::nullopt) {
  HostSetup setup;
  setup.commandLine = line;
  setup.firstArgumentLength = firstArgumentLength;
  return setup;
}
// Standard output redirected to a file, standard input on the console.
inline HostSetup withOutputRedirected() {
  HostSetup setup;
  setup.output = platform::host::StreamKind::File;
  return setup;
}

// The real machine's process functions, but for the version it reports
// and the key waits it counts; its end returns (ProcessEnded is caught and
// noted), so that the program's own end can be looked at.
class ReportingProcess final : public platform::DosProcess {
 public:
  explicit ReportingProcess(platform::DosProcess& machine) : machine_(machine) {}

  platform::DosVersion getVersion() override { return version; }
  platform::CommandTail takeCommandTail() override { return machine_.takeCommandTail(); }
  std::vector<ByteString> environment() override { return machine_.environment(); }
  void directConsoleOutput(Byte byte) override { machine_.directConsoleOutput(byte); }
  void flushAndReadKey() override {
    ++keyWaits;
    machine_.flushAndReadKey();
  }
  std::optional<ByteString> askWithoutEcho(ByteView prompt) override {
    return machine_.askWithoutEcho(prompt);
  }
  void tellAtConsole(ByteView line) override { machine_.tellAtConsole(line); }
  bool getExtendedBreakChecking() override { return machine_.getExtendedBreakChecking(); }
  void setExtendedBreakChecking(bool on) override { machine_.setExtendedBreakChecking(on); }
  void takeOverDivideError(ByteView report, std::uint8_t exitCode) override {
    machine_.takeOverDivideError(report, exitCode);
  }
  void giveBackDivideError() override { machine_.giveBackDivideError(); }
  void pauseBriefly() override { machine_.pauseBriefly(); }
  void preferLargePages(std::span<Byte> memory) override { machine_.preferLargePages(memory); }
  void holdEndRequests() override { machine_.holdEndRequests(); }
  void releaseEndRequests() override { machine_.releaseEndRequests(); }
  void terminate(std::uint8_t exitCode) override;

  platform::DosVersion version{3, 30};
  int keyWaits = 0;
  // The code the end gave the host; nothing before the end, or where a
  // request to end decided it.
  std::optional<std::uint8_t> terminatedWith;
  bool terminated = false;

 private:
  platform::DosProcess& machine_;
};

// The real machine's display, but for what its mode reports at the start,
// which the real machine always gives the same way (readable, the cursor
// at the top): a test may make it unreadable, or put the cursor elsewhere,
// as a display of the old machine could.
class ReportingDisplay final : public platform::Display {
 public:
  explicit ReportingDisplay(platform::Display& machine) : machine_(machine) {}

  std::optional<platform::DisplayMode> readDisplayMode() override;
  void putGlyph(std::uint8_t row, std::uint8_t column, Byte glyph, Byte attribute) override {
    machine_.putGlyph(row, column, glyph, attribute);
  }
  void putGlyphs(std::uint8_t row, std::uint8_t column, ByteView glyphs, Byte attribute) override {
    machine_.putGlyphs(row, column, glyphs, attribute);
  }
  void scrollUp(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) override {
    machine_.scrollUp(topRow, bottomRow, attribute);
  }
  void blankRows(std::uint8_t topRow, std::uint8_t bottomRow, Byte attribute) override {
    machine_.blankRows(topRow, bottomRow, attribute);
  }
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override {
    machine_.setCursorPosition(row, column);
  }
  void setCursorShape(std::uint16_t shape) override { machine_.setCursorShape(shape); }

  bool unreadable = false;
  // The cursor's row the mode reports, where not the machine's.
  std::optional<std::uint8_t> cursorRow;

 private:
  platform::Display& machine_;
};

// What the machine's display memory holds, as a test reads it.
class DisplayMemory {
 public:
  DisplayMemory(platform::machine::MachineDisplay& display, FakeHostConsole& console)
      : display_(display), console_(console) {}

  // A row's glyphs, trailing blanks removed.
  std::string rowText(unsigned row) const;
  Byte glyphAt(unsigned row, unsigned column) const { return display_.cellAt(row, column).glyph; }
  Byte attributeAt(unsigned row, unsigned column) const {
    return display_.cellAt(row, column).attribute;
  }
  unsigned cursorRow() const { return display_.cursorRow(); }
  unsigned cursorColumn() const { return display_.cursorColumn(); }
  std::uint16_t cursorShape() const { return display_.cursorShape(); }
  int bells() const { return console_.bells; }
  // Every cell the glyph, in light grey on black.
  void fill(Byte glyph);

 private:
  platform::machine::MachineDisplay& display_;
  FakeHostConsole& console_;
};

class TestMachine {
 public:
  explicit TestMachine(HostSetup setup = {});
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Standard output as the program's redirected stream got it, what the
  // machine gathered for it included.
  std::string redirectedText();
  ByteString redirectedBytes();

  FakeHostFiles files;
  FakeHostConsole console;
  FakeHostProcess hostProcess;

 private:
  platform::machine::Machine machine_;

 public:
  ReportingProcess process{machine_.platform().process};
  ReportingDisplay reportingDisplay{machine_.platform().display};
  platform::Platform platform{process, machine_.platform().files, reportingDisplay};
  DisplayMemory screen{machine_.display(), console};
  platform::machine::MachineDisplay& display() { return machine_.display(); }
  platform::machine::MachineFiles& machineFiles() { return machine_.files(); }
};

}  // namespace mgvl::testing
