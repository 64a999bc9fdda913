#include "recover/ToolMadeFiles.hpp"

#include <filesystem>

namespace mgvl::testing {

const std::vector<ToolMadeFile>& toolMadeFiles() {
  static const std::vector<ToolMadeFile> files = {
      {"IMAGE.PNG", "a PNG image", R"sh(python3 - <<'END'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
width, height = 96, 64
rows = b"".join(b"\0" + bytes(v for x in range(width) for v in (x * 2 % 256, y * 4 % 256, (x ^ y) % 256))
                for y in range(height))
with open("IMAGE.PNG", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"tEXt", b"Comment\0a test card") + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
END
)sh"},
      {"MINUTES.PDF", "a PDF document",
       R"sh(for i in 1 2 3 4 5 6 7 8; do printf '.PP\nItem %s of the minutes: the ledgers were checked.\n' $i; done | groff -Tpdf > MINUTES.PDF)sh"},
      {"HELLO", "an ELF program or library",
       R"sh(printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' > hello.c && cc -O1 -o HELLO hello.c)sh"},
      {"HELLO.STATIC", "an ELF program or library",
       R"sh(printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' > hello.c && cc -O1 -static -o HELLO.STATIC hello.c)sh"},
      {"CLUB.DB", "a SQLite database", R"sh(python3 - <<'END'
import sqlite3
db = sqlite3.connect("CLUB.DB")
db.execute("create table members (name text, joined integer)")
db.executemany("insert into members values (?, ?)", [("member %d" % i, 1990 + i % 30) for i in range(2000)])
db.commit()
END
)sh"},
      {"SANS.TTF", "a TrueType font", "cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf SANS.TTF"},
      {"REPORT.DOC", "a Word or Excel file of Windows (compound file)",
       R"sh(printf 'Minutes of the meeting\r\n' > minutes.txt && head -c 20000 /dev/zero | tr '\0' 'x' > data.bin &&
gsf createole REPORT.DOC minutes.txt data.bin > /dev/null 2>&1)sh"},
      {"LEDGER.GZ", "a gzip file",
       R"sh(awk 'BEGIN { for (i = 0; i < 60000; i++) printf "Line %d of the ledger: paid %d pounds to account %d.\n", i, i * 7 % 1000, i * 13 % 97 }' |
gzip -9n > LEDGER.GZ)sh"},
  };
  return files;
}

std::optional<ByteString> makeWithTool(const TemporaryFolder& folder, const ToolMadeFile& file) {
  ProgramOptions options;
  options.workingDirectory = folder.path();
  options.program = "/bin/sh";
  if (runProgram({"-c", file.script}, options).exitCode != 0) return std::nullopt;
  if (!std::filesystem::exists(folder.path() / file.name)) return std::nullopt;
  return folder.read(file.name);
}

}  // namespace mgvl::testing
