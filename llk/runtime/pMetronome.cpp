/*
 * Runs a timer loop over keyed ticks that other threads may add, remove and query. lock_ guards
 * ticks_, woken_ and stopping_; Run gives it up while it waits, calls OnTick and drains its pool.
 * AddTick and RequestStop set woken_ and notify, so a wait in progress ends early and the nearest
 * due time is worked out again. Due keys pass from ticks_ through due_ to firing_ before OnTick
 * gets them.
 */
#include "llk/runtime/pMetronome.h"

#include <chrono>
#include <new>

#include "llk/core/AutoreleasePool.h"
#include "llk/platform/Clock.h"

namespace llk {

namespace {

uint32_t ElapsedMilliseconds(uint64_t since) {
  return static_cast<uint32_t>((platform::MonotonicNanoseconds() - since) / 1000000u);
}

}  // namespace

pMetronome::~pMetronome() { StopAndWait(0); }

Status pMetronome::Init() {
  const Status status = pThread::Init();
  if (status != kOk) return status;
  try {
    ticks_.reserve(16);
    due_.reserve(16);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

Status pMetronome::RequestStop() {
  SetStopFlag();
  std::lock_guard<std::mutex> hold(lock_);
  stopping_ = true;
  woken_ = true;
  wake_.notify_all();
  return kOk;
}

Status pMetronome::AddTick(uint64_t key, uint32_t period, bool repeating) {
  std::lock_guard<std::mutex> hold(lock_);
  // An expired one-shot tick still holds its key, so it must be removed before the key can be
  // added again.
  if (FindTick(key)) return kKeyPresent;
  try {
    ticks_.push_back(Tick{key, period, 0, repeating, false, true});
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  woken_ = true;
  wake_.notify_all();
  return kOk;
}

// Does not wake the thread: a wait timed for the removed tick just ends with nothing due for it.
bool pMetronome::RemoveTick(uint64_t key) {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto it = ticks_.begin(); it != ticks_.end(); ++it) {
    if (it->key == key) {
      ticks_.erase(it);
      return true;
    }
  }
  return false;
}

// The caller must hold lock_, and the pointer is good only until ticks_ changes.
const pMetronome::Tick* pMetronome::FindTick(uint64_t key) const {
  for (const Tick& tick : ticks_) {
    if (tick.key == key) return &tick;
  }
  return nullptr;
}

bool pMetronome::HasTick(uint64_t key) const {
  std::lock_guard<std::mutex> hold(lock_);
  return FindTick(key) != nullptr;
}

bool pMetronome::IsExpired(uint64_t key) const {
  std::lock_guard<std::mutex> hold(lock_);
  const Tick* tick = FindTick(key);
  return tick && tick->expired;
}

uint32_t pMetronome::TickTotal() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<uint32_t>(ticks_.size());
}

uint32_t pMetronome::Run() {
  ScopedPool pool;
  SetPriority(kPriorityHighest);
  const Status started = OnStart();
  if (started == kOk) {
    std::unique_lock<std::mutex> hold(lock_);
    uint32_t processing = 0;  // the previous pass's time after its wait
    while (!stopping_) {
      if (ticks_.empty()) {
        wake_.wait(hold, [&] { return woken_ || stopping_; });
        woken_ = false;
        continue;
      }
      uint32_t next = 0xFFFFFFFFu;
      for (Tick& tick : ticks_) {
        if (!tick.expired) {
          const uint32_t left = tick.elapsed < tick.period ? tick.period - tick.elapsed : 0;
          if (left < next) next = left;
        }
        tick.fresh = false;
      }
      // Time spent beyond the nearest due time still counts: crediting none
      // would make every tick late by the slow pass.
      uint32_t credit = processing;
      // With 40 ms left and 3 ms of processing the wait is 37 ms and the credit about 40. With 5
      // ms left and 8 ms of processing there is no wait and the credit is 8.
      if (next > processing) {
        woken_ = false;
        const uint64_t start = platform::MonotonicNanoseconds();
        const auto pred = [&] { return woken_ || stopping_; };
        // Only expired ticks are left, so nothing but a new tick or a stop can end the wait.
        if (next == 0xFFFFFFFFu) {
          wake_.wait(hold, pred);
        } else {
          wake_.wait_for(hold, std::chrono::milliseconds(next - processing), pred);
        }
        woken_ = false;
        credit = processing + ElapsedMilliseconds(start);
      }
      if (stopping_) break;
      const uint64_t noted = platform::MonotonicNanoseconds();
      // Room for every tick is reserved before any is changed, so push_back below cannot throw
      // halfway through the set.
      if (due_.capacity() < ticks_.size()) {
        try {
          due_.reserve(ticks_.size());
        } catch (const std::bad_alloc&) {
          processing = 0;
          continue;  // try again next pass
        }
      }
      for (Tick& tick : ticks_) {
        // A tick added during the wait is still fresh here; the credit covers time before it
        // existed.
        if (tick.expired || tick.fresh) continue;
        // Sticks at the maximum instead of wrapping to a small value, which would put off the due
        // time.
        tick.elapsed = tick.elapsed + credit < tick.elapsed ? 0xFFFFFFFFu : tick.elapsed + credit;
        if (tick.elapsed + uint64_t{kEarlyFireTolerance} >= tick.period) {
          if (tick.repeating) {
            tick.elapsed = 0;
          } else {
            tick.expired = true;
          }
          due_.push_back(tick.key);
        }
      }
      if (!due_.empty()) {
        // OnTick runs without the lock; firing_ is this thread's own.
        due_.swap(firing_);
        // OnTick may call AddTick or RemoveTick, which take this non-recursive lock themselves.
        hold.unlock();
        for (uint64_t key : firing_) OnTick(key);
        firing_.clear();
        hold.lock();
        due_.swap(firing_);
        hold.unlock();
        pool.Drain();
        hold.lock();
      }
      processing = ElapsedMilliseconds(noted);
    }
  }
  const uint32_t code = OnEnd(started);
  return code;
}

}  // namespace llk
