#pragma once

// The size of the text display a host window of any size gives. The
// display's mode states its rows and columns in one byte each, so a larger
// window shows a display of 255; the least is one column, and two rows:
// the scrolling window and the last row below it.

#include <algorithm>
#include <cstdint>

namespace mgvl::platform {

inline constexpr unsigned MAX_DISPLAY_EXTENT = 255;
inline constexpr unsigned MIN_DISPLAY_COLUMNS = 1;
inline constexpr unsigned MIN_DISPLAY_ROWS = 2;

struct DisplaySize {
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
};

constexpr DisplaySize displaySizeFor(unsigned columns, unsigned rows) {
  return DisplaySize{
      static_cast<std::uint8_t>(std::clamp(columns, MIN_DISPLAY_COLUMNS, MAX_DISPLAY_EXTENT)),
      static_cast<std::uint8_t>(std::clamp(rows, MIN_DISPLAY_ROWS, MAX_DISPLAY_EXTENT))};
}

}  // namespace mgvl::platform
