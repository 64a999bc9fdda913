#pragma once

// What mgvl-recover asks of the system it runs on, in one place: how many
// threads it may use, whether standard error is a terminal and how wide
// it is, and what Ctrl-C must leave on the screen. Everything else in mgvl-recover is standard C++;
// the calls of each system are in RecoverHost.cpp, and a system it does
// not know gets answers that are always safe.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mgvl::recover {

// The threads that can run at once for this process: the processors it
// may run on (its affinity mask), no more than its CPU quota (on Linux the
// cgroup's cpu.max) allows, and at least one.
unsigned usableThreads();

// Whether standard error is a terminal (a console on Windows), for a
// progress bar that only a person watching should see.
bool standardErrorIsTerminal();

// The width in columns of the terminal on standard error, or 0 if unknown.
std::size_t terminalColumns();

// While a progress line stands on the terminal, an interrupt first clears
// it (the text given is written to standard error), then ends the program
// as the interrupt would have (on Windows: Ctrl-C and Ctrl-Break, with
// Ctrl-C's exit status).
void clearLineOnInterrupt(std::string_view clearing);
void leaveInterruptAlone();

// The arguments after the program's name, in UTF-8 as the program reads
// every text: on Linux the bytes as they are; on Windows as the user typed
// them, read in UTF-16 (main's narrow arguments are in the ANSI code page,
// which loses every character it lacks).
#if defined(_WIN32)
std::vector<std::string> argumentsOf(int argc, wchar_t** argv);
#else
std::vector<std::string> argumentsOf(int argc, char** argv);
#endif

// What the report goes out through: on Windows standard output and error
// take the program's UTF-8 as the console's own characters on the console,
// and as code page 437 in a file or pipe (the code page of mgvl's own
// output and of the files' texts, so that a report reads as mgvl's log
// does, and a name in it reaches mgvl as the same name), lines ended by
// CR LF. On Linux the bytes go as they are.
void takeStandardStreams();

// A name as the user gave it (UTF-8) as a path of the system, and a path
// as such a name, with / between its parts.
std::filesystem::path pathOfName(std::string_view name);
std::string nameOfPath(const std::filesystem::path& path);

// A name in the bytes that mgvl takes it as on this system: on Windows in
// code page 437, a character that the code page lacks as a control byte,
// which no name may hold; on Linux the bytes as they are.
std::string nameAsMgvlReadsIt(std::string_view name);

// The file opened to be read, or made new to be written (never one that
// is there already); nullptr where that cannot be done.
std::FILE* openToRead(const std::filesystem::path& path);
std::FILE* makeNewFile(const std::filesystem::path& path);

}  // namespace mgvl::recover
