// Pseudo-random numbers from the C library's generator, which the library never
// seeds (so a run's sequence repeats).
#pragma once
#include <cstdint>

namespace llk {

// low + rand() mod (high - low + 1). A range with high below low gives low.
uint32_t RandomInRange(uint32_t low, uint32_t high);

}  // namespace llk
