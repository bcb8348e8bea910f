// A thread that keeps a set of ticks (a period in milliseconds, one-shot or
// repeating) and calls OnTick for every tick that falls due.
//
// Each pass waits for the nearest tick, credits every tick with the time that
// went by (the wait plus the previous pass's processing) and fires those
// within 10 ms of their period, so periods below 10 ms fire every pass. A tick
// added during a pass is first credited in the next one. A one-shot tick stays
// in the set, expired, until it is removed. OnTick runs without the lock and
// may add and remove ticks.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "llk/runtime/pThread.h"

namespace llk {

class pMetronome : public pThread {
 public:
  // Ticks within this many milliseconds of their period fall due.
  static constexpr uint32_t kEarlyFireTolerance = 10;

  pMetronome() = default;
  // Stops the thread and waits for it. Subclasses whose OnTick uses their own
  // members stop it in their own destructor.
  ~pMetronome() override;
  Status Init() override;

  Status RequestStop() override;
  uint32_t Run() override;
  // A non-zero status skips the loop and goes to OnEnd.
  virtual Status OnStart() { return kOk; }
  virtual void OnTick(uint64_t key) = 0;
  // Its result is the thread's exit code.
  virtual uint32_t OnEnd(Status status) { return status; }

  // kKeyPresent when the key is in the set already, kNoMemory.
  Status AddTick(uint64_t key, uint32_t period, bool repeating);
  bool RemoveTick(uint64_t key);
  bool HasTick(uint64_t key) const;
  // True for a one-shot tick that has fallen due.
  bool IsExpired(uint64_t key) const;
  uint32_t TickTotal() const;

 private:
  struct Tick {
    uint64_t key;
    uint32_t period;
    uint32_t elapsed;
    bool repeating;
    bool expired;
    bool fresh;  // not credited before the next pass has seen it
  };

  const Tick* FindTick(uint64_t key) const;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::vector<Tick> ticks_;     // in the order they were added
  std::vector<uint64_t> due_;     // found due in this pass
  std::vector<uint64_t> firing_;  // being fired, without the lock
};

}  // namespace llk
