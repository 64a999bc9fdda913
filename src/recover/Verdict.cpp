#include "recover/Verdict.hpp"

namespace mgvl::recover {

Verdict verdictOf(std::span<const double> evidenceBits, double triedBits) {
  Verdict verdict;
  verdict.neededBits = (triedBits > 0 ? triedBits : 0) + SURE_MARGIN_BITS;
  if (evidenceBits.empty()) return verdict;
  for (std::size_t i = 1; i < evidenceBits.size(); ++i) {
    if (evidenceBits[i] > evidenceBits[verdict.best]) verdict.best = i;
  }
  for (std::size_t i = 0; i < evidenceBits.size(); ++i) {
    if (i != verdict.best && (!verdict.runnerUp || evidenceBits[i] > evidenceBits[*verdict.runnerUp])) verdict.runnerUp = i;
  }
  const double best = evidenceBits[verdict.best];
  bool clear = best >= verdict.neededBits;
  for (std::size_t i = 0; i < evidenceBits.size() && clear; ++i) {
    if (i == verdict.best) continue;
    clear = evidenceBits[i] < verdict.neededBits && best - evidenceBits[i] >= CLEARANCE_BITS;
  }
  verdict.kind = clear ? VerdictKind::Sure : VerdictKind::Candidates;
  return verdict;
}

}  // namespace mgvl::recover
