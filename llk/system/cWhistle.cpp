/*
 * Sleeping threads queue up as records on their own stacks, and a signal takes records off the
 * front, marks them picked and wakes each through its private condition. The bound mutex guards
 * the queue and both counters. A wait enters the queue while it holds the mutex, gives the mutex
 * up to sleep, and settles the books once it has it back. The time budget turns a limit into one
 * fixed end point, from which each round of a caller's loop derives its next wait.
 */
#include "llk/system/cWhistle.h"

#include "llk/platform/Clock.h"
#include "llk/platform/Sync.h"
#include "llk/system/cMutex.h"

namespace llk {

// Lives on the waiting thread's stack. Each waiter sleeps on a condition of its
// own, so a signal wakes exactly the threads it picks.
struct cWhistle::Waiter {
  platform::NativeCondition condition;
  Waiter* next = nullptr;
  Waiter* previous = nullptr;
  bool picked = false;
};

cWaitBudget::cWaitBudget(uint32_t milliseconds) : unlimited_(milliseconds == kWaitForever) {
  // The product is formed in 64 bits: 5000 milliseconds are already 5,000,000,000 nanoseconds, too
  // many for 32.
  if (!unlimited_) deadline_ = platform::MonotonicNanoseconds() + uint64_t{milliseconds} * 1000000u;
}

bool cWaitBudget::IsSpent() const {
  return !unlimited_ && platform::MonotonicNanoseconds() >= deadline_;
}

uint32_t cWaitBudget::Remaining() const {
  if (unlimited_) return kWaitForever;
  const uint64_t now = platform::MonotonicNanoseconds();
  // Division cuts the fraction off: with 99.7 milliseconds to go this answers 99, while NextWait
  // answers 100.
  return now >= deadline_ ? 0 : static_cast<uint32_t>((deadline_ - now) / 1000000u);
}

uint32_t cWaitBudget::NextWait() const {
  if (unlimited_) return kWaitForever;
  const uint64_t now = platform::MonotonicNanoseconds();
  // With 0.2 milliseconds to go, (200000 + 999999) / 1000000 gives 1, so 0 always means that the
  // end has come.
  return now >= deadline_ ? 0 : static_cast<uint32_t>((deadline_ - now + 999999u) / 1000000u);
}

cWhistle* cWhistle::Create(cMutex* mutex) { return CreateAutoreleased<cWhistle>(mutex); }

cWhistle::cWhistle() = default;

cWhistle::~cWhistle() { ReleaseIf(mutex_); }

Status cWhistle::Init(cMutex* mutex) {
  if (!mutex) return kNoMemory;
  mutex_ = Retained(mutex);
  return kOk;
}

void cWhistle::Append(Waiter* waiter) {
  waiter->previous = last_;
  waiter->next = nullptr;
  if (last_) {
    last_->next = waiter;
  } else {
    first_ = waiter;
  }
  last_ = waiter;
  ++waiting_;
}

// The waiter must be in the queue: a null neighbour is taken to mean that it stands at that end.
void cWhistle::Unlink(Waiter* waiter) {
  if (waiter->previous) {
    waiter->previous->next = waiter->next;
  } else {
    first_ = waiter->next;
  }
  if (waiter->next) {
    waiter->next->previous = waiter->previous;
  } else {
    last_ = waiter->previous;
  }
  waiter->next = waiter->previous = nullptr;
  --waiting_;
}

Status cWhistle::Wait() { return WaitFor(nullptr); }

Status cWhistle::TimedWait(uint32_t* milliseconds) {
  if (!milliseconds) return kNoMemory;
  if (!mutex_->IsHeldByCaller()) return kRefused;
  if (picked_ > 0) return kWaitBusy;
  return WaitFor(milliseconds);
}

// Null milliseconds: no limit, nothing stored back.
Status cWhistle::WaitFor(uint32_t* milliseconds) {
  if (!mutex_->IsHeldByCaller()) return kRefused;
  Waiter waiter;
  if (waiter.condition.Open() != kOk) return kRefused;

  const bool limited = milliseconds && *milliseconds != kWaitForever;
  const uint64_t start = platform::MonotonicNanoseconds();
  const uint64_t deadline = limited ? start + uint64_t{*milliseconds} * 1000000u : 0;

  // Queued before the mutex is given up, so a signal sent from then on finds this waiter.
  Append(&waiter);
  // The native mutex is locked once however deep the owner is. Clearing the owner and depth first,
  // with the depth kept here, lets the single native release inside the wait free it completely.
  const uint32_t depth = mutex_->SuspendOwnership();
  Status status = kOk;
  // The flag decides, not the wake-up, so a spurious return of the condition just sleeps again.
  while (!waiter.picked) {
    const auto result = limited ? waiter.condition.WaitUntil(mutex_->native_, deadline)
                                : waiter.condition.Wait(mutex_->native_);
    if (waiter.picked) break;  // a signal may arrive together with the time-out
    if (result == platform::NativeCondition::WaitResult::kTimedOut) {
      status = kTimedOut;
      break;
    }
    if (result == platform::NativeCondition::WaitResult::kFailed) {
      status = kRefused;
      break;
    }
  }
  mutex_->ResumeOwnership(depth);

  // A picked waiter has already been unlinked by Signal. One that timed out or failed is still
  // queued and must come out now, before its stack record disappears.
  if (waiter.picked) {
    --picked_;
  } else {
    Unlink(&waiter);
  }
  if (limited) {
    const uint64_t elapsed = platform::MonotonicNanoseconds() - start;
    // Rounded up: of 100 milliseconds, 30.2 elapsed count as 31 and 69 are stored back.
    const uint64_t elapsedMs = (elapsed + 999999u) / 1000000u;
    *milliseconds = status == kTimedOut || elapsedMs >= *milliseconds
                        ? 0
                        : *milliseconds - static_cast<uint32_t>(elapsedMs);
  }
  return status;
}

Status cWhistle::Signal(bool all) {
  if (mutex_->Lock() != kOk) return kOk;
  while (Waiter* waiter = first_) {
    Unlink(waiter);
    waiter->picked = true;
    ++picked_;
    // The mutex is still held here, so the woken thread cannot return and destroy its condition
    // during this call.
    waiter->condition.Signal();
    if (!all) break;
  }
  mutex_->Unlock();
  return kOk;
}

Status cWhistle::WaitWithin(const cWaitBudget& budget) {
  if (budget.IsUnlimited()) return Wait();
  uint32_t left = budget.NextWait();
  if (left == 0) return kTimedOut;
  // The time stored back into the local is dropped, since the budget's deadline already tells the
  // next round what is left.
  return TimedWait(&left);
}

uint32_t cWhistle::WaitingCount() const {
  if (mutex_->Lock() != kOk) return 0;
  const uint32_t count = waiting_;
  mutex_->Unlock();
  return count;
}

}  // namespace llk
