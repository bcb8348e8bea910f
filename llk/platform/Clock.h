// Clocks and sleeping.
#pragma once
#include <cstdint>

namespace llk::platform {

// A monotonic counter in nanoseconds (the performance counter of the kernel).
uint64_t MonotonicNanoseconds();
// Ticks of MonotonicNanoseconds() per second.
constexpr uint64_t kMonotonicFrequency = 1000000000u;

// Milliseconds on the monotonic clock, truncated to 32 bits (wraps).
uint32_t MillisecondTicks();

// Sleeps at least the given time, also when signals interrupt the sleep.
void SleepMilliseconds(uint32_t milliseconds);

struct LocalTime {
  int year;        // four digits
  int month;       // 1 to 12
  int day;         // 1 to 31
  int hour;
  int minute;
  int second;
  unsigned millisecond;
};
// The wall-clock time in the local time zone.
void LocalTimeNow(LocalTime* now);

}  // namespace llk::platform
