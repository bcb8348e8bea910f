// Counts the heap use of the whole benchmark process (operator new, the
// producer, pugixml, the kernel's containers) by interposing the C
// allocator. Include it in exactly one file of a benchmark executable.
//
// Counting costs a few atomic operations per allocation; a benchmark that
// times allocation-heavy work defines KTR_HEAP_COUNTING_FROM_START as false
// and switches gCounting on only around its memory measurements.
#pragma once
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#ifndef KTR_HEAP_COUNTING_FROM_START
#define KTR_HEAP_COUNTING_FROM_START true
#endif

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<int64_t> gAllocations{0};  // allocations while counting
std::atomic<int64_t> gHeapNow{0};      // bytes in use, counted since counting began
std::atomic<int64_t> gHeapPeak{0};
std::atomic<bool> gCounting{KTR_HEAP_COUNTING_FROM_START};

inline void Grew(void* p) {
  if (!p || !gCounting.load(std::memory_order_relaxed)) return;
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  const int64_t size = int64_t(malloc_usable_size(p));
  const int64_t now = gHeapNow.fetch_add(size, std::memory_order_relaxed) + size;
  int64_t peak = gHeapPeak.load(std::memory_order_relaxed);
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
inline void Shrank(void* p) {
  if (p && gCounting.load(std::memory_order_relaxed)) {
    gHeapNow.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
  }
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  Grew(p);
  return p;
}
void* calloc(size_t n, size_t s) {
  void* p = __libc_calloc(n, s);
  Grew(p);
  return p;
}
void* realloc(void* old, size_t n) {
  Shrank(old);
  void* p = __libc_realloc(old, n);
  if (p) {
    Grew(p);
  } else if (old && n) {
    Grew(old);  // the old block stays
  }
  return p;
}
void free(void* p) {
  Shrank(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
  void* p = __libc_memalign(alignment, n);
  Grew(p);
  return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
  void* p = memalign(alignment, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
