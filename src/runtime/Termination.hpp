#pragma once

// Start-up, the end of the program and the reports of run-time errors.

#include <cstdint>
#include <optional>

#include "platform/ByteString.hpp"
#include "platform/Platform.hpp"
#include "runtime/RunTimeError.hpp"

namespace mgvl {

struct Runtime;

// How a run ended, as the exit code tells it to the caller: a script can
// tell a file rewritten from a command refused or a run-time error.
enum class ExitCode : std::uint8_t {
  Done = 0,          // every pass done
  Refused = 1,       // the program's own checks refused the command line
  RunTimeError = 2,  // a run-time error was reported
  Fatal = 255,       // a fatal system error
};

// The exception that carries the end of the program to the start-up, which
// runs the end steps and returns the code.
struct ProgramEnd {
  ExitCode exitCode = ExitCode::Done;
};

using ProgramBody = void (*)(Runtime& runtime);

// Runs the start-up sequence, the program and the end; returns the code
// that the process exits with.
int startProgram(platform::Platform& machine, ProgramBody program);

// The program's normal end; it does not return.
[[noreturn]] void endProgram(ExitCode exitCode);

// Reports a fatal system error (a message number of group 0x9A) and ends
// the program with exit code 255; it does not return.
[[noreturn]] void failFatally(std::uint8_t messageNumber);

}  // namespace mgvl
