/*
 * Files each request in one of three vectors and moves it between them under lock_. Submit and
 * Adopt take one reference, which travels with the entry through Take, Complete and FinishAll
 * until WaitFor or the destructor releases it. Moves to finished end in Finished, which bumps
 * finishings_ for spinning waiters and signals finished_ for sleeping ones. WaitFinished and
 * Withdraw are both WaitFor, differing only in how a pending object is treated.
 */
#include "llk/runtime/cObjectWorks.h"

#include <algorithm>
#include <new>

#include "llk/platform/Sync.h"
#include "llk/runtime/SpinWait.h"
#include "llk/system/cMutex.h"
#include "llk/system/cWhistle.h"

namespace llk {

cObjectWorks* cObjectWorks::Create(uint32_t capacity, cMutex* lock) {
  return CreateAutoreleased<cObjectWorks>(capacity, lock);
}

cObjectWorks::~cObjectWorks() {
  for (const Pending& entry : pending_) entry.object->Release();
  for (pObject* object : running_) object->Release();
  for (pObject* object : finishedList_) object->Release();
  ReleaseIf(submitted_);
  ReleaseIf(finished_);
  ReleaseIf(lock_);
}

Status cObjectWorks::Init(uint32_t capacity, cMutex* lock) {
  lock_ = Retained(lock ? lock : cMutex::Create());
  if (!lock_) return kNoMemory;
  submitted_ = Retained(cWhistle::Create(lock_));
  finished_ = Retained(cWhistle::Create(lock_));
  if (!submitted_ || !finished_) return kNoMemory;
  try {
    pending_.reserve(capacity);
    running_.reserve(capacity);
    finishedList_.reserve(capacity);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

// Submit does not refuse an object that is already filed, so one object can have several entries.
// A finished entry wins over a running one, and that over a pending one. *index is written only on
// a match.
cObjectWorks::Place cObjectWorks::Find(pObject* object, size_t* index) const {
  for (size_t i = 0; i < finishedList_.size(); ++i) {
    if (finishedList_[i] == object) {
      *index = i;
      return Place::kFinished;
    }
  }
  for (size_t i = 0; i < running_.size(); ++i) {
    if (running_[i] == object) {
      *index = i;
      return Place::kRunning;
    }
  }
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].object == object) {
      *index = i;
      return Place::kPending;
    }
  }
  return Place::kNone;
}

Status cObjectWorks::Submit(pObject* object, uint8_t priority) {
  if (!object) return kNoMemory;
  cMutexHold hold(lock_);
  if (!hold.held()) return kRefused;
  if (!open_) return kClosed;
  // Behind every entry of the same or a higher priority.
  size_t at = pending_.size();
  while (at > 0 && pending_[at - 1].priority < priority) --at;
  // With pending priorities 5, 3, 3, 1, a new 3 passes only the 1 and goes in at index 3.
  try {
    pending_.insert(pending_.begin() + static_cast<std::ptrdiff_t>(at), Pending{object, priority});
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // Retained only once the entry is in, so a failed insert leaves no stray reference. The lock
  // keeps servers from taking the object in between.
  object->Retain();
  submitted_->Signal(true);
  return kOk;
}

Status cObjectWorks::Take(pObject** object) {
  if (!object) return kNoMemory;
  cMutexHold hold(lock_);
  if (!hold.held()) return kRefused;
  if (pending_.empty()) return kEmpty;
  try {
    // Added to running before it leaves pending, so running out of memory leaves the request
    // queued. The store's reference moves along, without a Retain.
    running_.push_back(pending_.front().object);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  *object = pending_.front().object;
  pending_.erase(pending_.begin());
  return kOk;
}

// Does not signal submitted_, since nothing became pending for a server to take.
Status cObjectWorks::Adopt(pObject* object) {
  if (!object) return kNoMemory;
  cMutexHold hold(lock_);
  if (!hold.held()) return kRefused;
  if (!open_) return kClosed;
  try {
    running_.push_back(object);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  object->Retain();
  return kOk;
}

// Called under the lock after the lists have changed, so a waiter that notices the new count and
// then takes the lock finds the object in its new place.
void cObjectWorks::Finished() {
  finishings_.fetch_add(1, std::memory_order_release);
  finished_->Signal(true);
}

Status cObjectWorks::Complete(pObject* object) {
  cMutexHold hold(lock_);
  if (!hold.held()) return kRefused;
  auto it = std::find(running_.begin(), running_.end(), object);
  if (it == running_.end()) return kNotFound;
  try {
    // Filed as finished first: if this throws, the object is still running and Complete can be
    // called again.
    finishedList_.push_back(object);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  running_.erase(it);
  Finished();
  return kOk;
}

Status cObjectWorks::WaitFinished(pObject* object, uint32_t milliseconds) {
  return WaitFor(object, milliseconds, false);
}

Status cObjectWorks::Withdraw(pObject* object, uint32_t milliseconds) {
  return WaitFor(object, milliseconds, true);
}

// Looks the object up afresh on each pass, because its place and index may change whenever the
// lock is given up. The first pass that finds it unfinished spins; later ones sleep on finished_.
Status cObjectWorks::WaitFor(pObject* object, uint32_t milliseconds, bool withdraw) {
  pObject* drop = nullptr;
  Status status = kOk;
  {
    cMutexHold hold(lock_);
    if (!hold.held()) return kRefused;
    bool spun = false;
    uint32_t left = milliseconds;
    for (;;) {
      size_t index = 0;
      const Place place = Find(object, &index);
      if (place == Place::kNone) {
        status = kNotFound;
        break;
      }
      if (place == Place::kFinished) {
        drop = object;
        finishedList_.erase(finishedList_.begin() + static_cast<std::ptrdiff_t>(index));
        break;
      }
      if (withdraw && place == Place::kPending) {
        drop = object;
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
        break;
      }
      if (!spun) {
        // Watch for a completion with the lock given up (at every depth the
        // caller holds it), so the serving thread can complete meanwhile.
        spun = true;
        // Read before the lock is given up, so a completion in between still ends the spin: if
        // seen is 7 and Complete makes it 8, the first check succeeds.
        const uint64_t seen = finishings_.load(std::memory_order_acquire);
        uint32_t depth = 0;
        while (lock_->IsHeldByCaller()) {
          lock_->Unlock();
          ++depth;
        }
        SpinUntil([&] { return finishings_.load(std::memory_order_acquire) != seen; });
        // Restores the exact depth, so that hold and the caller's own holds unlock evenly. A
        // caller already holding the lock once gives depth 2.
        for (uint32_t i = 0; i < depth; ++i) lock_->Lock();
        // Looks again before sleeping: the signal for a completion during the spin has already
        // gone by.
        continue;
      }
      // Tests the argument rather than left: 0 passed in means no limit, while left falling to 0
      // means the time is used up.
      if (milliseconds == 0) {
        status = finished_->Wait();
        if (status != kOk) break;
        continue;
      }
      if (left == 0) {
        status = kTimedOut;
        break;
      }
      // left carries over between passes, so wake-ups for other objects do not restart the time
      // allowed.
      status = finished_->TimedWait(&left);
      if (status == kWaitBusy) {
        // Waiters woken by the previous signal are still leaving; that is no
        // reason to give up while time is left.
        lock_->Unlock();
        platform::YieldToOthers();
        lock_->Lock();
        status = kOk;
        continue;
      }
      if (status == kTimedOut) {
        // The signal may have come together with the time-out.
        if (Find(object, &index) == Place::kFinished) continue;
        break;
      }
      if (status != kOk) break;
    }
  }
  // Released after this call's hold has ended, because the last reference may run the object's
  // destructor.
  if (drop) drop->Release();
  return status;
}

// Only Submit and Adopt look at open_, so requests already filed can still be taken, completed and
// waited for.
void cObjectWorks::Close(bool closing) {
  cMutexHold hold(lock_);
  open_ = !closing;
}

void cObjectWorks::FinishAll() {
  cMutexHold hold(lock_);
  if (!hold.held()) return;
  try {
    // Makes all the room first, so the loop below cannot fail with some entries in both lists.
    finishedList_.reserve(finishedList_.size() + pending_.size());
  } catch (const std::bad_alloc&) {
    // Without room the waiters cannot be told one by one; they keep waiting
    // until memory is back, which is better than losing their requests.
    return;
  }
  // Running objects are still being written by their server (and through
  // them the callers' records); they finish when it completes them.
  for (const Pending& entry : pending_) finishedList_.push_back(entry.object);
  pending_.clear();
  // One bump and one signal serve the whole batch, as each waiter looks up its own object.
  Finished();
}

// Null waits without limit. Every waiter is woken by a submission, so another server may have
// taken the object first and Take can still answer kEmpty.
Status cObjectWorks::WaitSubmitted(uint32_t* milliseconds) {
  if (!milliseconds) return submitted_->Wait();
  return submitted_->TimedWait(milliseconds);
}

bool cObjectWorks::IsOpen() const {
  cMutexHold hold(lock_);
  return open_;
}

uint32_t cObjectWorks::PendingCount() const {
  cMutexHold hold(lock_);
  return static_cast<uint32_t>(pending_.size());
}

uint32_t cObjectWorks::RunningCount() const {
  cMutexHold hold(lock_);
  return static_cast<uint32_t>(running_.size());
}

uint32_t cObjectWorks::FinishedCount() const {
  cMutexHold hold(lock_);
  return static_cast<uint32_t>(finishedList_.size());
}

}  // namespace llk
