/*
 * Builds mutexes and condition variables inside byte storage held by the objects themselves, with
 * open_ recording whether a pthread object lives there. Open must succeed before use; on a closed
 * object locking and waiting report failure, and unlocking and signalling do nothing. Waits reach
 * into the mutex passed to them, so both objects must be open and the caller must hold the mutex.
 */
#include "llk/platform/Sync.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <ctime>
#include <new>

namespace llk::platform {
namespace {

// Guards the fixed byte storage: a platform with larger or more strictly aligned pthread types
// fails to compile instead of overrunning it.
static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 16);
static_assert(sizeof(pthread_cond_t) <= 64 && alignof(pthread_cond_t) <= 16);

pthread_mutex_t* AsMutex(unsigned char* storage) {
  // The storage is declared as bytes, so launder is needed to obtain a valid pointer to the object
  // constructed in it.
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}
pthread_cond_t* AsCondition(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_cond_t*>(storage));
}

}  // namespace

NativeMutex::~NativeMutex() { Close(); }

Status NativeMutex::Open() {
  // Initialising a live mutex again would be undefined, so a repeated Open changes nothing.
  if (open_) return kOk;
  auto* mutex = new (storage_) pthread_mutex_t;
  const int error = pthread_mutex_init(mutex, nullptr);
  if (error != 0) return error == ENOMEM ? kNoMemory : kNoResources;
  open_ = true;
  return kOk;
}

void NativeMutex::Close() {
  if (!open_) return;
  // The mutex must be unlocked, with nobody waiting for it, when it is destroyed.
  pthread_mutex_destroy(AsMutex(storage_));
  open_ = false;
}

bool NativeMutex::Lock() { return open_ && pthread_mutex_lock(AsMutex(storage_)) == 0; }

void NativeMutex::Unlock() {
  if (open_) pthread_mutex_unlock(AsMutex(storage_));
}

NativeCondition::~NativeCondition() { Close(); }

Status NativeCondition::Open() {
  if (open_) return kOk;
  // Deadlines are measured on the monotonic clock, so that changing the wall
  // clock neither shortens nor stretches a timed wait.
  pthread_condattr_t attributes;
  if (pthread_condattr_init(&attributes) != 0) return kNoResources;
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  auto* condition = new (storage_) pthread_cond_t;
  const int error = pthread_cond_init(condition, &attributes);
  pthread_condattr_destroy(&attributes);
  if (error != 0) return error == ENOMEM ? kNoMemory : kNoResources;
  open_ = true;
  return kOk;
}

void NativeCondition::Close() {
  if (!open_) return;
  pthread_cond_destroy(AsCondition(storage_));
  open_ = false;
}

// The mutex is released while waiting and held again on return. kWoken may be spurious, so callers
// recheck their state in a loop.
NativeCondition::WaitResult NativeCondition::Wait(NativeMutex& mutex) {
  if (!open_ || !mutex.open_) return WaitResult::kFailed;
  return pthread_cond_wait(AsCondition(storage_), AsMutex(mutex.storage_)) == 0
             ? WaitResult::kWoken
             : WaitResult::kFailed;
}

NativeCondition::WaitResult NativeCondition::WaitUntil(NativeMutex& mutex,
                                                       uint64_t deadlineNanoseconds) {
  if (!open_ || !mutex.open_) return WaitResult::kFailed;
  timespec deadline{};
  // The deadline is a point in time, not a duration: 2500000000 becomes 2 s and 500000000 ns.
  deadline.tv_sec = static_cast<time_t>(deadlineNanoseconds / 1000000000u);
  deadline.tv_nsec = static_cast<long>(deadlineNanoseconds % 1000000000u);
  const int error =
      pthread_cond_timedwait(AsCondition(storage_), AsMutex(mutex.storage_), &deadline);
  if (error == 0) return WaitResult::kWoken;
  return error == ETIMEDOUT ? WaitResult::kTimedOut : WaitResult::kFailed;
}

void NativeCondition::Signal() {
  if (open_) pthread_cond_signal(AsCondition(storage_));
}

void NativeCondition::Broadcast() {
  if (open_) pthread_cond_broadcast(AsCondition(storage_));
}

uint64_t CurrentThreadIdentity() {
  // A wider pthread_t would lose bits in the conversion, and two threads could then look alike.
  static_assert(sizeof(pthread_t) <= sizeof(uint64_t));
  return static_cast<uint64_t>(pthread_self());
}

void YieldToOthers() { sched_yield(); }

}  // namespace llk::platform
