// Pools of spare objects by tag text; the pool of a tag is made on first use.
// Used to recycle often-made objects under their class names.
#pragma once
#include <cstdint>

#include "llk/containers/cObjectMap.h"

namespace llk {

class cTaggedPool : public pObject {
 public:
  static constexpr uint32_t kKind = 0x33;

  static cTaggedPool* Create();

  cTaggedPool() = default;
  ~cTaggedPool() override;
  Status Init() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cTaggedPool"; }

  // Keeps the object (retained) in the tag's pool; kNoMemory when the pool
  // cannot be made or for a null object.
  Status Put(const char* tag, pObject* object);
  // An object of the tag's pool (autoreleased, first put first taken) or null.
  pObject* Take(const char* tag);
  uint32_t CountFor(const char* tag) const;

 private:
  cObjectMap* pools_ = nullptr;  // owned; tag -> cObjectPool
};

}  // namespace llk
