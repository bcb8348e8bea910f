#include "llk/core/AutoreleasePool.h"

#include <cstdlib>
#include <new>

#include "llk/system/Trace.h"

namespace llk {

struct cAutoreleaseBlock {
  static constexpr unsigned kCapacity = 64;
  pObject* entries[kCapacity];
  unsigned count;
  cAutoreleaseBlock* next;  // older block
};

namespace {
// The innermost pool of each thread. A plain thread_local needs no lazy slot
// creation: the loader sets it up for every thread, including early ones.
thread_local cAutoreleasePool* tInnermost = nullptr;

// One drained block kept per thread: a pool that is filled and drained over
// and over (a call, a frame, a scheduler turn) then allocates nothing.
struct cSpareBlock {
  cAutoreleaseBlock* block = nullptr;
  ~cSpareBlock() { delete block; }
};
thread_local cSpareBlock tSpare;

cAutoreleaseBlock* NewBlock() {
  if (cAutoreleaseBlock* spare = tSpare.block) {
    tSpare.block = nullptr;
    return spare;
  }
  return new (std::nothrow) cAutoreleaseBlock;
}

void FreeBlock(cAutoreleaseBlock* block) {
  if (!tSpare.block) {
    tSpare.block = block;
    return;
  }
  delete block;
}
}  // namespace

cAutoreleasePool* InnermostPool() { return tInnermost; }

void PoolPush(cAutoreleasePool* pool) {
  pool->first = nullptr;
  pool->previous = tInnermost;
  tInnermost = pool;
}

void PoolAdd(cAutoreleasePool* pool, pObject* object) {
  if (!pool) {
    TraceError("Object autoreleased without a pool!");
    std::abort();
  }
  cAutoreleaseBlock* block = pool->first;
  if (block && block->count < cAutoreleaseBlock::kCapacity) {
    block->entries[block->count++] = object;
    return;
  }
  cAutoreleaseBlock* fresh = NewBlock();
  if (!fresh) {
    TraceError("0x%x Autorelease pool couldn't allocate, object leak!",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(pool)));
    return;
  }
  fresh->entries[0] = object;
  fresh->count = 1;
  fresh->next = block;
  pool->first = fresh;
}

void PoolDrain(cAutoreleasePool* pool) {
  // Destructors may autorelease into this very pool; the loop runs until no
  // block is left, so those objects go with the same drain.
  while (cAutoreleaseBlock* block = pool->first) {
    pool->first = block->next;
    for (unsigned i = 0; i < block->count; ++i) block->entries[i]->Release();
    FreeBlock(block);
  }
}

void PoolPop(cAutoreleasePool* pool) {
  PoolDrain(pool);
  if (tInnermost == pool) {
    tInnermost = pool->previous;
  } else {
    TraceError("0x%x Autorelease pool deleted without being the top!",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(pool)));
  }
}

}  // namespace llk
