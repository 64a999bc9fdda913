#include "recover/RecoverOptions.hpp"

#include "command/PenScanner.hpp"
#include "recover/CodePage437Text.hpp"

#include <charconv>
#include <limits>
#include <optional>

namespace mgvl::recover {

namespace {

std::uint64_t parseOffset(std::string_view text, std::string_view whole) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t offset = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), offset, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    throw OptionsError("--known " + std::string(whole) + ": the offset is not a number");
  }
  return offset;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

KnownBytes bytesAt(std::uint64_t offset, const ByteString& bytes, std::string_view whole) {
  if (bytes.empty()) throw OptionsError("--known " + std::string(whole) + ": no bytes given");
  if (offset > std::numeric_limits<std::uint64_t>::max() - bytes.size()) {
    throw OptionsError("--known " + std::string(whole) + ": the offset is too large");
  }
  KnownBytes known;
  for (std::size_t i = 0; i < bytes.size(); ++i) known.push_back(KnownByte{offset + i, 0xFF, bytes[i]});
  return known;
}

unsigned parsePens(std::string_view text) {
  unsigned pens = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pens);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || pens == 0 ||
      pens > MAX_PENS) {
    throw OptionsError("--pens " + std::string(text) + ": give the number of pens, 1 to " +
                       std::to_string(MAX_PENS) + " as mgvl takes them");
  }
  return pens;
}

// The option's value: after "=" in the same word, or the next word.
// A candidate's number as the report lists it, from 1.
std::size_t parseCandidate(std::string_view text) {
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number == 0) {
    throw OptionsError("--try " + std::string(text) + ": give the number of a candidate, as the report lists it");
  }
  return number;
}

std::string_view valueOf(std::string_view option, std::string_view attached,
                         std::span<const std::string_view> arguments, std::size_t& index) {
  if (!attached.empty()) return attached;
  if (index + 1 >= arguments.size()) throw OptionsError(std::string(option) + " needs a value");
  return arguments[++index];
}

// The word every console tool on Windows answers with its help; on
// Linux, /? is a file name like any other.
bool isSystemHelpWord(std::string_view argument) {
#if defined(_WIN32)
  return argument == "/?";
#else
  (void)argument;
  return false;
#endif
}

}  // namespace

namespace {

// Both readings of UTF-8 in code page 437: a character with no byte there
// becomes the stand-in, or, without one, refuses the text.
ByteString codePage437Reading(std::string_view utf8, std::optional<Byte> standIn) {
  ByteString bytes;
  for (std::size_t at = 0; at < utf8.size();) {
    const Utf8Sequence sequence = utf8SequenceAt(utf8.substr(at));
    if (sequence.length == 0) {  // not UTF-8: the byte as it is
      bytes.push_back(static_cast<Byte>(utf8[at]));
      ++at;
      continue;
    }
    const std::optional<Byte> byte = codePage437ByteOf(sequence.character);
    if (!byte && !standIn) {
      throw OptionsError("the character " + std::string(utf8.substr(at, sequence.length)) +
                         " has no byte in code page 437; give its bytes as OFFSET:HEX");
    }
    bytes.push_back(byte ? *byte : *standIn);
    at += sequence.length;
  }
  return bytes;
}

}  // namespace

ByteString codePage437Of(std::string_view utf8) { return codePage437Reading(utf8, std::nullopt); }

ByteString codePage437Shown(std::string_view utf8, Byte standIn) {
  return codePage437Reading(utf8, standIn);
}

KnownBytes parseKnownBytes(std::string_view value) {
  const std::size_t split = value.find_first_of(":=");
  if (split == std::string_view::npos) {
    throw OptionsError("--known " + std::string(value) + ": write OFFSET:HEX or OFFSET=TEXT");
  }
  const std::uint64_t offset = parseOffset(value.substr(0, split), value);
  const std::string_view rest = value.substr(split + 1);
  if (value[split] == '=') {
    try {
      return bytesAt(offset, codePage437Of(rest), value);
    } catch (const OptionsError& error) {
      throw OptionsError("--known " + std::string(value) + ": " + error.what());
    }
  }
  ByteString bytes;
  if (rest.size() % 2 != 0) {
    throw OptionsError("--known " + std::string(value) + ": hexadecimal bytes take two digits each");
  }
  for (std::size_t i = 0; i < rest.size(); i += 2) {
    const int high = hexDigit(rest[i]);
    const int low = hexDigit(rest[i + 1]);
    if (high < 0 || low < 0) {
      throw OptionsError("--known " + std::string(value) + ": not a hexadecimal digit in " +
                         std::string(rest));
    }
    bytes.push_back(static_cast<Byte>(high * 16 + low));
  }
  return bytesAt(offset, bytes, value);
}

RecoverOptions parseRecoverArguments(std::span<const std::string_view> arguments) {
  RecoverOptions options;
  bool optionsEnded = false;
  std::vector<std::string_view> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!optionsEnded && isSystemHelpWord(argument)) {
      options.help = true;
      continue;
    }
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // --name=value is --name value.
    std::string_view name = argument;
    std::string_view attached;
    if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      attached = argument.substr(equals + 1);
      if (attached.empty()) throw OptionsError(std::string(name) + " needs a value");
    } else if (!argument.starts_with("--") && argument.size() > 2 &&
               std::string_view("kpPo").find(argument[1]) != std::string_view::npos) {
      // -p3 is -p 3, as every Unix tool takes a short option's value.
      name = argument.substr(0, 2);
      attached = argument.substr(2);
    }
    if (name == "-h" || name == "--help") {
      options.help = true;
    } else if (name == "-V" || name == "--version") {
      options.version = true;
    } else if (name == "-t" || name == "--text") {
      options.text = true;
    } else if (name == "-k" || name == "--known") {
      const KnownBytes more = parseKnownBytes(valueOf(name, attached, arguments, i));
      options.known.insert(options.known.end(), more.begin(), more.end());
    } else if (name == "-p" || name == "--pens") {
      options.pens = parsePens(valueOf(name, attached, arguments, i));
    } else if (name == "-P" || name == "--pen") {
      options.rememberedPens.emplace_back(valueOf(name, attached, arguments, i));
    } else if (name == "-o" || name == "--output") {
      options.output = std::string(valueOf(name, attached, arguments, i));
    } else if (name == "--try") {
      options.tryCandidate = parseCandidate(valueOf(name, attached, arguments, i));
    } else {
      throw OptionsError("unknown option " + std::string(argument));
    }
    if (!attached.empty() && (name == "--help" || name == "--version" || name == "--text")) {
      throw OptionsError(std::string(name) + " takes no value");
    }
  }
  if (options.help || options.version) return options;
  if (files.empty()) throw OptionsError("no file named");
  options.fileName = std::string(files.front());
  for (std::string_view file : files) options.fileNames.emplace_back(file);
  if (files.size() > 1 && options.output) throw OptionsError("--output takes the copy of one file: name one file");
  if (options.tryCandidate && !options.output) {
    throw OptionsError("--try writes the candidate's restored copy: give --output NEW as well");
  }
  if (files.size() > 1 && options.pens && *options.pens > options.rememberedPens.size() + 1) {
    throw OptionsError("several files are searched for one pen, beyond any remembered; name one file for more");
  }
  return options;
}

}  // namespace mgvl::recover
