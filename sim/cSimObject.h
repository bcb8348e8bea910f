// Base of every object a GenTL handle can name, and the table that validates handles.
#pragma once
#include <memory>
#include <shared_mutex>
#include <unordered_map>

namespace sim {

enum class eSimKind { System, Interface, Device, RemotePort, Stream, Buffer, Event, Union };

class cSimObject {
public:
  explicit cSimObject(eSimKind kind) : mKind(kind) {}
  virtual ~cSimObject() = default;
  cSimObject(const cSimObject &) = delete;
  cSimObject &operator=(const cSimObject &) = delete;
  eSimKind Kind() const { return mKind; }
  void *Handle() { return this; }

private:
  const eSimKind mKind;
};

// Live handles. A handle is the object's address, valid exactly while the object
// is registered here; lookups hand out a reference that keeps the object alive
// for the rest of the call even if another thread closes it meanwhile.
class cSimHandles {
public:
  static cSimHandles &Instance();

  void Add(const std::shared_ptr<cSimObject> &object);
  void Remove(const void *handle);
  std::shared_ptr<cSimObject> Find(const void *handle) const;
  void Clear();
  size_t Count() const;

  template <typename T> std::shared_ptr<T> Find(const void *handle, eSimKind kind) const {
    auto object = Find(handle);
    if (!object || object->Kind() != kind)
      return nullptr;
    return std::static_pointer_cast<T>(object);
  }

private:
  mutable std::shared_mutex mLock;
  std::unordered_map<const void *, std::shared_ptr<cSimObject>> mObjects;
};

} // namespace sim
