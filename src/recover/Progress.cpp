#include "recover/Progress.hpp"

#include <algorithm>

#include "recover/RecoverHost.hpp"

namespace mgvl::recover {

namespace {

constexpr auto QUIET_TIME = std::chrono::seconds(1);
constexpr std::size_t WIDEST_BAR = 40;
constexpr std::size_t NARROWEST_BAR = 5;
constexpr std::size_t UNKNOWN_WIDTH = 80;
// What takes a line of this width off the terminal: carriage return and
// erase to the end of the line; a Windows console need not read escape
// sequences, so there the line is overwritten with blanks.
std::string clearingFor(std::size_t columns) {
#if defined(_WIN32)
  const std::size_t width = columns == 0 ? UNKNOWN_WIDTH : columns;
  std::string clearing(width + 1, ' ');
  clearing.front() = '\r';
  clearing.back() = '\r';
  return clearing;
#else
  (void)columns;
  return "\r\x1b[K";
#endif
}

}  // namespace

Progress::Progress(std::ostream* terminal, std::string label, std::size_t columns)
    : terminal_(terminal), label_(std::move(label)), columns_(columns),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { clear(); }

void Progress::planParts(std::uint64_t parts) {
  parts_ = std::max<std::uint64_t>(1, parts);
  partsDone_ = 0;
  partEnded_ = false;
}

std::string Progress::line(const std::string& label, unsigned percent, std::size_t columns) {
  const std::size_t width = columns == 0 ? UNKNOWN_WIDTH : columns;
  // "LABEL [" + bar + "] 100%", one column to spare.
  const std::size_t frame = 2 + 2 + 4 + 1;
  std::string shownLabel = label;
  if (shownLabel.size() + frame + NARROWEST_BAR > width) shownLabel.clear();
  const std::size_t room = width > shownLabel.size() + frame ? width - shownLabel.size() - frame : 0;
  const std::size_t bar = std::min(WIDEST_BAR, room);
  const std::string percentText = std::to_string(percent) + "%";
  if (bar < NARROWEST_BAR) return percentText.size() < width ? percentText : "";
  const std::size_t filled = percent * bar / 100;
  return (shownLabel.empty() ? "" : shownLabel + " ") + "[" + std::string(filled, '#') +
         std::string(bar - filled, '.') + "] " + percentText;
}

void Progress::show(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return;
  // A part that was shown whole has ended; this is the next one.
  if (partEnded_ && done < total) {
    partsDone_ = std::min(parts_ - 1, partsDone_ + 1);
    partEnded_ = false;
  }
  if (done >= total) partEnded_ = true;
  if (terminal_ == nullptr) return;
  if (!drawn_ && std::chrono::steady_clock::now() - start_ < QUIET_TIME) return;
  const std::uint64_t partPercent = std::min(done, total) * 100 / total;
  const auto percent = static_cast<unsigned>(std::min<std::uint64_t>(100, (partsDone_ * 100 + partPercent) / parts_));
  if (drawn_ && percent == lastPercent_) return;
  const std::size_t columns = columns_ != 0 ? columns_ : terminalColumns();
  if (!drawn_) {
    clearing_ = clearingFor(columns);
    clearLineOnInterrupt(clearing_);
  }
  *terminal_ << clearing_ << line(label_, percent, columns) << std::flush;
  drawn_ = true;
  lastPercent_ = percent;
}

void Progress::clear() {
  if (!drawn_) return;
  *terminal_ << clearing_ << std::flush;
  leaveInterruptAlone();
  drawn_ = false;
}

}  // namespace mgvl::recover
