// A fixed row of object slots, all empty at creation; slots retain.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cObjectTuple : public pObject {
 public:
  static constexpr uint32_t kKind = 0x28;

  static cObjectTuple* Create(uint32_t slotCount);

  cObjectTuple() = default;
  ~cObjectTuple() override;
  Status Init() override { return kNotSupported; }
  Status Init(uint32_t slotCount);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cObjectTuple"; }

  uint32_t SlotCount() const { return count_; }
  // kOutOfRange when index is not below SlotCount(). Retains the new object and
  // releases the old one; null empties the slot.
  Status Set(uint32_t index, pObject* object);
  // The object or null, also for an index out of range.
  pObject* Get(uint32_t index) const { return index < count_ ? slots_[index] : nullptr; }

 private:
  pObject** slots_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace llk
