#include "llk/system/Random.h"

#include <cstdlib>

namespace llk {

uint32_t RandomInRange(uint32_t low, uint32_t high) {
  if (high <= low) return low;
  const uint32_t draw = static_cast<uint32_t>(std::rand());
  const uint32_t span = high - low + 1;  // 0 when the range is all 2^32 values
  return span == 0 ? low + draw : low + draw % span;
}

}  // namespace llk
