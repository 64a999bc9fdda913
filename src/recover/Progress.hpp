#pragma once

// A progress bar on standard error, drawn only when that is a terminal and
// only once a job has run for a second: short searches stay silent, and
// output sent to a file or a pipe never holds a bar.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace mgvl::recover {

class Progress {
 public:
  // terminal is null when standard error is not a terminal.
  Progress(std::ostream* terminal, std::string label);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A job of several stages shows them as parts of one bar: stage index
  // of count, from 0.
  void beginStage(unsigned index, unsigned count);
  void show(std::uint64_t done, std::uint64_t total);
  // Removes the bar, if one was drawn.
  void clear();

 private:
  std::ostream* terminal_;
  std::string label_;
  std::chrono::steady_clock::time_point start_;
  bool drawn_ = false;
  unsigned lastPercent_ = 101;
  unsigned stage_ = 0;
  unsigned stages_ = 1;
};

}  // namespace mgvl::recover
