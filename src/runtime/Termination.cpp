#include "runtime/Termination.hpp"

#include <algorithm>
#include <iterator>
#include <new>

#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/MessageTable.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

using platform::STANDARD_OUTPUT;

constexpr RunTimeErrorCode PHRASE_HIT_ANY_KEY = GROUP_PHRASE | 7;
constexpr RunTimeErrorCode PHRASE_IN = GROUP_PHRASE | 8;
constexpr RunTimeErrorCode PHRASE_MODULE = GROUP_PHRASE | 11;
constexpr RunTimeErrorCode PHRASE_AT_ADDRESS = GROUP_PHRASE | 12;
constexpr RunTimeErrorCode FATAL_RUN_TIME_ERROR = GROUP_FATAL | 0xFF;

constexpr std::string_view NO87_PREFIX = "NO87=";
constexpr Byte LINE_END[] = {13, 10};

// The exception that carries a fatal system error to the start-up.
struct FatalSystemError {
  std::uint8_t messageNumber = 0;
};

// A code whose group byte is 0 belongs to the run-time errors of the services.
RunTimeErrorCode normalised(RunTimeErrorCode code) {
  return (code & 0xFF00) == 0 ? static_cast<RunTimeErrorCode>(GROUP_ERROR | code) : code;
}

// --- Report text -------------------------------------------------------------------

// Report text goes around the console: each byte through the direct console
// output service, never translated and never subject to the fit rule.
void writeReportText(Runtime& runtime, ByteView text) {
  for (Byte byte : text) runtime.platform.process.directConsoleOutput(byte);
}

// A line end that a report adds also moves the console's cursor to the
// start of the next row, but never below the window: the window does not
// scroll for a report.
void writeReportLineEnd(Runtime& runtime) {
  writeReportText(runtime, LINE_END);
  ConsoleState& console = runtime.console;
  console.column = 1;
  console.row = std::min<std::uint8_t>(console.row + 1, console.windowBottom);
}

void writeMessage(Runtime& runtime, RunTimeErrorCode code) {
  auto text = lookUpMessage(normalised(code));
  if (!text) text = lookUpMessage(GROUP_ERROR | UNPRINTABLE_ERROR);
  writeReportText(runtime, *text);
}

// The location part of a report: " in " (below the group of "No line
// number in "), "module ", the module name field, " at address " and the
// address as segment:offset in upper-case hexadecimal.
ByteString locationText(RunTimeErrorCode code, CodeAddress address) {
  ByteString text;
  if (code < GROUP_NO_LINE) append(text, *lookUpMessage(PHRASE_IN));
  append(text, *lookUpMessage(PHRASE_MODULE));
  append(text, bytesOf(MODULE_NAME));
  append(text, *lookUpMessage(PHRASE_AT_ADDRESS));
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  auto appendHexWord = [&](std::uint16_t word) {
    for (int shift = 12; shift >= 0; shift -= 4) {
      text.push_back(static_cast<Byte>(DIGITS[(word >> shift) & 0xF]));
    }
  };
  appendHexWord(address.segment);
  text.push_back(':');
  appendHexWord(address.offset);
  return text;
}

void reportRunTimeError(Runtime& runtime, const RaisedRunTimeError& raised) {
  const RunTimeErrorCode code = normalised(raised.code);
  runtime.recordedError = code;
  writeReportLineEnd(runtime);
  writeMessage(runtime, code);
  if (code < GROUP_STARTUP) writeReportText(runtime, locationText(code, raised.address));
  writeReportLineEnd(runtime);
}

void reportFatalSystemError(Runtime& runtime, std::uint8_t messageNumber) {
  writeMessage(runtime, FATAL_RUN_TIME_ERROR);
  writeMessage(runtime, GROUP_FATAL | messageNumber);
}

// --- Start-up ------------------------------------------------------------------------

bool startsWith(ByteView text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// The floating-point support: the program's number reading and printing is
// exact integer arithmetic, so there is no coprocessor to choose and nothing
// that can fail to load. What remains is the NO87 variable's one visible
// effect: its value, when it has one, is written to standard output.
void setUpFloatingPoint(Runtime& runtime) {
  for (const ByteString& entry : runtime.platform.process.environment()) {
    if (!startsWith(entry, NO87_PREFIX)) continue;
    ByteView value = ByteView(entry).subspan(NO87_PREFIX.size());
    while (!value.empty() && value.front() == ' ') value = value.subspan(1);
    if (value.empty()) return;
    runtime.platform.files.writeFile(STANDARD_OUTPUT, value);
    runtime.platform.files.writeFile(STANDARD_OUTPUT, LINE_END);
    return;
  }
}

// The report that a processor divide error gives, made now because the
// handler that writes it may do nothing but write.
ByteString divideErrorReport(CodeAddress address) {
  const RunTimeErrorCode code = GROUP_ERROR | DIVISION_BY_ZERO;
  ByteString report(std::begin(LINE_END), std::end(LINE_END));
  append(report, *lookUpMessage(code));
  append(report, locationText(code, address));
  append(report, LINE_END);
  return report;
}

enum class StartUp : std::uint8_t { Complete, VersionOneEnd };

StartUp runStartUp(Runtime& runtime) {
  const auto site = CallSite::current();
  platform::DosProcess& process = runtime.platform.process;

  runtime.dosVersion = process.getVersion();
  if (runtime.dosVersion.major < 2) return StartUp::VersionOneEnd;

  // The data area, the stack and the memory given back: the host gave the
  // process its memory before it started, so these checks are met as they
  // stand.

  // The command tail and the environment stay with the platform, which
  // hands them over when asked.
  setUpFloatingPoint(runtime);

  if (runtime.dosVersion.major == 2 && runtime.dosVersion.minor < 10) {
    raiseRunTimeError(REQUIRES_DOS_2_10, addressOf(site));
  }

  process.takeOverDivideError(divideErrorReport(addressOf(site)),
                              static_cast<std::uint8_t>(ExitCode::RunTimeError));
  installCriticalErrorHandler(runtime);

  if (!initConsoleDisplay(runtime)) {
    raiseRunTimeError(RUN_TIME_INITIALIZATION_ERROR, addressOf(site));
  }
  initConsoleRedirection(runtime);
  runtime.savedBreakChecking = process.getExtendedBreakChecking();
  process.setExtendedBreakChecking(false);
  return StartUp::Complete;
}

// --- The end -------------------------------------------------------------------------

void holdForKey(Runtime& runtime) {
  writeReportLineEnd(runtime);
  writeMessage(runtime, PHRASE_HIT_ANY_KEY);
  runtime.platform.process.pauseBriefly();
  runtime.platform.process.flushAndReadKey();
  writeReportLineEnd(runtime);
}

void runEnd(Runtime& runtime, ExitCode exitCode) {
  closeAllFiles(runtime);
  if (runtime.recordedError < GROUP_STARTUP) {
    closeAllFiles(runtime);
    const ConsoleState& console = runtime.console;
    if (runtime.recordedError != 0 && !console.stdinRedirected && !console.stdoutRedirected) {
      holdForKey(runtime);
    }
    if (console.screenTouched) restoreConsole(runtime);
    runtime.platform.process.setExtendedBreakChecking(runtime.savedBreakChecking);
    restoreCriticalErrorHandler(runtime);
  }
  runtime.platform.process.giveBackDivideError();
  runtime.platform.process.terminate(static_cast<std::uint8_t>(exitCode));
}

// Runs one stage of the program; whatever ends it early is reported here,
// the one place that does so. Nothing else leaves this function.
template <typename Stage>
ExitCode runReported(Runtime& runtime, ExitCode exitCode, Stage stage) {
  try {
    stage();
    return exitCode;
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  } catch (const RaisedRunTimeError& raised) {
    reportRunTimeError(runtime, raised);
  } catch (const FatalSystemError& fatal) {
    reportFatalSystemError(runtime, fatal.messageNumber);
    return ExitCode::Fatal;
  } catch (const std::bad_alloc&) {
    reportRunTimeError(runtime, RaisedRunTimeError{OUT_OF_MEMORY, runtime.callSite});
  } catch (...) {
    reportRunTimeError(runtime, RaisedRunTimeError{INTERNAL_ERROR, runtime.callSite});
  }
  return ExitCode::RunTimeError;
}

}  // namespace

void endProgram(ExitCode exitCode) { throw ProgramEnd{exitCode}; }

void failFatally(std::uint8_t messageNumber) { throw FatalSystemError{messageNumber}; }

int startProgram(platform::Platform& machine, ProgramBody program) {
  Runtime runtime(machine);
  bool versionOne = false;
  ExitCode exitCode = runReported(runtime, ExitCode::Done, [&] {
    versionOne = runStartUp(runtime) == StartUp::VersionOneEnd;
    if (!versionOne) program(runtime);
  });
  if (versionOne) {
    // The old system's version-1 end: no message, no end steps.
    machine.process.terminate(static_cast<std::uint8_t>(ExitCode::Fatal));
    return static_cast<int>(ExitCode::Fatal);
  }
  // A failure while the end closes the files is reported like any other,
  // and the end runs again; the file whose close failed is no longer open.
  for (;;) {
    bool ended = false;
    exitCode = runReported(runtime, exitCode, [&] {
      runEnd(runtime, exitCode);
      ended = true;
    });
    if (ended) return static_cast<int>(exitCode);
  }
}

}  // namespace mgvl
