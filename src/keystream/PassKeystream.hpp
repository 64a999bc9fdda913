#pragma once

// The keystream of one pass, written once. A pass hands the generator its
// pen with the sign flipped (draw(-pen)): a negated pen reseeds the state
// from its bit pattern and advances once, and then every file byte takes
// the next key byte, one advance before each. So key byte k of a pass is
// the top byte of the state k + 2 advances after the seed.
//
// The pass engine starts its passes here, and every search for lost pens
// asks here which keystream a seed gives.

#include <cstdint>

#include "keystream/KeystreamGenerator.hpp"

namespace mgvl {

// Starts a pass with the pen: the generator then stands where the first
// key byte is one nextKeyByte away.
inline void startPass(KeystreamGenerator& generator, float pen) { generator.draw(-pen); }

// The seed a pass with this pen reseeds the generator to. Meaningful for
// the pens that reseed (positive ones, and zero); a negative pen leaves
// the state where the pass before left it, and has no seed of its own.
std::uint32_t passSeedOf(float pen);

// The map from a pass's seed to the state just before key byte k: the
// draw's advance and k advances more. From there one nextKeyByte gives
// key byte k.
AffineStep seedToStateBeforeKeyByte(std::uint64_t k);

// The map from a pass's seed to the state whose top byte is key byte k.
AffineStep seedToKeyByteState(std::uint64_t k);

// Key byte k of the pass whose seed is given.
inline std::uint8_t passKeyByte(std::uint32_t seed, std::uint64_t k) {
  return keyByteOf(seedToKeyByteState(k).apply(seed));
}

// A generator standing just before key byte k of the pass with this seed.
inline KeystreamGenerator passGeneratorAt(std::uint32_t seed, std::uint64_t k = 0) {
  return KeystreamGenerator(seedToStateBeforeKeyByte(k).apply(seed));
}

}  // namespace mgvl
