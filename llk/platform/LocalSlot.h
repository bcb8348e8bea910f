// Per-thread storage slots: one pointer-sized value per thread and slot.
#pragma once
#include <cstdint>

#include "llk/core/Status.h"

namespace llk::platform {

struct LocalSlot {
  uint64_t key = 0;
  bool open = false;
};

// Creates a slot; every thread's value starts as 0. When cleanup is given it
// runs on a thread that ends with a non-zero value in the slot.
Status OpenLocalSlot(LocalSlot* slot, void (*cleanup)(void*));
// Frees the slot; values still stored are dropped without cleanup.
void CloseLocalSlot(LocalSlot* slot);
void* LocalSlotValue(const LocalSlot& slot);
bool SetLocalSlotValue(const LocalSlot& slot, void* value);

}  // namespace llk::platform
