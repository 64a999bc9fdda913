#include "recover/Progress.hpp"

#include <algorithm>

namespace mgvl::recover {

namespace {

constexpr auto QUIET_TIME = std::chrono::seconds(1);
constexpr unsigned BAR_WIDTH = 40;

}  // namespace

Progress::Progress(std::ostream* terminal, std::string label)
    : terminal_(terminal), label_(std::move(label)), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { clear(); }

void Progress::beginStage(unsigned index, unsigned count) {
  stage_ = index;
  stages_ = std::max(1U, count);
}

void Progress::show(std::uint64_t done, std::uint64_t total) {
  if (terminal_ == nullptr || total == 0) return;
  if (!drawn_ && std::chrono::steady_clock::now() - start_ < QUIET_TIME) return;
  const std::uint64_t stagePercent = std::min<std::uint64_t>(done, total) * 100 / total;
  const auto percent = static_cast<unsigned>((stage_ * 100 + stagePercent) / stages_);
  if (drawn_ && percent == lastPercent_) return;
  const unsigned filled = percent * BAR_WIDTH / 100;
  *terminal_ << '\r' << label_ << " [" << std::string(filled, '#')
             << std::string(BAR_WIDTH - filled, '.') << "] " << percent << "%" << std::flush;
  drawn_ = true;
  lastPercent_ = percent;
}

void Progress::clear() {
  if (!drawn_) return;
  // Carriage return, erase to the end of the line.
  *terminal_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
}

}  // namespace mgvl::recover
