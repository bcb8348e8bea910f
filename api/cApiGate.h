// The start-up gate every gated export passes: one state word (started,
// shutting down, closed) and a count of the calls inside, spread over
// cache-line-sized stripes so that threads calling at once do not meet on
// one counter. Entering costs two atomic operations on the caller's own
// stripe; shutdown closes the gate and waits until every stripe is empty.
//
// An entering call counts itself in first and reads the state second, and
// the closer changes the state first and sums the stripes second (both in
// sequentially consistent order): so either the call sees the gate closed,
// or the closer sees the call and waits for it.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "KeltraC.h"

namespace ktr {

class cApiGate {
 public:
  // Counts the call in: 0, or -15 while shutdown runs, -2 when not started
  // or closed (the call is not counted then).
  KtrStatus Enter();
  void Leave();

  void SetStarted(bool started);
  bool IsStarted() const;
  void SetShuttingDown(bool shuttingDown);
  bool IsShuttingDown() const;
  // Refuses new calls, then waits without limit until the calls inside have
  // left. Reopen lets calls in again.
  void CloseAndDrain();
  void Reopen();
  uint32_t InsideCount() const;

 private:
  static constexpr uint32_t kStarted = 1;
  static constexpr uint32_t kShuttingDown = 2;
  static constexpr uint32_t kClosed = 4;
  static constexpr uint32_t kStripes = 32;

  struct alignas(64) cStripe {
    std::atomic<int64_t> inside{0};
  };
  cStripe& MyStripe();
  void SetBit(uint32_t bit, bool on);

  std::atomic<uint32_t> state_{0};
  std::array<cStripe, kStripes> stripes_;
  std::atomic<uint32_t> nextStripe_{0};
  std::mutex drainLock_;
  std::condition_variable drained_;
};

}  // namespace ktr
