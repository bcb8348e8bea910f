/*
 * Hands out stored objects in the order they came, using a retaining cObjectList whose cells grow
 * on demand while maximum_ alone limits Put.
 */
#include "llk/containers/cObjectPool.h"

#include <algorithm>

namespace llk {

cObjectPool* cObjectPool::Create(uint32_t spareCells, uint32_t maximum) {
  return CreateAutoreleased<cObjectPool>(spareCells, maximum);
}

Status cObjectPool::Init() { return Init(16, 0); }

Status cObjectPool::Init(uint32_t spareCells, uint32_t maximum) {
  objects_ = new (std::nothrow) cObjectList();
  if (!objects_) return kNoMemory;
  maximum_ = maximum;
  // With 16 spare cells and no maximum this is min(16, 0) = 0, so the first Put allocates its
  // cell.
  return objects_->Init(std::min(spareCells, maximum), true);
}

cObjectPool::~cObjectPool() { ReleaseIf(objects_); }

Status cObjectPool::Put(pObject* object) {
  if (!object) return kNoMemory;
  if (maximum_ != 0 && objects_->Count() >= maximum_) return kLimitReached;
  return objects_->Add(object, true);
}

pObject* cObjectPool::Take() {
  pObject* object = objects_->First();
  if (!object) return nullptr;
  object->Retain();  // keep it alive past the list's release
  objects_->RemoveFirst();
  return object->Autorelease();
}

}  // namespace llk
