// The kernel's lock: re-entrant, so the owner may lock again; each Lock needs
// its Unlock. It is the only lock type objects share; cWhistle waits on it.
#pragma once
#include <atomic>
#include <cstdint>

#include "llk/core/pObject.h"
#include "llk/platform/Sync.h"

namespace llk {

class cWhistle;

class cMutex : public pObject {
 public:
  static constexpr uint32_t kKind = 0x0e;

  static cMutex* Create();

  Status Init() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cMutex"; }

  // 0 when taken (waits without limit), 1 when the system wait failed; the
  // lock is then not held.
  Status Lock();
  // Only the owner's Unlock counts; anybody else's is ignored.
  void Unlock();
  bool IsLocked() const { return owner_.load(std::memory_order_relaxed) != 0; }
  bool IsHeldByCaller() const;

 private:
  friend class cWhistle;
  // Used by cWhistle around a wait: gives up every level of ownership (so the
  // signalling thread can lock) and restores them afterwards.
  uint32_t SuspendOwnership();
  void ResumeOwnership(uint32_t depth);

  platform::NativeMutex native_;
  std::atomic<uint64_t> owner_{0};  // thread identity of the owner, 0 when free
  uint32_t depth_ = 0;              // touched by the owner only
};

// Holds a cMutex for a scope. held() is false when the system wait failed.
class cMutexHold {
 public:
  explicit cMutexHold(cMutex* mutex) : mutex_(mutex), held_(mutex->Lock() == kOk) {}
  ~cMutexHold() {
    if (held_) mutex_->Unlock();
  }
  cMutexHold(const cMutexHold&) = delete;
  cMutexHold& operator=(const cMutexHold&) = delete;
  bool held() const { return held_; }

 private:
  cMutex* mutex_;
  bool held_;
};

}  // namespace llk
