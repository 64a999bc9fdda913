#pragma once

// The command line of mgvl-recover, in the usual Unix form:
//
//   mgvl-recover [--known OFFSET:HEX | --known OFFSET=TEXT]... [--text]
//                [--pens N] FILE

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ByteString.hpp"
#include "recover/KeyClues.hpp"

namespace mgvl::recover {

struct RecoverOptions {
  bool help = false;
  bool version = false;
  std::string fileName;
  KnownBytes known;
  bool text = false;
  // How many different pens scrambled the file; none said: one is tried,
  // then two.
  std::optional<unsigned> pens;
};

// A command line that cannot be run, with what is wrong in words.
struct OptionsError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The arguments after the program's name.
RecoverOptions parseRecoverArguments(std::span<const std::string_view> arguments);

// One --known value: "OFFSET:HEX" (hexadecimal digits, two a byte) or
// "OFFSET=TEXT" (the bytes of the text as given); OFFSET is decimal, or
// hexadecimal after 0x.
KnownBytes parseKnownBytes(std::string_view value);

}  // namespace mgvl::recover
