// Per-thread autorelease pools.
//
// A pool is a two-word record on the stack of the code that opens it. Pools
// nest strictly per thread: the last one pushed is the innermost and receives
// every Autorelease() of that thread until it is popped.
#pragma once
#include "llk/core/pObject.h"

namespace llk {

struct cAutoreleaseBlock;

struct cAutoreleasePool {
  cAutoreleaseBlock* first = nullptr;     // newest block of pooled objects
  cAutoreleasePool* previous = nullptr;   // innermost pool when this one opened
};

void PoolPush(cAutoreleasePool* pool);
void PoolAdd(cAutoreleasePool* pool, pObject* object);
// Releases every pooled object (also those autoreleased by destructors during
// the drain); the pool stays innermost and can be used again.
void PoolDrain(cAutoreleasePool* pool);
void PoolPop(cAutoreleasePool* pool);
// The calling thread's innermost pool, or null.
cAutoreleasePool* InnermostPool();

// Opens a pool for the lifetime of the scope.
class ScopedPool {
 public:
  ScopedPool() { PoolPush(&pool_); }
  ~ScopedPool() { PoolPop(&pool_); }
  ScopedPool(const ScopedPool&) = delete;
  ScopedPool& operator=(const ScopedPool&) = delete;
  void Drain() { PoolDrain(&pool_); }
  cAutoreleasePool* Get() { return &pool_; }

 private:
  cAutoreleasePool pool_;
};

}  // namespace llk
