// A store of spare objects kept for reuse; the first one put is taken first.
#pragma once
#include <cstdint>

#include "llk/containers/cObjectList.h"

namespace llk {

class cObjectPool : public pObject {
 public:
  static constexpr uint32_t kKind = 0x1b;

  // maximum 0 keeps any number. The list starts with the smaller of
  // spareCells and maximum as cells, so a pool without maximum grows on demand.
  static cObjectPool* Create(uint32_t spareCells, uint32_t maximum);

  cObjectPool() = default;
  ~cObjectPool() override;
  Status Init() override;  // 16 spare cells, no maximum
  Status Init(uint32_t spareCells, uint32_t maximum);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cObjectPool"; }

  // Keeps the object (retained). kLimitReached when the maximum is reached:
  // the object is not kept and the caller keeps its reference.
  Status Put(pObject* object);
  // A kept object, autoreleased and removed from the pool, or null.
  pObject* Take();
  uint32_t Count() const { return objects_ ? objects_->Count() : 0; }
  uint32_t Maximum() const { return maximum_; }

 private:
  cObjectList* objects_ = nullptr;  // owned
  uint32_t maximum_ = 0;
};

}  // namespace llk
