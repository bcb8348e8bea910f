// The kernel's process-wide state: the time base, the per-thread marker and the
// runtime's per-thread slot for the current thread object.
//
// The state comes up when the library is loaded and goes down when it is
// unloaded. It does not depend on the order of static constructors: anything
// that needs it before the load-time start brings it up on first use. Once it
// is down, markers read 0 and are not stored, the thread-object slot answers
// null, and the runtime refuses new threads (status 7).
#pragma once
#include <cstdint>

#include "llk/core/Status.h"

namespace llk {

// Brings the state up; kOk also when it already is. After KernelShutdown() it
// comes up again only through an explicit call (not on first use).
Status KernelStartup();
// Releases the per-thread slots. Values still stored are dropped.
void KernelShutdown();
bool KernelIsUp();

// The monotonic counter value taken when the kernel first came up.
uint64_t KernelStartCounter();

// One 64-bit value per thread, 0 until set. The product layer marks threads
// while they run user callbacks.
void SetThreadMarker(uint64_t value);
uint64_t GetThreadMarker();

// The runtime's slot for the calling thread's thread object (borrowed; the
// runtime manages its lifetime). Set answers false when the kernel is down.
void* GetThreadObject();
bool SetThreadObject(void* object);
// The runtime's hook for threads that end while the slot holds an object
// (threads the runtime did not start, for instance). It runs on the ending
// thread; null removes it.
void SetThreadObjectCleanup(void (*cleanup)(void* object));

}  // namespace llk
