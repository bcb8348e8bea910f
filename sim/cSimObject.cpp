/*
 * Keeps one shared table from handle addresses to owning references behind a reader-writer lock,
 * so lookups run side by side while adding, removing and clearing exclude them.
 */
#include "cSimObject.h"

#include "cSimEvent.h"

#include <mutex>
#include <vector>

namespace sim {

cSimHandles &cSimHandles::Instance() {
  static cSimHandles handles;
  return handles;
}

void cSimHandles::Add(const std::shared_ptr<cSimObject> &object) {
  std::unique_lock lock(mLock);
  mObjects[object.get()] = object;
}

void cSimHandles::Remove(const void *handle) {
  std::shared_ptr<cSimObject> keep; // released outside the lock: destructors may remove more handles
  {
    std::unique_lock lock(mLock);
    auto it = mObjects.find(handle);
    if (it == mObjects.end())
      return;
    keep = std::move(it->second);
    mObjects.erase(it);
  }
}

std::shared_ptr<cSimObject> cSimHandles::Find(const void *handle) const {
  if (!handle)
    return nullptr;
  std::shared_lock lock(mLock);
  auto it = mObjects.find(handle);
  // The reference is copied before the lock is released, so a removal right afterwards cannot
  // destroy the object under the caller.
  return it == mObjects.end() ? nullptr : it->second;
}

void cSimHandles::Clear() {
  std::unordered_map<const void *, std::shared_ptr<cSimObject>> all;
  {
    std::unique_lock lock(mLock);
    // Swapping empties the table at once; closing and destroying then run without the lock, so
    // destructors can call Remove.
    all.swap(mObjects);
  }
  // Wake whoever still waits on an event or union that is going away.
  for (auto &[handle, object] : all) {
    if (object->Kind() == eSimKind::Event)
      static_cast<cSimEvent *>(object.get())->Close();
    else if (object->Kind() == eSimKind::Union)
      static_cast<cSimUnion *>(object.get())->Close();
  }
}

size_t cSimHandles::Count() const {
  std::shared_lock lock(mLock);
  return mObjects.size();
}

} // namespace sim
