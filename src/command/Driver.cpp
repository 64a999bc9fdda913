#include "command/Driver.hpp"

#include "command/ByteText.hpp"
#include "command/PassEngine.hpp"
#include "command/PenSeeds.hpp"
#include "command/PenScanner.hpp"
#include "command/Texts.hpp"
#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/NumberPrinter.hpp"
#include "runtime/Runtime.hpp"
#include "runtime/Termination.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

namespace mgvl {

namespace {

constexpr std::int16_t FILE_NUMBER = 1;

// The lines that name the system's own things, of the system the build is for.
constexpr const SystemTexts& THIS_SYSTEM = MGVL_SYSTEM_TEXTS;

// The project's version, as the build names it.
constexpr std::string_view VERSION_TEXT = "mgvl " MGVL_VERSION;

// The two words every Unix user tries first, each alone on the command
// line, and the system's own word for help (/? on Windows). The old
// program answered each with its usage lines, so no command line that did
// something before changes its meaning.
struct OwnWordEntry {
  std::string_view word;
  OwnWord meaning;
};

constexpr OwnWordEntry OWN_WORDS[] = {
    {"--help", OwnWord::Help},
    {"-h", OwnWord::Help},
    {"--version", OwnWord::Version},
    {"-V", OwnWord::Version},
};

void printText(Runtime& runtime, std::string_view text) { printText(runtime, bytesOf(text)); }

void printTextLine(Runtime& runtime, std::string_view text) {
  printTextLine(runtime, bytesOf(text));
}

// Straight to standard output, as any Unix tool prints its version and
// help: the console would paint them on the display from the top corner,
// which only a cleared screen makes right. A line of a file or pipe ends
// as the system's text files end their lines; on the terminal or console
// CR LF, which shows as a line end whatever its modes.
void printOwnLines(Runtime& runtime, const SystemTexts& system,
                   std::span<const std::string_view> lines) {
  constexpr std::string_view SCREEN_LINE_END = "\r\n";
  const std::string_view lineEnd =
      runtime.console.stdoutRedirected ? system.textLineEnd : SCREEN_LINE_END;
  ByteString text;
  for (std::string_view line : lines) {
    text.insert(text.end(), line.begin(), line.end());
    text.insert(text.end(), lineEnd.begin(), lineEnd.end());
  }
  runtime.platform.files.writeFile(platform::STANDARD_OUTPUT, text);
}

}  // namespace

// As typed: "-H" and "-v" are not ours and keep their old meaning. Blanks
// around the word, which a first argument keeps, do not count.
OwnWord ownWord(ByteView typed, const SystemTexts& system) {
  const ByteString typedText = trimTrailingBlanks(trimLeadingBlanks(typed));
  for (const OwnWordEntry& entry : OWN_WORDS) {
    if (std::ranges::equal(typedText, entry.word)) return entry.meaning;
  }
  if (!system.helpWord.empty() && std::ranges::equal(typedText, system.helpWord)) {
    return OwnWord::Help;
  }
  return OwnWord::None;
}

void printHelp(Runtime& runtime, const SystemTexts& system) {
  printOwnLines(runtime, system, system.helpLines);
}

void printVersion(Runtime& runtime, const SystemTexts& system) {
  printOwnLines(runtime, system, std::span(&VERSION_TEXT, 1));
}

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

void printUsage(Runtime& runtime, const SystemTexts& system) {
  for (std::string_view line : USAGE_LINES) printTextLine(runtime, line);
  printTextLine(runtime, system.questionsLine);
}

std::vector<std::string_view> noticeLines(const SystemTexts& system) {
  std::vector<std::string_view> lines(NOTICE_OPENING.begin(), NOTICE_OPENING.end());
  lines.insert(lines.end(), system.lostPenLines.begin(), system.lostPenLines.end());
  lines.insert(lines.end(), NOTICE_BACKUP.begin(), NOTICE_BACKUP.end());
  lines.insert(lines.end(), system.endingLines.begin(), system.endingLines.end());
  lines.insert(lines.end(), NOTICE_WARNING.begin(), NOTICE_WARNING.end());
  return lines;
}

void printNotice(Runtime& runtime, const SystemTexts& system, bool cancelling) {
  std::vector<std::string_view> lines = noticeLines(system);
  if (cancelling) lines.back() = CANCELLING_PENS_LINE;
  for (std::string_view line : lines) printTextLine(runtime, line);
}

// The command line is read once, and the pens are held in one place (the
// scan's list) until the passes are done; then every copy of them the
// driver has is wiped. Where the program ends before that, the process's
// memory goes with it.
void runEncryptionCommand(Runtime& runtime) {
  CommandText command = takeCommandText(runtime);
  switch (ownWord(command.typed, THIS_SYSTEM)) {
    case OwnWord::Version:
      printVersion(runtime, THIS_SYSTEM);
      endProgram(ExitCode::Done);
    case OwnWord::Help:
      printHelp(runtime, THIS_SYSTEM);
      endProgram(ExitCode::Done);
    case OwnWord::None:
      break;
  }

  clearScreen(runtime);
  printBanner(runtime);

  // A word alone is no file name.
  ByteString capitals = capitalsOf(command.typed);
  FileNameSplit split = splitFileName(capitals, command.firstArgumentLength);
  wipe(capitals);
  if (!split.found) {
    printUsage(runtime, THIS_SYSTEM);
    endProgram(ExitCode::Refused);
  }
  const ByteString fileName = typedFileName(command.typed, split);
  ByteString typedPens = typedPenText(command.typed, split);
  wipe(command.typed);

  // A shell that expands `mgvl *.txt 1234` hands over more file names than
  // the one, and the reader would take `2.txt` as the pen 2: a word that is
  // a pen only in part and names a file is refused before anything is
  // opened, with the word named.
  std::optional<ByteString> fileNamed = fileNamedAsPen(runtime, typedPens);
  wipe(typedPens);
  if (fileNamed) {
    ByteString line = bytesOf(FILE_AS_PEN_OPENING);
    append(line, *fileNamed);
    append(line, bytesOf(FILE_AS_PEN_CLOSING));
    printTextLine(runtime, line);
    printUsage(runtime, THIS_SYSTEM);
    endProgram(ExitCode::Refused);
  }

  // The existence test: the file must open for reading before a pen is
  // looked at, and nothing has been written to it when the pens are refused.
  openFile(runtime, fileName, FILE_NUMBER, DEFAULT_RECORD_LENGTH, READ_MODE);
  closeAllFiles(runtime);

  PenScanResult scan = scanPens(split.penText);
  wipe(split.penText);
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
  printNotice(runtime, THIS_SYSTEM, pensCancel(scan.pens));
  printText(runtime, PROGRESS_HEAD);
  printText(runtime, shownFileName(split.fileName));
  printText(runtime, START_MARK);

  runPasses(runtime, FILE_NUMBER, scan.pens);
  wipe(scan.pens);

  closeAllFiles(runtime);
  printTextLine(runtime, END_MARK);
  endProgram(ExitCode::Done);
}

}  // namespace mgvl
