/*
 * Keeps one cObjectPool per tag in a named map. Put makes a missing pool, while Take and CountFor
 * only look it up and treat an unknown tag as empty. Init must have succeeded first, because all
 * three use the map unchecked.
 */
#include "llk/containers/cTaggedPool.h"

#include "llk/containers/cObjectPool.h"

namespace llk {

cTaggedPool* cTaggedPool::Create() { return CreateAutoreleased<cTaggedPool>(); }

Status cTaggedPool::Init() {
  pools_ = new (std::nothrow) cObjectMap();
  if (!pools_) return kNoMemory;
  return pools_->Init(16, 0, true);
}

cTaggedPool::~cTaggedPool() { ReleaseIf(pools_); }

Status cTaggedPool::Put(const char* tag, pObject* object) {
  if (!object) return kNoMemory;
  auto* pool = static_cast<cObjectPool*>(pools_->ObjectForName(tag));
  if (!pool) {
    pool = new (std::nothrow) cObjectPool();
    if (!pool) return kNoMemory;
    Status status = pool->Init(16, 0);
    if (status == kOk) status = pools_->SetObjectForName(tag, pool);
    // Dropped before the status test so both outcomes give up the creating reference; past that
    // test the map's reference keeps the pool alive.
    pool->Release();  // the map holds it now, or it goes
    if (status != kOk) return status;
  }
  return pool->Put(object);
}

pObject* cTaggedPool::Take(const char* tag) {
  auto* pool = static_cast<cObjectPool*>(pools_->ObjectForName(tag));
  return pool ? pool->Take() : nullptr;
}

uint32_t cTaggedPool::CountFor(const char* tag) const {
  const auto* pool = static_cast<const cObjectPool*>(pools_->ObjectForName(tag));
  return pool ? pool->Count() : 0;
}

}  // namespace llk
