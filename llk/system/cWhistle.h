// A condition variable bound to a cMutex.
//
// Waiters are served first in, first out: Signal(false) wakes the thread that
// has waited longest, Signal(true) every waiting thread. A waiter returns only
// once a signal has picked it, but whatever it waited for may have changed
// again by then, so every user waits in a loop that re-checks its condition.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cMutex;

// A time limit that never runs out, for TimedWait and the waits built on it.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// One time limit spread over the several waits of a loop that re-checks its
// condition. Each wait gets what is left of the limit, measured from the start,
// so frequent wake-ups neither stretch the limit nor (through rounding of each
// wait's elapsed time) shorten it.
class cWaitBudget {
 public:
  explicit cWaitBudget(uint32_t milliseconds);
  bool IsUnlimited() const { return unlimited_; }
  bool IsSpent() const;
  // The limit minus the elapsed milliseconds rounded up, or 0 (kWaitForever
  // when unlimited): what the loop stores back as the time left.
  uint32_t Remaining() const;
  // What the next wait may take: the time left rounded up, so that a wait
  // started before the end never gets 0.
  uint32_t NextWait() const;

 private:
  uint64_t deadline_ = 0;  // monotonic nanoseconds
  bool unlimited_ = false;
};

class cWhistle : public pObject {
 public:
  static constexpr uint32_t kKind = 0x06;

  // Null when mutex is null. The whistle retains the mutex.
  static cWhistle* Create(cMutex* mutex);

  cWhistle();
  ~cWhistle() override;
  Status Init() override { return kNotSupported; }
  Status Init(cMutex* mutex);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cWhistle"; }

  // The caller holds the mutex (at any depth). The mutex is released while the
  // caller sleeps and held again, at the same depth, when the call returns.
  // 0 when signalled; 7 when the system wait failed or the caller does not
  // hold the mutex.
  Status Wait();
  // As Wait, for at most *milliseconds (kWaitForever: no limit). Stores back
  // the time left: the old value minus the elapsed milliseconds rounded up, or
  // 0. 6 when the time ran out; 14 at once, without waiting, while waiters
  // picked by an earlier signal have not yet left their wait; 2 when
  // milliseconds is null.
  Status TimedWait(uint32_t* milliseconds);
  // Wakes the longest waiter (all false) or every waiter (all true); nothing
  // happens when nobody waits. Takes the mutex itself, so it may be called with
  // or without holding it. Always 0.
  Status Signal(bool all);
  // One wait of a loop: Wait() when the budget is unlimited, else TimedWait()
  // for what is left of it; 6 when it is spent.
  Status WaitWithin(const cWaitBudget& budget);

  // Threads waiting and not yet picked by a signal.
  uint32_t WaitingCount() const;

 private:
  struct Waiter;
  Status WaitFor(uint32_t* milliseconds);
  void Append(Waiter* waiter);
  void Unlink(Waiter* waiter);

  cMutex* mutex_ = nullptr;  // retained
  Waiter* first_ = nullptr;  // waiting, oldest first
  Waiter* last_ = nullptr;
  uint32_t waiting_ = 0;
  uint32_t picked_ = 0;      // signalled waiters that have not yet left
};

}  // namespace llk
