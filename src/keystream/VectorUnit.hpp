#pragma once

// The vector units the keystream's combining runs on. One build serves
// every processor of its kind: the baseline unit is the one they all have
// (SSE2 on x86-64, NEON on 64-bit ARM, none on some); on x86-64 a wider
// one (AVX2) is taken where the processor running the program has it. Both
// give the same bytes; the wide one gives them with half the instructions.

#include <cstdint>
#include <span>

// Whether this build carries the wide unit's code. The 64-bit Windows
// compiler cannot keep a 32-byte vector that spills to the stack on a
// 32-byte boundary, so the Windows build keeps to the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define MGVL_WIDE_VECTORS 1
#else
#define MGVL_WIDE_VECTORS 0
#endif

namespace mgvl {

enum class VectorUnit : std::uint8_t { Baseline, Wide };

// The widest unit that this build carries and this processor has.
VectorUnit widestVectorUnit();

// The unit asked for where this build carries it and this processor has
// it, else the baseline: code for a unit the processor lacks would stop
// the program at its first instruction.
VectorUnit unitHere(VectorUnit asked);

// Every unit that this build carries and this processor has, the baseline
// first: the tests compare each with the others.
std::span<const VectorUnit> vectorUnitsHere();

}  // namespace mgvl
