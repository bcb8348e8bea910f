/*
 * Finds objects in two steps: outer_ maps a text to an inner map, and the inner map takes the
 * number to the object. Lookups go through Inner() and treat a missing text as no object or a
 * count of 0. Init() must succeed before other calls, since they use outer_ unchecked.
 */
#include "llk/containers/cObjectGrid.h"

namespace llk {

cObjectGrid* cObjectGrid::Create(uint32_t outerSpareNodes, uint32_t innerSpareNodes) {
  return CreateAutoreleased<cObjectGrid>(outerSpareNodes, innerSpareNodes);
}

Status cObjectGrid::Init() { return Init(16, 4); }

Status cObjectGrid::Init(uint32_t outerSpareNodes, uint32_t innerSpareNodes) {
  innerSpares_ = innerSpareNodes;
  outer_ = new (std::nothrow) cObjectMap();
  if (!outer_) return kNoMemory;
  return outer_->Init(outerSpareNodes, 0, true);
}

cObjectGrid::~cObjectGrid() { ReleaseIf(outer_); }

// The cast holds because SetObject() is the one place that fills outer_, and it stores nothing but
// cObjectMap there.
cObjectMap* cObjectGrid::Inner(const char* text) const {
  return static_cast<cObjectMap*>(outer_->ObjectForName(text));
}

Status cObjectGrid::SetObject(const char* text, uint64_t key, pObject* object) {
  if (!object) return kNoMemory;
  cObjectMap* inner = Inner(text);
  if (inner) return inner->SetObjectForKey(key, object);
  inner = new (std::nothrow) cObjectMap();
  if (!inner) return kNoMemory;
  Status status = inner->Init(innerSpares_, 0, true);
  // The object goes in before the new map is listed, so a failure at either step leaves no empty
  // inner map under the text.
  if (status == kOk) status = inner->SetObjectForKey(key, object);
  if (status == kOk) status = outer_->SetObjectForName(text, inner);
  inner->Release();  // the outer map holds it now, or it goes
  return status;
}

pObject* cObjectGrid::ObjectFor(const char* text, uint64_t key) const {
  const cObjectMap* inner = Inner(text);
  return inner ? inner->ObjectForKey(key) : nullptr;
}

bool cObjectGrid::RemoveObject(const char* text, uint64_t key, bool release) {
  cObjectMap* inner = Inner(text);
  if (!inner || !inner->RemoveKey(key, release)) return false;
  // Keeps HasText() true only for texts with objects. The release flag concerns the stored object;
  // the grid's own inner map is dropped with true either way. After this, inner may be gone and
  // must not be used.
  if (inner->Count() == 0) outer_->RemoveName(text, true);
  return true;
}

bool cObjectGrid::HasObject(const char* text, uint64_t key) const {
  const cObjectMap* inner = Inner(text);
  return inner && inner->HasKey(key);
}

uint32_t cObjectGrid::CountFor(const char* text) const {
  const cObjectMap* inner = Inner(text);
  return inner ? inner->Count() : 0;
}

pObject* cObjectGrid::ObjectAt(const char* text, uint32_t index, uint64_t* key) const {
  cObjectMap* inner = Inner(text);
  return inner ? inner->ObjectAt(index, key) : nullptr;
}

uint32_t cObjectGrid::TotalCount() const {
  // Adds up the inner counts on each call: texts holding 3 and 2 objects give 5.
  uint32_t total = 0;
  for (uint32_t i = 0; i < outer_->Count(); ++i) {
    total += static_cast<cObjectMap*>(outer_->ObjectAt(i, nullptr))->Count();
  }
  return total;
}

void cObjectGrid::RemoveAll() {
  for (uint32_t i = 0; i < outer_->Count(); ++i) {
    static_cast<cObjectMap*>(outer_->ObjectAt(i, nullptr))->RemoveAll();
  }
  outer_->RemoveAll();
}

}  // namespace llk
