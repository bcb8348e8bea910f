/*
 * Owns a zeroed array of retained references whose length Init fixes once.
 */
#include "llk/containers/cObjectTuple.h"

#include <cstdlib>

namespace llk {

cObjectTuple* cObjectTuple::Create(uint32_t slotCount) {
  return CreateAutoreleased<cObjectTuple>(slotCount);
}

Status cObjectTuple::Init(uint32_t slotCount) {
  if (slotCount > 0) {
    slots_ = static_cast<pObject**>(std::calloc(slotCount, sizeof(pObject*)));
    if (!slots_) return kNoMemory;
  }
  // Stored only after the allocation succeeded, so a failed Init leaves 0 and the destructor's
  // loop touches no slot.
  count_ = slotCount;
  return kOk;
}

cObjectTuple::~cObjectTuple() {
  for (uint32_t i = 0; i < count_; ++i) ReleaseIf(slots_[i]);
  std::free(slots_);
}

Status cObjectTuple::Set(uint32_t index, pObject* object) {
  if (index >= count_) return kOutOfRange;
  pObject* old = slots_[index];
  if (old == object) return kOk;
  // The slot is updated before the old object's release, which may run a destructor.
  slots_[index] = Retained(object);
  if (old) old->Release();
  return kOk;
}

}  // namespace llk
