#pragma once

// The command line of mgvl-recover, in the usual Unix form:
//
//   mgvl-recover [--known OFFSET:HEX | --known OFFSET=TEXT]... [--text]
//                [--pens N] [--pen P]... [--output NEW [--try N]] FILE...

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteString.hpp"
#include "recover/KeyClues.hpp"

namespace mgvl::recover {

struct RecoverOptions {
  bool help = false;
  bool version = false;
  std::string fileName;                // the first file named
  std::vector<std::string> fileNames;  // every file named, which one pen is looked for in
  KnownBytes known;
  bool text = false;
  // How many different pens scrambled the file; none said: one is tried,
  // then two.
  std::optional<unsigned> pens;
  // Pens the user remembers, as typed; each is taken off the file before
  // the search.
  std::vector<std::string> rememberedPens;
  // Where to write the restored copy, a file that must not exist yet.
  std::optional<std::string> output;
  // The candidate, numbered as the report lists them, whose restored copy
  // goes to output even when no answer is sure.
  std::optional<std::size_t> tryCandidate;
};

// A command line that cannot be run, with what is wrong in words.
struct OptionsError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The arguments after the program's name.
RecoverOptions parseRecoverArguments(std::span<const std::string_view> arguments);

// One --known value: "OFFSET:HEX" (hexadecimal digits, two a byte) or
// "OFFSET=TEXT" (the text, typed in UTF-8, in code page 437); OFFSET is
// decimal, or hexadecimal after 0x. A character that code page 437 has no
// byte for is refused.
KnownBytes parseKnownBytes(std::string_view value);

// Text typed in UTF-8 as the bytes of code page 437. Bytes that are no
// UTF-8 are taken as they are (a shell may pass code page 437 through);
// a character with no byte in code page 437 is refused.
// The first such character is named in the error.
ByteString codePage437Of(std::string_view utf8);
// The same for a reader of code page 437 (the report, where Windows sends
// it to a file or pipe): a character with no byte there is shown as the
// stand-in.
ByteString codePage437Shown(std::string_view utf8, Byte standIn);

}  // namespace mgvl::recover
