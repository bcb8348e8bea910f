// The spinning half of the runtime's adaptive waits.
//
// A hand-off between two threads through a blocking wait costs a system call
// and a wake-up on each side, tens of microseconds; a request round trip is
// usually over much sooner. Waiters (callers waiting for their request, idle
// runners waiting for work) therefore watch the state they wait for for a
// short, bounded time before they block. On a single processor spinning only
// delays the thread being waited for, so the limit is 0 there.
#pragma once
#include <cstdint>

#include "llk/platform/Clock.h"
#include "llk/platform/PlatformThread.h"

namespace llk {

// Nanoseconds a waiter may spin before it blocks (default 20 µs, 0 on a
// single processor).
uint32_t SpinLimitNanoseconds();
// Changes the limit for the whole process; 0 makes every wait block at once.
void SetSpinLimitNanoseconds(uint32_t nanoseconds);

// Spins until done() answers true or the limit runs out; true when done.
template <class Done>
bool SpinUntil(Done done) {
  if (done()) return true;
  const uint32_t limit = SpinLimitNanoseconds();
  if (limit == 0) return false;
  const uint64_t start = platform::MonotonicNanoseconds();
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      platform::SpinPause();
      if (done()) return true;
    }
    if (platform::MonotonicNanoseconds() - start >= limit) return done();
  }
}

}  // namespace llk
