#pragma once

// Files of today's kinds, each made by its own tool on this system: a PNG
// image by python3's zlib, a PDF document by groff, an ELF program by the
// C compiler, a SQLite database by python3's sqlite3, a TrueType font from
// the DejaVu fonts package, a compound file by gsf, a long gzip file by
// gzip. A tool that is missing leaves the file empty; the tests then skip,
// but fail under CI, where every tool is installed.

#include <optional>
#include <string>

#include "platform/ByteString.hpp"
#include "support/ProgramRunner.hpp"

namespace mgvl::testing {

struct ToolMadeFile {
  std::string name;    // "IMAGE.PNG"
  std::string kind;    // "a PNG image", as mgvl-recover names it
  std::string script;  // shell code that writes the file as name
};

// Every kind, in the order above.
const std::vector<ToolMadeFile>& toolMadeFiles();

// The file the script writes in the folder, or nothing if it fails.
std::optional<ByteString> makeWithTool(const TemporaryFolder& folder, const ToolMadeFile& file);

}  // namespace mgvl::testing
