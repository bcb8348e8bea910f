/*
 * A gate built from one counter and one flag: threads are counted in and out under a mutex, and
 * those that must wait sleep on the whistle bound to that mutex. The two waits, for the gate to
 * open and for the last holder to go, share one whistle, so a wake-up may be meant for the other
 * kind of waiter and each one re-checks its own condition.
 */
#include "llk/system/cJunction.h"

#include "llk/system/cMutex.h"
#include "llk/system/cWhistle.h"

namespace llk {

cJunction* cJunction::Create() { return CreateAutoreleased<cJunction>(); }

cJunction::~cJunction() {
  ReleaseIf(changed_);
  ReleaseIf(lock_);
}

Status cJunction::Init() {
  lock_ = Retained(cMutex::Create());
  if (lock_) changed_ = Retained(cWhistle::Create(lock_));
  return changed_ ? kOk : kNoMemory;
}

template <class Done>
Status cJunction::WaitUntil(Done done, uint32_t milliseconds) {
  const cWaitBudget budget(milliseconds);
  while (!done()) {
    const Status status = changed_->WaitWithin(budget);
    if (status != kOk) return status;
  }
  return kOk;
}

Status cJunction::Enter(uint32_t milliseconds) {
  if (lock_->Lock() != kOk) return kRefused;
  Status status = kOk;
  if (!open_) {
    // The check and the count below happen under one hold of the lock, so a close cannot slip in
    // between.
    status = milliseconds == 0 ? kClosed : WaitUntil([this] { return open_ != 0; }, milliseconds);
  }
  if (status == kOk) ++inside_;
  lock_->Unlock();
  return status;
}

void cJunction::Leave() {
  lock_->Lock();
  // Testing for zero before the decrement keeps an unmatched call from wrapping the unsigned
  // count.
  if (inside_ > 0 && --inside_ == 0) changed_->Signal(true);
  lock_->Unlock();
}

void cJunction::SetOpen(bool open) {
  lock_->Lock();
  open_ = open ? 1 : 0;
  if (open) changed_->Signal(true);
  lock_->Unlock();
}

bool cJunction::IsOpen() const {
  lock_->Lock();
  const bool open = open_ != 0;
  lock_->Unlock();
  return open;
}

uint32_t cJunction::HolderCount() const {
  lock_->Lock();
  const uint32_t inside = inside_;
  lock_->Unlock();
  return inside;
}

Status cJunction::CloseAndDrain(uint32_t milliseconds) {
  if (lock_->Lock() != kOk) return kRefused;
  open_ = 0;
  // The wait gives up the lock while it sleeps, which lets holders leave. A caller that is itself
  // counted inside keeps the count above 0 and can only time out, or wait forever without a limit.
  const Status status = WaitUntil([this] { return inside_ == 0; }, milliseconds);
  lock_->Unlock();
  return status;
}

}  // namespace llk
