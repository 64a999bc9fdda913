/*
 * Cuts and trims byte strings into fresh copies, so wiping a source text leaves the pieces taken
 * from it, which need their own wipe.
 */
#include "command/ByteText.hpp"

#include <algorithm>

namespace mgvl {

// The added 1 keeps a blank at the very start (1) distinct from none (0); "AB C" gives 3.
std::size_t findBlank(ByteView text) {
  const auto blank = std::find(text.begin(), text.end(), BLANK);
  return blank == text.end() ? 0 : static_cast<std::size_t>(blank - text.begin()) + 1;
}

ByteString leftPart(ByteView text, std::size_t count) {
  return ByteString(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count));
}

ByteString rightPart(ByteView text, std::size_t count) {
  return ByteString(text.end() - static_cast<std::ptrdiff_t>(count), text.end());
}

ByteString trimLeadingBlanks(ByteView text) {
  const auto first = std::find_if(text.begin(), text.end(), [](Byte b) { return b != BLANK; });
  return ByteString(first, text.end());
}

// base() points just past the last non-blank byte; all blanks give an empty string.
ByteString trimTrailingBlanks(ByteView text) {
  const auto last = std::find_if(text.rbegin(), text.rend(), [](Byte b) { return b != BLANK; });
  return ByteString(text.begin(), last.base());
}

}  // namespace mgvl
