// A set of objects, keyed by their own address; members are retained.
#pragma once
#include <cstdint>

#include "llk/containers/cObjectMap.h"

namespace llk {

class cObjectPile : public pObject {
 public:
  static constexpr uint32_t kKind = 0x1a;

  static cObjectPile* Create(uint32_t spareNodes);

  cObjectPile() = default;
  ~cObjectPile() override;
  Status Init() override;  // 16 spare nodes
  Status Init(uint32_t spareNodes);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cObjectPile"; }

  // kOk also when already present; kNoMemory for a null object.
  Status Add(pObject* object);
  bool Contains(const pObject* object) const;
  // kNotFound when absent. With release false the caller takes over the
  // pile's reference.
  Status Remove(pObject* object, bool release);
  uint32_t Count() const { return map_->Count(); }
  // Members in the order they were added.
  pObject* ObjectAt(uint32_t index) const { return map_->ObjectAt(index, nullptr); }
  void RemoveAll() { map_->RemoveAll(); }

 private:
  cObjectMap* map_ = nullptr;  // owned
};

}  // namespace llk
