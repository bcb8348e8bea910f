/*
 * Keeps one pointer per thread and slot in a pthread key. A slot must be opened before use: until
 * then reads give null and writes give false.
 */
#include "llk/platform/LocalSlot.h"

#include <pthread.h>

#include <cerrno>

namespace llk::platform {

Status OpenLocalSlot(LocalSlot* slot, void (*cleanup)(void*)) {
  if (!slot) return kNoMemory;
  if (slot->open) return kOk;
  pthread_key_t key;
  const int error = pthread_key_create(&key, cleanup);
  if (error != 0) return error == ENOMEM ? kNoMemory : kNoResources;
  slot->key = key;
  slot->open = true;
  return kOk;
}

// Deleting the key runs no cleanup, so values that threads still hold must be released separately.
void CloseLocalSlot(LocalSlot* slot) {
  if (!slot || !slot->open) return;
  slot->open = false;
  pthread_key_delete(static_cast<pthread_key_t>(slot->key));
}

void* LocalSlotValue(const LocalSlot& slot) {
  return slot.open ? pthread_getspecific(static_cast<pthread_key_t>(slot.key)) : nullptr;
}

bool SetLocalSlotValue(const LocalSlot& slot, void* value) {
  return slot.open && pthread_setspecific(static_cast<pthread_key_t>(slot.key), value) == 0;
}

}  // namespace llk::platform
