#include "recover/LowBitLift.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <mutex>
#include <span>

#include "recover/ParallelWork.hpp"

// Why the low bits can be searched first.
//
// The state moves by s -> a * s + c mod 2^24, and key byte k of a pass is
// the top byte of A_k * x + C_k mod 2^24 for its seed x, where A_k = a^(k+2)
// and C_k are the affine map of k + 2 advances. Since the modulus is a
// power of two, taking a number mod 2^L commutes with adding and
// multiplying: the low L bits of the state move by the same rule mod 2^L,
// on their own, whatever the bits above them. So bit b of every state
// depends on the seed's low b + 1 bits only, and key bit j (state bit
// 16 + j) on its low 17 + j bits. With a = 1 mod 4 and c odd, the rule mod
// 2^L has the full period 2^L for every L, as the whole state has: the low
// L bits of every pen run through one and the same cycle of 2^L states, each
// pen at its own place in it.
//
// How one level is checked. Let the seed's low L bits x be known, and t be
// its bit L. Then A * (x + 2^L t) = A * x + 2^L t (mod 2^(L+1)), since A is
// odd: the new bit reaches state bit L unchanged and nothing below it. So
// state bit L of every pen, at every offset, is a bit known from x,
// exclusive-ORed with t, the same t at every offset. For a set of pens the
// combined key bit at a clue is then a known bit exclusive-ORed with the
// parity of their new bits: the n clues that know this key bit either all
// agree with the known bits or all disagree, and that fixes the parity; or
// they do not, and the set is no answer. Each level so adds one unknown bit
// to every pen and checks one bit of every known byte that has it; a wrong
// set lives on with odds 2^-(n-1), and then has 2^(P-1) children of P pens
// (the new bits of that parity).
//
// Where it starts and ends. The lowest key bit is state bit 16: the seeds'
// low 16 bits, all 2^(16P) of them, are checked there by matching, not one
// by one (for three pens every pair against a table of the third by the
// bits it gives the clues; for four, pairs against pairs, one part of those
// bits at a time), and each set that passes is lifted level by level to 24
// bits. At the top level the children of one parity differ only in their
// top bits: the twin forms of one answer, of which one is followed.
static_assert(mgvl::GENERATOR_MODULUS == 1U << 24, "the low bits run on their own only mod a power of two");
static_assert(mgvl::GENERATOR_MULTIPLIER % 2 == 1,
              "every A_k is odd, so a seed's new bit reaches its state bit unchanged");
static_assert(mgvl::GENERATOR_MULTIPLIER % 4 == 1 && mgvl::GENERATOR_INCREMENT % 2 == 1,
              "every level has the full period");
static_assert(mgvl::KEY_BYTE_SHIFT == 16, "the key byte is the top 8 of the 24 bits");

namespace mgvl::recover {

namespace {

using Seeds = std::array<std::uint32_t, MAX_LIFTED_PENS>;
// The words below have a bit for each clue of a level, at most this many.
constexpr std::size_t WORD_CLUES = 64;
// The first levels have the most sets to check: their words are tabled.
constexpr int TABLED_LEVELS = 3;
// The match looks up the bits a seed gives the clues by at most this many.
constexpr int MAX_KEY_BITS = 16;

// One state bit as the clues that know it see it: bit i of a word is clue
// i's state bit, from a seed's low bits.
class Level {
 public:
  Level(const KeyClues& clues, int stateBit, int keyBit, bool tabled) : stateBit_(stateBit) {
    for (const KeyClue& clue : clues) {
      if ((clue.mask >> keyBit & 1) == 0 || steps_.size() == WORD_CLUES) continue;
      target_ |= std::uint64_t{(clue.bits >> keyBit) & 1U} << steps_.size();
      steps_.push_back(clue.fromSeed);
    }
    all_ = steps_.size() == WORD_CLUES ? ~std::uint64_t{0} : (std::uint64_t{1} << steps_.size()) - 1;
    if (!tabled) return;
    table_.assign(std::size_t{1} << stateBit, 0);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      const AffineStep step = steps_[i];
      for (std::uint32_t low = 0; low < table_.size(); ++low) {
        table_[low] |= std::uint64_t{(step.apply(low) >> stateBit) & 1U} << i;
      }
    }
  }

  // The word of a seed of which the low stateBit bits are known: the table
  // where there is one, else the same bits worked out.
  std::uint64_t wordOf(std::uint32_t low) const {
    if (!table_.empty()) return table_[low];
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      word |= std::uint64_t{(steps_[i].apply(low) >> stateBit_) & 1U} << i;
    }
    return word;
  }

  // The parities of the new bits that the seeds' words together allow:
  // bit 0 set for even, bit 1 for odd; both where no clue knows this bit.
  unsigned parities(std::uint64_t words) const {
    if (all_ == 0) return 3;
    const std::uint64_t missed = words ^ target_;
    return missed == 0 ? 1U : missed == all_ ? 2U : 0U;
  }

  // A word with the all-agree-or-all-disagree freedom taken out: linear,
  // and zero for the sets whose words the parities allow.
  std::uint64_t folded(std::uint64_t word) const { return (word & 1) != 0 ? word ^ all_ : word; }
  std::uint64_t target() const { return target_; }
  int clues() const { return static_cast<int>(steps_.size()); }

 private:
  int stateBit_;
  std::vector<AffineStep> steps_;
  std::uint64_t target_ = 0;
  std::uint64_t all_ = 0;
  std::vector<std::uint64_t> table_;
};

// The answers one chunk of work found: canonical sets, and how many.
struct Found {
  std::vector<std::vector<std::uint32_t>> sets;
  std::uint64_t count = 0;
};

// The levels above the match, and the last checks of an answer.
class Lift {
 public:
  Lift(const KeyClues& clues, unsigned pens, int stateBits)
      : clues_(clues), pens_(pens), stateBits_(stateBits), lowBits_(stateBits - 8) {
    for (int bit = lowBits_; bit < stateBits; ++bit) {
      levels_.emplace_back(clues, bit, bit - lowBits_, bit - lowBits_ < TABLED_LEVELS);
    }
  }

  const Level& lowest() const { return levels_.front(); }
  int lowBits() const { return lowBits_; }

  // Seeds known to their low `bits` bits, checked at state bit bits - 1 with
  // these parities allowed: each child that a parity allows, lifted on.
  void branch(const Seeds& seeds, int bits, unsigned parities, Found& found) const {
    const std::uint32_t bit = 1U << (bits - 1);
    const bool top = bits == stateBits_;
    for (unsigned flips = 0; flips < (1U << pens_); ++flips) {
      const unsigned parity = static_cast<unsigned>(std::popcount(flips)) & 1U;
      if ((parities >> parity & 1U) == 0) continue;
      // The top bits of one parity are the twin forms of one answer.
      if (top && flips != parity << (pens_ - 1)) continue;
      Seeds child = seeds;
      for (unsigned i = 0; i < pens_; ++i) child[i] |= (flips >> i & 1U) != 0 ? bit : 0;
      climb(child, bits, found);
    }
  }

 private:
  void climb(const Seeds& seeds, int bits, Found& found) const {
    if (bits == stateBits_) {
      offer(seeds, found);
      return;
    }
    const Level& level = levels_[static_cast<std::size_t>(bits - lowBits_)];
    std::uint64_t words = 0;
    for (unsigned i = 0; i < pens_; ++i) words ^= level.wordOf(seeds[i]);
    if (const unsigned parities = level.parities(words); parities != 0) branch(seeds, bits + 1, parities, found);
  }

  // A whole answer: of as many different pens as asked, checked on every
  // clue (a level's word holds at most 64 of them).
  void offer(const Seeds& seeds, Found& found) const {
    const std::uint32_t belowTop = (1U << (stateBits_ - 1)) - 1;
    for (unsigned i = 0; i < pens_; ++i) {
      for (unsigned j = i + 1; j < pens_; ++j) {
        if (((seeds[i] ^ seeds[j]) & belowTop) == 0) return;
      }
    }
    for (const KeyClue& clue : clues_) {
      std::uint8_t key = 0;
      for (unsigned i = 0; i < pens_; ++i) key ^= keyByteIn(stateBits_, clue, seeds[i]);
      if ((key & clue.mask) != clue.bits) return;
    }
    ++found.count;
    if (found.sets.size() < MAX_KEPT_SEED_SETS) {
      found.sets.push_back(canonicalSeedSet({seeds.begin(), seeds.begin() + pens_}, stateBits_));
    }
  }

  const KeyClues& clues_;
  unsigned pens_;
  int stateBits_;
  int lowBits_;
  std::vector<Level> levels_;
};

// The seeds' low bits by the lowest level's folded word: the seeds whose
// key is k are entries[start[k]] to entries[start[k + 1] - 1], in
// ascending order.
class LowBitTable {
 public:
  struct Entry {
    std::uint64_t folded;
    std::uint32_t low;
  };

  LowBitTable(const Level& level, int lowBits) : size_(std::uint32_t{1} << lowBits) {
    keyMask_ = (std::uint32_t{1} << std::clamp(level.clues() - 1, 0, MAX_KEY_BITS)) - 1;
    words_.resize(size_);
    folded_.resize(size_);
    start_.assign(std::size_t{keyMask_} + 2, 0);
    for (std::uint32_t low = 0; low < size_; ++low) {
      words_[low] = level.wordOf(low);
      folded_[low] = level.folded(words_[low]);
      ++start_[keyOf(folded_[low]) + 1];
    }
    for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
    entries_.resize(size_);
    std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
    for (std::uint32_t low = 0; low < size_; ++low) entries_[next[keyOf(folded_[low])]++] = Entry{folded_[low], low};
  }

  std::uint32_t size() const { return size_; }
  std::uint32_t keyCount() const { return keyMask_ + 1; }
  // Bit 0 of a folded word is always clear; the key is the bits above it.
  std::uint32_t keyOf(std::uint64_t folded) const { return static_cast<std::uint32_t>(folded >> 1) & keyMask_; }
  std::uint64_t word(std::uint32_t low) const { return words_[low]; }
  std::uint64_t folded(std::uint32_t low) const { return folded_[low]; }
  std::span<const Entry> withKey(std::uint32_t key) const {
    return std::span(entries_).subspan(start_[key], start_[key + 1] - start_[key]);
  }

 private:
  std::uint32_t size_;
  std::uint32_t keyMask_ = 0;
  std::vector<std::uint64_t> words_;
  std::vector<std::uint64_t> folded_;
  std::vector<std::uint32_t> start_;
  std::vector<Entry> entries_;
};

// Three pens, the sets x1 <= x2 <= x3 of low bits: every pair, and the third
// looked up by the folded word that makes the three agree. The first seed
// x1 of one unit of work is u or the one as far from the end, so that every
// unit holds as many pairs.
std::uint64_t threePenUnits(const LowBitTable& table) { return (std::uint64_t{table.size()} + 1) / 2; }

void matchThreePens(const Lift& lift, const LowBitTable& table, std::uint64_t unit, Found& found) {
  const Level& level = lift.lowest();
  const std::uint64_t target = level.folded(level.target());
  const std::array<std::uint32_t, 2> firsts{static_cast<std::uint32_t>(unit), table.size() - 1 - static_cast<std::uint32_t>(unit)};
  for (std::size_t f = 0; f < (firsts[0] == firsts[1] ? 1U : 2U); ++f) {
    const std::uint32_t x1 = firsts[f];
    for (std::uint32_t x2 = x1; x2 < table.size(); ++x2) {
      const std::uint64_t wanted = table.folded(x1) ^ table.folded(x2) ^ target;
      for (const LowBitTable::Entry& third : table.withKey(table.keyOf(wanted))) {
        if (third.folded != wanted || third.low < x2) continue;
        const Seeds seeds{x1, x2, third.low, 0};
        const std::uint64_t words = table.word(x1) ^ table.word(x2) ^ table.word(third.low);
        lift.branch(seeds, lift.lowBits() + 1, level.parities(words), found);
      }
    }
  }
}

// Four pens, the sets x1 <= x2 <= x3 <= x4: for one part k of the key, the
// pairs x1 <= x2 whose folded words differ by k in the key, against the
// pairs x3 <= x4 that complete them there, joined on the whole word. Every
// set is met once, at the k of its first pair. A search in reach has 24
// clues or more at the lowest level (fewer leave too many sets to lift), so
// the key has 16 bits and each list holds about 2^15 pairs.
struct LowPair {
  std::uint64_t folded;
  std::uint32_t first;
  std::uint32_t second;
};

std::vector<LowPair> pairsWithKey(const LowBitTable& table, std::uint32_t key, std::uint64_t added) {
  std::vector<LowPair> pairs;
  for (std::uint32_t first = 0; first < table.size(); ++first) {
    const std::uint64_t folded = table.folded(first) ^ added;
    for (const LowBitTable::Entry& second : table.withKey(table.keyOf(folded) ^ key)) {
      if (second.low >= first) pairs.push_back(LowPair{folded ^ second.folded, first, second.low});
    }
  }
  return pairs;
}

void matchFourPens(const Lift& lift, const LowBitTable& table, std::uint64_t unit, Found& found) {
  const Level& level = lift.lowest();
  const std::uint64_t target = level.folded(level.target());
  const auto key = static_cast<std::uint32_t>(unit);
  std::vector<LowPair> firstPairs = pairsWithKey(table, key, 0);
  const std::vector<LowPair> lastPairs = pairsWithKey(table, key, target);
  const auto byWord = [](const LowPair& a, const LowPair& b) { return a.folded < b.folded; };
  std::sort(firstPairs.begin(), firstPairs.end(), byWord);
  for (const LowPair& last : lastPairs) {
    const auto same = std::equal_range(firstPairs.begin(), firstPairs.end(), last, byWord);
    for (auto first = same.first; first != same.second; ++first) {
      if (first->second > last.first) continue;
      const Seeds seeds{first->first, first->second, last.first, last.second};
      std::uint64_t words = 0;
      for (std::uint32_t low : seeds) words ^= table.word(low);
      lift.branch(seeds, lift.lowBits() + 1, level.parities(words), found);
    }
  }
}

}  // namespace

SeedSetMatches seedSetsFittingClues(unsigned pens, const KeyClues& clues, Progress& progress, int stateBits) {
  const Lift lift(clues, pens, stateBits);
  const LowBitTable table(lift.lowest(), lift.lowBits());
  const bool three = pens == 3;
  const std::uint64_t units = three ? threePenUnits(table) : table.keyCount();
  std::mutex mutex;
  Found all;
  runInParallel(units, [&](std::uint64_t begin, std::uint64_t end) {
    Found found;
    for (std::uint64_t unit = begin; unit < end; ++unit) {
      if (three) {
        matchThreePens(lift, table, unit, found);
      } else {
        matchFourPens(lift, table, unit, found);
      }
    }
    std::lock_guard lock(mutex);
    all.count += found.count;
    for (std::vector<std::uint32_t>& set : found.sets) {
      if (all.sets.size() < MAX_KEPT_SEED_SETS) all.sets.push_back(std::move(set));
    }
  }, progress, 0, std::max<std::uint64_t>(1, units / 1024));
  // Seeds whose low bits tie are met in more than one order.
  std::sort(all.sets.begin(), all.sets.end());
  const auto repeated = std::unique(all.sets.begin(), all.sets.end());
  const auto repeats = static_cast<std::uint64_t>(all.sets.end() - repeated);
  all.sets.erase(repeated, all.sets.end());
  return SeedSetMatches{std::move(all.sets), all.count - repeats};
}

std::vector<std::vector<std::uint32_t>> twinForms(const std::vector<std::uint32_t>& seeds, int stateBits) {
  const std::uint32_t top = 1U << (stateBits - 1);
  std::vector<std::vector<std::uint32_t>> forms;
  for (unsigned flips = 0; flips < (1U << seeds.size()); ++flips) {
    if ((std::popcount(flips) & 1) != 0) continue;
    std::vector<std::uint32_t> form = seeds;
    for (std::size_t i = 0; i < form.size(); ++i) form[i] ^= (flips >> i & 1U) != 0 ? top : 0;
    std::sort(form.begin(), form.end());
    forms.push_back(std::move(form));
  }
  return forms;
}

std::vector<std::uint32_t> canonicalSeedSet(const std::vector<std::uint32_t>& seeds, int stateBits) {
  const std::vector<std::vector<std::uint32_t>> forms = twinForms(seeds, stateBits);
  return *std::min_element(forms.begin(), forms.end());
}

// The sets that live on through each level, as for clues that a wrong set
// fits by chance (odds 2^-(n-1) at a level of n clues), and the steps to
// check them; the match, a step for every pair it forms and every entry it
// looks at.
LiftEstimate estimateLift(unsigned pens, const KeyClues& clues, int stateBits) {
  std::array<int, 8> known{};
  for (const KeyClue& clue : clues) {
    for (int bit = 0; bit < 8; ++bit) {
      if ((clue.mask >> bit & 1) != 0 && known[bit] < static_cast<int>(WORD_CLUES)) ++known[bit];
    }
  }
  const double size = std::ldexp(1.0, stateBits - 8);
  const double keys = std::ldexp(1.0, std::clamp(known[0] - 1, 0, MAX_KEY_BITS));
  const double perKey = 1 + size / keys;
  LiftEstimate estimate;
  double sets = 1;
  for (unsigned p = 1; p <= pens; ++p) sets *= size / p;
  estimate.steps = pens == 3 ? size * size / 2 * perKey : 2 * keys * size * perKey;
  const double children = std::ldexp(1.0, static_cast<int>(pens) - 1);
  for (int bit = 0; bit < 8; ++bit) {
    const double lives = known[bit] == 0 ? 2 : std::ldexp(1.0, 1 - known[bit]);
    sets *= lives * (bit == 7 ? 1 : children);
    if (bit != 7) estimate.steps += sets;
  }
  estimate.wrongAnswers = sets;
  return estimate;
}

}  // namespace mgvl::recover
