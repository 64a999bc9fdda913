// Any bytes as a command tail: the file name and the pen text are split
// off, and the pens are scanned. The scan ends in one of its three results
// or one of the reader's two errors; an accepted list holds one to ten
// pens, each greater than zero, and a rejected pen is not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "command/PenScanner.hpp"
#include "runtime/RunTimeError.hpp"

namespace {

using namespace mgvl;

void require(bool condition) {
  if (!condition) std::abort();
}

void checkScan(ByteView penText) {
  try {
    const PenScanResult result = scanPens(penText);
    switch (result.kind) {
      case PenScanKind::Accepted:
        require(!result.pens.empty() && result.pens.size() <= MAX_PENS);
        for (Pen pen : result.pens) require(pen > 0.0f);
        break;
      case PenScanKind::IllegalPen:
        require(!(result.rejected > 0.0f));
        break;
      case PenScanKind::TooManyPens:
        break;
    }
  } catch (const RaisedRunTimeError& error) {
    require(error.code == OVERFLOW_ERROR || error.code == TYPE_MISMATCH);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView bytes(data, size);
  // The bytes as a pen text of their own, and as a command text whose
  // first word is the file name.
  checkScan(bytes);
  const FileNameSplit split = splitFileName(bytes);
  if (split.found) {
    require(!split.fileName.empty() && split.fileName.back() == ' ');
    require(!split.penText.empty() && split.penText.back() == ' ');
    checkScan(split.penText);
  }
  return 0;
}
