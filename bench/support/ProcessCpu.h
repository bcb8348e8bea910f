// CPU time the whole benchmark process has used (every thread), for
// figures of CPU per frame or per second of wall time.
#pragma once
#include <ctime>

inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
