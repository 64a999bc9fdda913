#pragma once

// How mgvl-recover words what it found.

#include <cstdint>
#include <string>
#include <string_view>

namespace mgvl::recover {

// The word as a POSIX shell reads it back: unchanged when it holds only
// bytes no shell treats specially, else in single quotes. On Windows, as
// cmd reads it, and PowerShell too unless powerShellQuoted gives a form of
// its own: in double quotes where needed, each % followed by "".
std::string shellQuoted(std::string_view word);

// On Windows, the word as PowerShell reads it back where shellQuoted's
// form does not do there (a word with %, $ or `): in single quotes; else,
// and on Linux always, empty.
std::string powerShellQuoted(std::string_view word);

// A file's name in a message: always in quotes, so that its blanks and
// its ends show (on Linux as shellQuoted would quote it).
std::string quotedName(std::string_view name);

// The words of text in lines of at most width columns, each line ended.
std::string wrapped(std::string_view text, std::size_t width = 79);

// 16777216 as "16,777,216".
std::string withThousands(std::uint64_t number);

// Odds of "1 in 2^bits", as "1 in 256" for small powers and "1 in 2^40"
// for large ones.
std::string oddsOfOneIn(int bits);

}  // namespace mgvl::recover
