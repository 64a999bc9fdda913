#include "command/PenSeeds.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "keystream/KeystreamGenerator.hpp"

namespace mgvl {

// A pen is positive, so its negation has the sign bit set and always
// reseeds: the state is the pattern's reseed and nothing else.
std::uint32_t seedOfPen(Pen pen) {
  KeystreamGenerator generator;
  generator.seedFromBits(std::bit_cast<std::uint32_t>(-pen));
  return generator.state();
}

bool pensCancel(const PenList& pens) {
  std::vector<std::uint32_t> seeds;
  seeds.reserve(pens.size());
  for (Pen pen : pens) seeds.push_back(seedOfPen(pen));
  std::ranges::sort(seeds);
  // Sorted, the seeds pair off exactly when each pair holds one seed twice.
  if (seeds.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < seeds.size(); i += 2) {
    if (seeds[i] != seeds[i + 1]) return false;
  }
  return true;
}

}  // namespace mgvl
