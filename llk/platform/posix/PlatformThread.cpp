/*
 * Runs an entry function on a pthread and lets its owner wait for it with a time limit, ask
 * whether it has ended, or let it go. Owner and thread share one ThreadHandle with two holds, so
 * either may finish first. The thread announces its end through hasEnded and the condition before
 * dropping its hold; ThreadJoin waits for that and then collects the thread. ThreadClose gives up
 * the owner's hold, after which the owner must not use the handle.
 */
#include "llk/platform/PlatformThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

namespace llk::platform {

// Shared by the owner and the thread; whoever lets go last frees it.
struct ThreadHandle {
  pthread_t thread{};
  ThreadEntry entry = nullptr;
  void* context = nullptr;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t ended;
  bool hasEnded = false;       // under lock
  bool joined = false;         // owner only
  // Stays 0 until the new thread has stored its own id.
  std::atomic<uint32_t> systemId{0};
  std::atomic<int> holders{2};  // owner and thread
};

namespace {

void Drop(ThreadHandle* handle) {
  // Acquire-release ordering makes the other holder's last writes visible before the handle is
  // destroyed.
  if (handle->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    pthread_cond_destroy(&handle->ended);
    pthread_mutex_destroy(&handle->lock);
    delete handle;
  }
}

void* Trampoline(void* argument) {
  auto* handle = static_cast<ThreadHandle*>(argument);
  handle->systemId.store(CurrentThreadSystemId(), std::memory_order_release);
  handle->entry(handle->context);
  pthread_mutex_lock(&handle->lock);
  handle->hasEnded = true;
  pthread_cond_broadcast(&handle->ended);
  pthread_mutex_unlock(&handle->lock);
  // The handle may be gone after this, so nothing below may touch it.
  Drop(handle);
  return nullptr;
}

// Nice values for the seven levels. Linux gives every thread its own nice
// value, which is what the levels stand for under the default time-sharing
// policy; real-time policies would need privileges and change semantics.
constexpr int kNiceOfLevel[7] = {19, 10, 5, 0, -5, -10, -20};

}  // namespace

Status ThreadCreate(ThreadEntry entry, void* context, ThreadHandle** out) {
  if (!entry || !out) return kNoMemory;
  auto* handle = new (std::nothrow) ThreadHandle;
  if (!handle) return kNoMemory;
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // ThreadJoin computes its deadline on this same clock; with differing clocks the timeout would
  // be meaningless.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&handle->ended, &attributes);
  pthread_condattr_destroy(&attributes);
  handle->entry = entry;
  handle->context = context;
  const int error = pthread_create(&handle->thread, nullptr, Trampoline, handle);
  if (error != 0) {
    // No thread exists to give up the second hold, so the handle is deleted directly instead of
    // through Drop.
    pthread_cond_destroy(&handle->ended);
    pthread_mutex_destroy(&handle->lock);
    delete handle;
    if (error == EAGAIN) return kNoResources;
    if (error == ENOMEM) return kNoMemory;
    if (error == EPERM) return kRejected;
    return kFailure;
  }
  *out = handle;
  return kOk;
}

// Zero milliseconds means waiting without limit. After kTimedOut the thread is still joinable and
// the call may be repeated. A thread joining itself is refused, as it would wait for its own end.
Status ThreadJoin(ThreadHandle* handle, uint32_t milliseconds) {
  if (!handle) return kOk;
  if (handle->joined) return kOk;
  if (ThreadIsCurrent(handle)) return kRefused;
  pthread_mutex_lock(&handle->lock);
  if (milliseconds == 0) {
    while (!handle->hasEnded) pthread_cond_wait(&handle->ended, &handle->lock);
  } else {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // tv_nsec must stay below one second. Adding 1500 ms to 10 s and 700000000 ns gives 11 s and
    // 1200000000 ns, carried over to 12 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    // Wake-ups can be spurious, hence the loop. The flag is read once more afterwards, so an end
    // that coincides with the deadline still counts.
    while (!handle->hasEnded) {
      if (pthread_cond_timedwait(&handle->ended, &handle->lock, &deadline) == ETIMEDOUT) break;
    }
  }
  const bool ended = handle->hasEnded;
  pthread_mutex_unlock(&handle->lock);
  if (!ended) return kTimedOut;
  // The entry has returned; the join only collects the system thread.
  pthread_join(handle->thread, nullptr);
  handle->joined = true;
  return kOk;
}

bool ThreadHasEnded(ThreadHandle* handle) {
  if (!handle) return true;
  pthread_mutex_lock(&handle->lock);
  const bool ended = handle->hasEnded;
  pthread_mutex_unlock(&handle->lock);
  return ended;
}

bool ThreadIsCurrent(ThreadHandle* handle) {
  // After a join the system may give the same pthread_t to a new thread, so it is no longer
  // compared.
  return handle && !handle->joined && pthread_equal(handle->thread, pthread_self());
}

uint32_t ThreadSystemId(ThreadHandle* handle) {
  return handle ? handle->systemId.load(std::memory_order_acquire) : 0;
}

void ThreadClose(ThreadHandle* handle) {
  if (!handle) return;
  // An unjoined thread is detached so that its resources are reclaimed when it ends; it may run
  // on, its own hold keeping the handle alive.
  if (!handle->joined) pthread_detach(handle->thread);
  Drop(handle);
}

void SetThreadPriority(ThreadHandle* handle, uint32_t level) {
  if (level > 6) return;
  uint32_t id = handle ? ThreadSystemId(handle) : CurrentThreadSystemId();
  // To setpriority an id of 0 means the calling thread, which would be the wrong one when the
  // handle's thread has not stored its id yet.
  if (id == 0) return;
  // Refused without privileges (EACCES/EPERM): the thread keeps its priority.
  setpriority(PRIO_PROCESS, static_cast<id_t>(id), kNiceOfLevel[level]);
}

uint32_t CurrentThreadSystemId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

uint32_t UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask comes first because a process may be confined to fewer processors than are
  // online.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<uint32_t>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<uint32_t>(online) : 1;
}

}  // namespace llk::platform
