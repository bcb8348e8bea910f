// A boxed raw 64-bit value, usually an address; the pointee is not owned.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cPointer : public pObject {
 public:
  static constexpr uint32_t kKind = 0x29;

  // Autoreleased.
  static cPointer* Create(uint64_t value);
  static cPointer* WithAddress(const void* address) {
    return Create(reinterpret_cast<uintptr_t>(address));
  }

  cPointer() = default;
  Status Init() override { return kOk; }
  Status Init(uint64_t value) {
    value_ = value;
    return kOk;
  }
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cPointer"; }

  uint64_t Value() const { return value_; }
  void* Address() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(value_)); }

 private:
  uint64_t value_ = 0;
};

}  // namespace llk
