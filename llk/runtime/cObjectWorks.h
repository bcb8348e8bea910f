// The store through which callers hand requests to an active object and wait
// for the answers.
//
// Objects move pending -> running -> finished: Submit queues them by priority
// (first in, first out within a priority), Take hands the next one to the
// serving thread, Complete marks it finished and wakes the callers, and the
// caller's WaitFinished takes it out again. Withdraw drops a request that has
// not been taken yet. Everything runs under the store's lock, which may be the
// owner's own re-entrant cMutex, so the owner may call in while holding it.
//
// Waiting is adaptive: a waiter first watches the store for a few
// microseconds with the lock released, then sleeps on the finished signal.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "llk/core/pObject.h"

namespace llk {

class cMutex;
class cWhistle;

class cObjectWorks : public pObject {
 public:
  static constexpr uint32_t kKind = 0x31;

  // capacity: room kept for that many objects in each state without
  // allocating; lock: the owner's mutex, or null for a new one.
  static cObjectWorks* Create(uint32_t capacity, cMutex* lock);

  cObjectWorks() = default;
  ~cObjectWorks() override;
  Status Init() override { return kNotSupported; }
  Status Init(uint32_t capacity, cMutex* lock);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cObjectWorks"; }

  // kClosed when closed, kNoMemory for a null object; otherwise queues the
  // object (retained) and wakes every waiter on the submitted signal.
  Status Submit(pObject* object, uint8_t priority);
  // Moves the first object of the highest priority to running; *object is
  // borrowed (the store holds it). kEmpty when nothing is pending.
  Status Take(pObject** object);
  // Files the object (retained) as running, as if submitted and taken: for a
  // server that began serving it on the submitting thread and must finish it
  // later. kClosed when closed.
  Status Adopt(pObject* object);
  // kNotFound unless the object is running; moves it to finished and wakes
  // every waiter.
  Status Complete(pObject* object);
  // Waits until the object is finished, then takes it out of the store.
  // 0 milliseconds waits without limit. kNotFound when the store does not hold
  // the object, kTimedOut when the time ran out (the object stays).
  Status WaitFinished(pObject* object, uint32_t milliseconds);
  // Drops a pending object (it is never served) and answers 0; otherwise
  // waits as WaitFinished.
  Status Withdraw(pObject* object, uint32_t milliseconds);
  // true refuses further submissions; false opens the store again.
  void Close(bool closing);
  // Moves every pending object to finished and wakes every waiter, so that
  // their callers return with the results they preset. A running object is
  // still in its server's hands: its caller returns when the server
  // completes it, never while the server may still write to it.
  void FinishAll();

  bool IsOpen() const;
  uint32_t PendingCount() const;
  uint32_t RunningCount() const;
  uint32_t FinishedCount() const;
  cMutex* Lock() const { return lock_; }
  // Waits (under the caller's hold of the lock) until something is submitted
  // or *milliseconds ran out; the submitted signal's status.
  Status WaitSubmitted(uint32_t* milliseconds);

 private:
  struct Pending {
    pObject* object;
    uint8_t priority;
  };
  enum class Place { kNone, kPending, kRunning, kFinished };

  Place Find(pObject* object, size_t* index) const;
  Status WaitFor(pObject* object, uint32_t milliseconds, bool withdraw);
  void Finished();

  cMutex* lock_ = nullptr;            // retained
  cWhistle* submitted_ = nullptr;     // retained
  cWhistle* finished_ = nullptr;      // retained
  std::vector<Pending> pending_;      // highest priority first, arrival order within
  std::vector<pObject*> running_;     // retained
  std::vector<pObject*> finishedList_;  // retained
  // Bumped by every move to finished, so spinning waiters notice without the
  // lock.
  std::atomic<uint64_t> finishings_{0};
  bool open_ = true;
};

}  // namespace llk
