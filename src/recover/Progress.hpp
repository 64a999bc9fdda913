#pragma once

// A progress bar on standard error, drawn only when that is a terminal and
// only once a job has run for a second: short searches stay silent, and
// output sent to a file or a pipe never holds a bar. One bar covers every
// search of a phase (every kind tried, and the table of a two-pen search
// before its lookups): each search is one part of it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace mgvl::recover {

class Progress {
 public:
  // terminal is null when standard error is not a terminal; columns is the
  // terminal's width (0 when unknown).
  Progress(std::ostream* terminal, std::string label, std::size_t columns = 0);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The bar has this many parts; the parts done so far fill it.
  void planParts(std::uint64_t parts);
  // Shows how far the part in hand is; a part shown to its end counts as
  // done when the next one begins.
  void show(std::uint64_t done, std::uint64_t total);
  // Removes the bar, if one was drawn.
  void clear();

  // The bar for a terminal of this width: label, bar, percentage, the time
  // gone and the time left (when known) fit in one line less one column
  // (so that the line never wraps).
  static std::string line(const std::string& label, unsigned percent, std::size_t columns,
                          std::optional<std::chrono::seconds> elapsed = std::nullopt,
                          std::optional<std::chrono::seconds> left = std::nullopt);

 private:
  std::ostream* terminal_;
  std::string label_;
  std::size_t columns_;
  std::chrono::steady_clock::time_point start_;
  bool drawn_ = false;
  // What takes the bar off the line again, set when it is first drawn.
  std::string clearing_;
  unsigned lastPercent_ = 101;
  std::chrono::seconds lastElapsed_{-1};
  std::uint64_t parts_ = 1;
  std::uint64_t partsDone_ = 0;
  bool partEnded_ = false;
};

}  // namespace mgvl::recover
