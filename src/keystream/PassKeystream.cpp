#include "keystream/PassKeystream.hpp"

#include <bit>

namespace mgvl {

namespace {

// The draw that follows the reseed advances once.
constexpr std::uint64_t ADVANCES_OF_THE_DRAW = 1;

}  // namespace

std::uint32_t passSeedOf(float pen) {
  KeystreamGenerator generator;
  generator.seedFromBits(std::bit_cast<std::uint32_t>(-pen));
  return generator.state();
}

AffineStep seedToStateBeforeKeyByte(std::uint64_t k) { return advancesStep(k + ADVANCES_OF_THE_DRAW); }

// nextKeyByte advances before it reads the state.
AffineStep seedToKeyByteState(std::uint64_t k) { return advancesStep(k + ADVANCES_OF_THE_DRAW + 1); }

}  // namespace mgvl
