#include "llk/system/Memory.h"

#include <cstdlib>
#include <cstring>

namespace llk {

void* AllocZeroed(size_t size) { return size == 0 ? nullptr : std::calloc(1, size); }

void* Reallocate(void* pointer, size_t newSize, size_t oldSize) {
  if (newSize == 0) {
    std::free(pointer);
    return nullptr;
  }
  auto* grown = static_cast<unsigned char*>(std::realloc(pointer, newSize));
  if (grown && oldSize != 0 && newSize > oldSize) std::memset(grown + oldSize, 0, newSize - oldSize);
  return grown;
}

void FreeWiped(void* pointer, size_t wipeSize) {
  if (!pointer) return;
  // Written through a volatile pointer so the wipe is not dropped as a store
  // to memory that is about to be freed.
  volatile unsigned char* bytes = static_cast<unsigned char*>(pointer);
  for (size_t i = 0; i < wipeSize; ++i) bytes[i] = 0;
  std::free(pointer);
}

}  // namespace llk
