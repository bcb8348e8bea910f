// Operating-system locks and condition waits, with no system header in sight so
// that another system's implementation can sit beside the POSIX one.
//
// These are the raw building blocks of cMutex and cWhistle; kernel code uses
// those classes, not these.
#pragma once
#include <cstdint>

#include "llk/core/Status.h"

namespace llk::platform {

// A plain (non-recursive) system mutex. Unusable until Open() succeeded.
class NativeMutex {
 public:
  NativeMutex() = default;
  ~NativeMutex();
  NativeMutex(const NativeMutex&) = delete;
  NativeMutex& operator=(const NativeMutex&) = delete;

  Status Open();
  void Close();
  bool IsOpen() const { return open_; }
  // False when the system refused the wait; the mutex is then not taken.
  bool Lock();
  void Unlock();

 private:
  friend class NativeCondition;
  alignas(16) unsigned char storage_[64];
  bool open_ = false;
};

// A system condition variable whose timed waits run on the monotonic clock.
class NativeCondition {
 public:
  enum class WaitResult { kWoken, kTimedOut, kFailed };

  NativeCondition() = default;
  ~NativeCondition();
  NativeCondition(const NativeCondition&) = delete;
  NativeCondition& operator=(const NativeCondition&) = delete;

  Status Open();
  void Close();
  // The caller holds mutex; it is released while waiting and held again on
  // return. Wake-ups may be spurious: callers re-check their condition.
  WaitResult Wait(NativeMutex& mutex);
  // Waits until woken or until MonotonicNanoseconds() reaches the deadline.
  WaitResult WaitUntil(NativeMutex& mutex, uint64_t deadlineNanoseconds);
  void Signal();
  void Broadcast();

 private:
  alignas(16) unsigned char storage_[64];
  bool open_ = false;
};

// A non-zero value that identifies the calling thread while it lives.
uint64_t CurrentThreadIdentity();
// Gives the processor to another ready thread.
void YieldToOthers();

}  // namespace llk::platform
