// System threads: creation, joining with a time limit, priorities.
//
// The runtime's pThread sits on these; nothing else should need them.
#pragma once
#include <cstdint>

#include "llk/core/Status.h"

namespace llk::platform {

struct ThreadHandle;
using ThreadEntry = void (*)(void* context);

// Starts entry(context) on a new thread with the default stack. The handle is
// the caller's until ThreadClose. A refusal by the system maps to kNoResources
// (no threads left), kNoMemory or kRejected.
Status ThreadCreate(ThreadEntry entry, void* context, ThreadHandle** handle);
// Waits until the thread's entry has returned; 0 milliseconds waits without
// limit. kTimedOut when the time ran out, kRefused when called on the thread
// itself (it would wait for ever).
Status ThreadJoin(ThreadHandle* handle, uint32_t milliseconds);
bool ThreadHasEnded(ThreadHandle* handle);
bool ThreadIsCurrent(ThreadHandle* handle);
// The system's id of the thread, 0 until it has begun to run.
uint32_t ThreadSystemId(ThreadHandle* handle);
// Gives up the handle. A thread that still runs goes on and cleans up after
// itself when it ends.
void ThreadClose(ThreadHandle* handle);

// Levels 0 to 6: idle, lowest, below normal, normal, above normal, highest,
// time-critical. Applies to a running thread, or to the calling thread when
// handle is null. A level the system refuses (raising a priority needs
// privileges on most systems) leaves the thread where it was; that is not an
// error, so these return nothing.
void SetThreadPriority(ThreadHandle* handle, uint32_t level);
// The calling thread's system id.
uint32_t CurrentThreadSystemId();
// Processors this process may run on (at least 1).
uint32_t UsableProcessorCount();
// A hint to the processor inside a spinning loop.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace llk::platform
