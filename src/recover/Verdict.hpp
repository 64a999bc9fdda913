#pragma once

// The one judge of a run: from the evidence of every answer weighed and
// the number of keystreams tried, whether one answer is sure, whether
// there are only candidates, or nothing at all. Every road that weighs
// answers (one file, several files, one pen or more) asks it, so that a
// sure answer means the same on each.
//
// Why the mark is the log2 of the keystreams tried and a margin: an answer's
// evidence of t bits is reached by a wrong keystream with probability at
// most 2^-t (each kind of evidence is bounded so), and the run tried 2^tried
// of them, so some wrong one reaches tried + m bits with probability at
// most 2^-m. The margin is SURE_MARGIN_BITS.
//
// Why a runner-up counts too: two answers that both reach the mark cannot
// both be right, so neither is sure; and a best that reaches the mark only
// a little above an answer just under it is not told apart from it: the
// best must stand CLEARANCE_BITS clear of the runner-up, odds of 256 to 1
// between the two.

#include <cstddef>
#include <optional>
#include <span>

namespace mgvl::recover {

// A wrong answer passes the mark with odds of at most 1 in 2^16.
inline constexpr double SURE_MARGIN_BITS = 16;
// The best stands this far above the runner-up.
inline constexpr double CLEARANCE_BITS = 8;

enum class VerdictKind {
  Sure,        // answers[best] is sure
  Candidates,  // answers were weighed, none sure; answers[best] is the best of them
  Nothing,     // no answer was weighed
};

struct Verdict {
  VerdictKind kind = VerdictKind::Nothing;
  std::size_t best = 0;     // the index of the best answer in what was given
  // The index of the next best, if more than one answer was given.
  std::optional<std::size_t> runnerUp;
  double neededBits = 0;    // the mark: tried + SURE_MARGIN_BITS
};

// evidenceBits: the evidence of each answer, in any order, one entry per
// different answer (the same pens under two assumptions are one answer:
// give its better evidence once). Of equal evidence the first given is
// the best.
// triedBits: log2 of the number of keystreams tried in the run, every
// kind and search counted (24 for one pen's seeds, 46 for two pens' pairs,
// about 72 for three pens' sets). It is given in bits, not as a count, so
// that counts beyond 2^64 need no wider integer; 0 is one keystream tried.
Verdict verdictOf(std::span<const double> evidenceBits, double triedBits);

}  // namespace mgvl::recover
