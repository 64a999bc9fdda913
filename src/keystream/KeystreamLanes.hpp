#pragma once

// The fast path of the keystream: many key bytes at a time through
// independent lanes. Lane j gives the key bytes at positions j, j + 64,
// j + 128, ... of a run, each lane jumping 64 advances at a time, so no lane
// waits for another and the compiler turns the lanes into vector code. The
// key bytes are exactly those of the generator one advance at a time.

#include <cstdint>
#include <span>

#include "keystream/KeystreamGenerator.hpp"

namespace mgvl {

// The next out.size() key bytes after the state, written into out or
// combined (exclusive or) into the bytes there; the state moves on by as
// many advances.
void fillKeyBytesWithLanes(std::uint32_t& state, std::span<std::uint8_t> out);
void combineKeyBytesWithLanes(std::uint32_t& state, std::span<std::uint8_t> bytes);

}  // namespace mgvl
