/*
 * A set built on a numeric cObjectMap with each object's address as its key, which stays unique
 * because the map retains members and so keeps their memory from being reused.
 */
#include "llk/containers/cObjectPile.h"

namespace llk {
namespace {

uint64_t AddressKey(const pObject* object) { return reinterpret_cast<uintptr_t>(object); }

}  // namespace

cObjectPile* cObjectPile::Create(uint32_t spareNodes) {
  return CreateAutoreleased<cObjectPile>(spareNodes);
}

Status cObjectPile::Init() { return Init(16); }

Status cObjectPile::Init(uint32_t spareNodes) {
  map_ = new (std::nothrow) cObjectMap();
  if (!map_) return kNoMemory;
  return map_->Init(spareNodes, 0, true);
}

cObjectPile::~cObjectPile() { ReleaseIf(map_); }

Status cObjectPile::Add(pObject* object) {
  if (!object) return kNoMemory;
  // Returning early spares a present member the retain and release of being replaced by itself.
  if (map_->HasKey(AddressKey(object))) return kOk;
  return map_->SetObjectForKey(AddressKey(object), object);
}

bool cObjectPile::Contains(const pObject* object) const {
  return object && map_->HasKey(AddressKey(object));
}

Status cObjectPile::Remove(pObject* object, bool release) {
  return object && map_->RemoveKey(AddressKey(object), release) ? kOk : kNotFound;
}

}  // namespace llk
