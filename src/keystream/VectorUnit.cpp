#include "keystream/VectorUnit.hpp"

#include <array>

namespace mgvl {

namespace {

bool processorHasWideUnit() {
#if MGVL_WIDE_VECTORS
  // Asks the processor, and whether the system keeps the wide registers
  // across a switch of tasks.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace

VectorUnit widestVectorUnit() {
  static const VectorUnit widest = processorHasWideUnit() ? VectorUnit::Wide : VectorUnit::Baseline;
  return widest;
}

VectorUnit unitHere(VectorUnit asked) {
  return asked == VectorUnit::Wide ? widestVectorUnit() : VectorUnit::Baseline;
}

std::span<const VectorUnit> vectorUnitsHere() {
  static constexpr std::array<VectorUnit, 2> UNITS{VectorUnit::Baseline, VectorUnit::Wide};
  return std::span(UNITS).first(widestVectorUnit() == VectorUnit::Wide ? 2 : 1);
}

}  // namespace mgvl
