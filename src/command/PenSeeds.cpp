#include "command/PenSeeds.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "keystream/PassKeystream.hpp"

namespace mgvl {

// A pen is positive, so every pass reseeds: nothing of the pass before
// carries over into its keystream.
bool pensCancel(const PenList& pens) {
  std::vector<std::uint32_t> seeds;
  seeds.reserve(pens.size());
  for (Pen pen : pens) seeds.push_back(passSeedOf(pen));
  std::ranges::sort(seeds);
  // Sorted, the seeds pair off exactly when each pair holds one seed twice.
  if (seeds.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < seeds.size(); i += 2) {
    if (seeds[i] != seeds[i + 1]) return false;
  }
  return true;
}

}  // namespace mgvl
