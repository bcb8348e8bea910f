#include "llk/system/cMutex.h"

namespace llk {

cMutex* cMutex::Create() { return CreateAutoreleased<cMutex>(); }

Status cMutex::Init() { return native_.Open(); }

bool cMutex::IsHeldByCaller() const {
  return owner_.load(std::memory_order_relaxed) == platform::CurrentThreadIdentity();
}

Status cMutex::Lock() {
  const uint64_t self = platform::CurrentThreadIdentity();
  // Only this thread ever stores its own identity, so a relaxed read suffices
  // to tell whether it already owns the lock.
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return kOk;
  }
  if (!native_.Lock()) return kFailure;
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  return kOk;
}

void cMutex::Unlock() {
  if (!IsHeldByCaller()) return;
  if (--depth_ > 0) return;
  owner_.store(0, std::memory_order_relaxed);
  native_.Unlock();
}

uint32_t cMutex::SuspendOwnership() {
  const uint32_t depth = depth_;
  depth_ = 0;
  owner_.store(0, std::memory_order_relaxed);
  return depth;
}

void cMutex::ResumeOwnership(uint32_t depth) {
  owner_.store(platform::CurrentThreadIdentity(), std::memory_order_relaxed);
  depth_ = depth;
}

}  // namespace llk
