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

// Two forms of the lanes with the same key bytes: split lanes work on
// 16-bit halves of the state, which every processor's vector unit can
// multiply; whole lanes on 32-bit states, which is faster where the vector
// unit multiplies 32-bit words and narrows them to bytes in one step.
enum class LaneForm { Split, Whole };

// Whether this processor can run the whole lanes.
bool hasWholeLaneUnit();
LaneForm fastestLaneForm();

// The next out.size() key bytes after the state, written into out or
// combined (exclusive or) into the bytes there; the state moves on by as
// many advances. Whole lanes may be asked for only where the processor
// has them.
void fillKeyBytesWith(LaneForm form, std::uint32_t& state, std::span<std::uint8_t> out);
void combineKeyBytesWith(LaneForm form, std::uint32_t& state, std::span<std::uint8_t> bytes);

}  // namespace mgvl
