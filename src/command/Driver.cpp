#include "command/Driver.hpp"

#include "command/PassEngine.hpp"
#include "command/PenScanner.hpp"
#include "command/Texts.hpp"
#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/NumberPrinter.hpp"
#include "runtime/Runtime.hpp"
#include "runtime/Termination.hpp"

namespace mgvl {

namespace {

constexpr std::int16_t FILE_NUMBER = 1;

void printText(Runtime& runtime, std::string_view text) { printText(runtime, bytesOf(text)); }

void printTextLine(Runtime& runtime, std::string_view text) {
  printTextLine(runtime, bytesOf(text));
}

}  // namespace

void printBanner(Runtime& runtime) {
  printText(runtime, BANNER_GREETING);
  printText(runtime, CONTROL_CODE);
  printText(runtime, BANNER_MODIFIED);
  printTextLine(runtime, MODIFIED_STAMP);
  printText(runtime, BANNER_LICENSED);
  printText(runtime, CUSTOMER_NAME);
  printText(runtime, BANNER_BUILT);
  printTextLine(runtime, BUILD_STAMP);
}

void printUsage(Runtime& runtime) {
  for (std::string_view line : USAGE_LINES) printTextLine(runtime, line);
}

void printNotice(Runtime& runtime) {
  for (std::string_view line : NOTICE_LINES) printTextLine(runtime, line);
}

void runEncryptionCommand(Runtime& runtime) {
  clearScreen(runtime);
  printBanner(runtime);

  const FileNameSplit split = splitFileName(readCommandText(runtime));
  if (!split.found) {
    printUsage(runtime);
    endProgram(ExitCode::Refused);
  }
  const ByteString fileName = typedFileName(runtime, split);

  // The existence test: the file must open for reading before a pen is
  // looked at, and nothing has been written to it when the pens are refused.
  openFile(runtime, fileName, FILE_NUMBER, DEFAULT_RECORD_LENGTH, READ_MODE);
  closeAllFiles(runtime);

  const PenScanResult scan = scanPens(split.penText);
  switch (scan.kind) {
    case PenScanKind::TooManyPens:
      printTextLine(runtime, TOO_MANY_PENS_TEXT);
      endProgram(ExitCode::Refused);
    case PenScanKind::IllegalPen:
      printText(runtime, ILLEGAL_PEN_TEXT);
      printNumberLine(runtime, scan.rejected);
      endProgram(ExitCode::Refused);
    case PenScanKind::Accepted:
      break;
  }

  // Where writing is refused the file opens for reading only, and the
  // first write of the passes fails.
  openFile(runtime, fileName, FILE_NUMBER, DEFAULT_RECORD_LENGTH, BYTE_MODE);
  printNotice(runtime);
  printText(runtime, PROGRESS_HEAD);
  printText(runtime, split.fileName);
  printText(runtime, START_MARK);

  KeystreamGenerator generator;
  runPasses(runtime, generator, scan.pens);

  closeAllFiles(runtime);
  printTextLine(runtime, END_MARK);
  endProgram(ExitCode::Done);
}

}  // namespace mgvl
