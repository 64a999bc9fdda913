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

// 75 seconds as "1:15", 4000 as "1:06:40".
std::string clockText(std::chrono::seconds time) {
  const auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(0, time.count()));
  const std::uint64_t hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  std::string text = hours > 0 ? std::to_string(hours) + ":" + (minutes < 10 ? "0" : "") : "";
  text += std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
  return text;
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

std::string Progress::line(const std::string& label, unsigned percent, std::size_t columns,
                           std::optional<std::chrono::seconds> elapsed, std::optional<std::chrono::seconds> left) {
  const std::size_t width = columns == 0 ? UNKNOWN_WIDTH : columns;
  std::string times;
  if (elapsed) times.append(" ").append(clockText(*elapsed)).append(" elapsed");
  if (elapsed && left) times.append(", ").append(clockText(*left)).append(" left");
  // "LABEL [" + bar + "] 100%" + times, one column to spare; what does not
  // fit goes, the label first, then the times.
  const std::size_t frame = 2 + 2 + 4 + 1;
  std::string shownLabel = label;
  if (shownLabel.size() + frame + times.size() + NARROWEST_BAR > width) shownLabel.clear();
  if (frame + times.size() + NARROWEST_BAR > width) times.clear();
  const std::size_t used = shownLabel.size() + frame + times.size();
  const std::size_t room = width > used ? width - used : 0;
  const std::size_t bar = std::min(WIDEST_BAR, room);
  const std::string percentText = std::to_string(percent) + "%";
  if (bar < NARROWEST_BAR) return percentText.size() < width ? percentText : "";
  const std::size_t filled = percent * bar / 100;
  return (shownLabel.empty() ? "" : shownLabel + " ") + "[" + std::string(filled, '#') +
         std::string(bar - filled, '.') + "] " + percentText + times;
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
  const auto now = std::chrono::steady_clock::now();
  if (!drawn_ && now - start_ < QUIET_TIME) return;
  const std::uint64_t partPercent = std::min(done, total) * 100 / total;
  const auto percent = static_cast<unsigned>(std::min<std::uint64_t>(100, (partsDone_ * 100 + partPercent) / parts_));
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start_);
  if (drawn_ && percent == lastPercent_ && elapsed == lastElapsed_) return;
  // The time left, as the part done so far took: the searches run at an
  // even pace over their seeds.
  const double share = (static_cast<double>(partsDone_) + static_cast<double>(std::min(done, total)) / static_cast<double>(total)) /
                       static_cast<double>(parts_);
  std::optional<std::chrono::seconds> left;
  if (share > 0.01) {
    const double seconds = std::chrono::duration<double>(now - start_).count() * (1 - share) / share;
    left = std::chrono::seconds(static_cast<std::int64_t>(seconds + 0.5));
  }
  const std::size_t columns = columns_ != 0 ? columns_ : terminalColumns();
  if (!drawn_) {
    clearing_ = clearingFor(columns);
    clearLineOnInterrupt(clearing_);
  }
  *terminal_ << clearing_ << line(label_, percent, columns, elapsed, left) << std::flush;
  drawn_ = true;
  lastPercent_ = percent;
  lastElapsed_ = elapsed;
}

void Progress::clear() {
  if (!drawn_) return;
  *terminal_ << clearing_ << std::flush;
  leaveInterruptAlone();
  drawn_ = false;
}

}  // namespace mgvl::recover
