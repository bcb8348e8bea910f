/*
 * Replaces the global operator new and delete so that a chosen allocation of one thread fails.
 * FailAllocation sets the target and restarts the thread's count, and the throwing forms check it
 * in Allocate.
 */
#include "FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace ktr_faults {
namespace {

thread_local uint32_t tFailAt = 0;
thread_local uint32_t tSeen = 0;
thread_local bool tFailed = false;

void* Allocate(std::size_t size) {
  ++tSeen;
  // With n = 2 the first allocation passes and the second throws. The target is cleared first, so
  // code handling the exception can allocate again.
  if (tFailAt != 0 && tSeen == tFailAt) {
    tFailAt = 0;
    tFailed = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like exhausted memory.
  void* memory = std::malloc(size ? size : 1);
  if (!memory) throw std::bad_alloc();
  return memory;
}

}  // namespace

// Disarming clears the results too, so read them before calling this with 0.
void FailAllocation(uint32_t n) {
  tFailAt = n;
  tSeen = 0;
  tFailed = false;
}

bool AllocationFailed() { return tFailed; }

uint32_t AllocationsSeen() { return tSeen; }

}  // namespace ktr_faults

// Every form allocates with malloc and frees with free, so memory from any of
// them may be given back through any other.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) { return ktr_faults::Allocate(size); }
void* operator new[](std::size_t size) { return ktr_faults::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
