// Timers of active objects.
//
// A timer belongs to a target object and carries a unit of work (three
// words, the first being the timer's id, and an optional object); each time
// it falls due the ticker posts that unit to the target through the scheduler
// at priority 0. Timers are driven by one metronome thread, started with the
// ticker. A one-shot timer stays registered, expired, until it is removed, so
// its id stays taken. Safe from any thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "llk/core/pObject.h"

namespace llk {

class cActiveScheduler;
class pActiveObject;
class cActiveTickerMetronome;
class cActiveTick;

class cActiveTicker : public pObject {
 public:
  static constexpr uint32_t kKind = 0x2f;

  // Retains the scheduler and starts the metronome thread.
  static cActiveTicker* Create(cActiveScheduler* scheduler);

  cActiveTicker() = default;
  // Stops the metronome and waits for its thread.
  ~cActiveTicker() override;
  Status Init() override { return kNotSupported; }
  Status Init(cActiveScheduler* scheduler);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cActiveTicker"; }

  // word0 is the timer's id. kAlreadyRegistered when the target has a timer
  // with that id, kNoMemory; nothing changes on failure.
  Status AddTimer(pActiveObject* target, uint64_t word0, uint64_t word1, uint64_t word2,
                  pObject* object, uint32_t period, bool repeating);
  // Timer id 0 removes every timer of the target. kNotFound when the target
  // has no timers, kAlreadyRegistered when it has none with that id. When
  // the metronome is posting a removed timer, the call returns after that
  // post (except on the metronome's own thread), and the timer's references
  // are dropped on the caller's thread.
  Status RemoveTimer(pActiveObject* target, uint64_t timerId);
  uint32_t TimerCount(pActiveObject* target) const;
  bool HasTimers(pActiveObject* target) const;

  // Called by the metronome for a tick that fell due.
  void Fire(uint64_t key);

 private:
  mutable std::mutex lock_;
  // target -> its timers (at most a handful, searched by id)
  std::unordered_map<pActiveObject*, std::vector<cActiveTick*>> timers_;
  std::unordered_set<cActiveTick*> live_;
  std::condition_variable fired_;
  cActiveTick* firing_ = nullptr;  // being posted by the metronome; not retained
  cActiveScheduler* scheduler_ = nullptr;      // retained
  cActiveTickerMetronome* metronome_ = nullptr;  // owned
};

}  // namespace llk
