#include "llk/system/cSemaphore.h"

#include "llk/system/cMutex.h"
#include "llk/system/cWhistle.h"

namespace llk {

cSemaphore* cSemaphore::Create() { return CreateAutoreleased<cSemaphore>(); }

cSemaphore::~cSemaphore() {
  ReleaseIf(changed_);
  ReleaseIf(lock_);
}

Status cSemaphore::Init() {
  lock_ = Retained(cMutex::Create());
  if (lock_) changed_ = Retained(cWhistle::Create(lock_));
  return changed_ ? kOk : kNoMemory;
}

void cSemaphore::SetState(uint8_t value) {
  lock_->Lock();
  state_ = value;
  changed_->Signal(true);
  lock_->Unlock();
}

uint8_t cSemaphore::State() const {
  lock_->Lock();
  const uint8_t state = state_;
  lock_->Unlock();
  return state;
}

Status cSemaphore::WaitForState(uint8_t value, uint32_t* milliseconds) {
  if (!milliseconds) return kNoMemory;
  // A zero time-out is a poll whose callers only want to know that nothing
  // went wrong; they look at the state themselves.
  if (*milliseconds == 0) return kOk;
  if (lock_->Lock() != kOk) return kRefused;
  const cWaitBudget budget(*milliseconds);
  Status status = kOk;
  while (state_ != value) {
    // Woken with the time used up and the state still different is a
    // time-out, not success.
    status = changed_->WaitWithin(budget);
    if (status != kOk) break;
  }
  if (!budget.IsUnlimited()) *milliseconds = status == kTimedOut ? 0 : budget.Remaining();
  lock_->Unlock();
  return status;
}

Status cSemaphore::WaitForChange(uint8_t value, uint32_t milliseconds, uint8_t* state) {
  if (lock_->Lock() != kOk) return kRefused;
  Status status = kOk;
  if (state_ == value) {
    if (milliseconds == 0) {
      status = kTimedOut;
    } else {
      const cWaitBudget budget(milliseconds);
      while (state_ == value) {
        status = changed_->WaitWithin(budget);
        if (status != kOk) break;
      }
    }
  }
  // A change that came with the time-out still counts.
  if (state_ != value) status = kOk;
  if (state) *state = state_;
  lock_->Unlock();
  return status;
}

}  // namespace llk
