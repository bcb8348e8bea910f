// The kernel's clock and sleeping.
#pragma once
#include <cstdint>

namespace llk {

// Seconds since the kernel came up, on the monotonic counter.
double SecondsSinceStart();
// The system's millisecond tick count (32 bits, wraps).
uint32_t TickCount();
void SleepFor(uint32_t milliseconds);

}  // namespace llk
