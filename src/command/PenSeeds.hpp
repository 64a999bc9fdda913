#pragma once

// The seeds of the pens: what decides each pass's keystream. A pass reseeds
// the generator from the bit pattern of its pen negated, so pens whose
// patterns reseed it to one state give one keystream, however differently
// they were typed.

#include <cstdint>

#include "command/PenScanner.hpp"

namespace mgvl {

// The state that a pass with the pen reseeds the generator to.
std::uint32_t seedOfPen(Pen pen);

// Whether the passes of the pens leave every file as it was: every seed
// occurs an even number of times, so the keystreams pair off, and the two
// of a pair combine each byte with the same key byte twice.
bool pensCancel(const PenList& pens);

}  // namespace mgvl
