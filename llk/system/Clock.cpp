/*
 * Passes timing calls to the platform layer and adds the time since kernel start.
 */
#include "llk/system/Clock.h"

#include "llk/platform/Clock.h"
#include "llk/system/Kernel.h"

namespace llk {

double SecondsSinceStart() {
  // Read before now, so a start taken by this very call is not later.
  const uint64_t start = KernelStartCounter();
  const uint64_t now = platform::MonotonicNanoseconds();
  return static_cast<double>(now - start) / static_cast<double>(platform::kMonotonicFrequency);
}

uint32_t TickCount() { return platform::MillisecondTicks(); }

void SleepFor(uint32_t milliseconds) { platform::SleepMilliseconds(milliseconds); }

}  // namespace llk
