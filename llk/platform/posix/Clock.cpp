/*
 * Reads the POSIX monotonic and real-time clocks and sleeps with nanosleep.
 */
#include "llk/platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace llk::platform {

uint64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// Wraps after 2^32 ms, about 49.7 days.
uint32_t MillisecondTicks() { return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000u); }

void SleepMilliseconds(uint32_t milliseconds) {
  timespec left{};
  left.tv_sec = static_cast<time_t>(milliseconds / 1000u);
  // 1500 ms becomes 1 s plus 500000000 ns, keeping tv_nsec below one second.
  left.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
  // An interrupted nanosleep stores the unslept rest in left, so the retry does not start over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void LocalTimeNow(LocalTime* now) {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  tm local{};
  localtime_r(&wall.tv_sec, &local);
  // tm counts years from 1900 and months from 0.
  now->year = local.tm_year + 1900;
  now->month = local.tm_mon + 1;
  now->day = local.tm_mday;
  now->hour = local.tm_hour;
  now->minute = local.tm_min;
  now->second = local.tm_sec;
  now->millisecond = static_cast<unsigned>(wall.tv_nsec / 1000000);
}

}  // namespace llk::platform
