#pragma once

// Pens that cancel each other out. A pass's keystream is decided by its
// seed alone (passSeedOf), so pens whose seeds agree give one keystream,
// however differently they were typed, and two passes with it undo each
// other.

#include "command/PenScanner.hpp"

namespace mgvl {

// Whether the passes of the pens leave every file as it was: every seed
// occurs an even number of times, so the keystreams pair off, and the two
// of a pair combine each byte with the same key byte twice.
bool pensCancel(const PenList& pens);

}  // namespace mgvl
