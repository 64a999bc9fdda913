#pragma once

// Three and four pens, found from the low bits of the generator's state
// up. A direct search of three pens would weigh 2^48 pairs against a table
// of 2^24 seeds; but the low bits of the state run on their own, so every
// known key bit can first be matched on a few low bits of each seed, and
// each answer there lifted one bit at a time to the whole state. The
// argument, level by level, is in LowBitLift.cpp.
//
// The search takes the generator's width as a parameter: mgvl's has 24
// bits, and the tests run the same steps on narrower ones, where a plain
// search can list every answer to compare.

#include <cstdint>
#include <vector>

#include "recover/KeyClues.hpp"
#include "recover/Progress.hpp"

namespace mgvl::recover {

inline constexpr int FULL_STATE_BITS = 24;
inline constexpr unsigned MIN_LIFTED_PENS = 3;
inline constexpr unsigned MAX_LIFTED_PENS = 4;

// At most this many answers are kept; count goes on telling how many fit.
inline constexpr std::size_t MAX_KEPT_SEED_SETS = 4096;

struct SeedSetMatches {
  std::vector<std::vector<std::uint32_t>> sets;  // each in its canonical form, in ascending order
  std::uint64_t count = 0;
};

// Every set of `pens` seeds (three or four) of a generator of `stateBits`
// bits whose keystreams together (exclusive-ORed) fit every clue. A set
// with two seeds equal, or equal but for the top bit, is left out: two
// such pens cancel, or only flip every top bit as a change of the other
// seeds' top bits does, so the set is one of fewer pens.
SeedSetMatches seedSetsFittingClues(unsigned pens, const KeyClues& clues, Progress& progress,
                                    int stateBits = FULL_STATE_BITS);

// Adding 2^(stateBits - 1) to a seed flips the top bit of its key bytes
// and nothing else; so doing it to an even number of the seeds gives the
// very same combined keystream. These twin forms (four of three seeds,
// eight of four) are one answer; the canonical one is the smallest when
// each form is sorted.
std::vector<std::vector<std::uint32_t>> twinForms(const std::vector<std::uint32_t>& seeds,
                                                  int stateBits = FULL_STATE_BITS);
std::vector<std::uint32_t> canonicalSeedSet(const std::vector<std::uint32_t>& seeds,
                                            int stateBits = FULL_STATE_BITS);

// What a search of so many pens on these clues would take, before it runs:
// the steps of its match and of its lifts, as expected for clues that a
// wrong set fits by chance, and how many wrong sets would fit all clues.
struct LiftEstimate {
  double steps = 0;
  double wrongAnswers = 0;
};
LiftEstimate estimateLift(unsigned pens, const KeyClues& clues, int stateBits = FULL_STATE_BITS);

// The key byte of a generator of stateBits bits: the top 8.
inline std::uint8_t keyByteIn(int stateBits, const KeyClue& clue, std::uint32_t seed) {
  const std::uint32_t low = stateBits == FULL_STATE_BITS ? STATE_MASK : (1U << stateBits) - 1;
  return static_cast<std::uint8_t>((clue.fromSeed.apply(seed) & low) >> (stateBits - 8));
}

}  // namespace mgvl::recover
