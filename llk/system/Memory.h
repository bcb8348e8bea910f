// Heap helpers of the kernel: zero-filled blocks and wiped frees.
#pragma once
#include <cstddef>

namespace llk {

// A zero-filled block; null for size 0 or when memory runs out.
void* AllocZeroed(size_t size);
// Resizes the block (null pointer: a new block). With the old size given, the
// grown part is zero-filled. A new size of 0 frees the block and gives null.
// On failure null is returned and the old block stays valid.
void* Reallocate(void* pointer, size_t newSize, size_t oldSize);
// Zeroes the first wipeSize bytes, then frees the block. Null is ignored.
void FreeWiped(void* pointer, size_t wipeSize);

}  // namespace llk
