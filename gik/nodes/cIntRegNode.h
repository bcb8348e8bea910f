// `IntReg`: an integer of 1 to 8 bytes in device memory, in either byte
// order, signed (sign-extended from 8 × Length bits) or unsigned.
#pragma once
#include "gik/NodeFactory.h"
#include "gik/nodes/pRegisterNode.h"

namespace gik {

class cIntRegNode : public pRegisterNode {
 public:
  static constexpr uint32_t kKind = 0x1000010a;
  ~cIntRegNode() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cIntRegNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;

  bool IsSigned() const { return signed_; }

  // The whole register as raw bits (zero- or sign-extended to 64 bits),
  // served from the cache when the cache rules allow; a device read updates
  // the cache. No access check.
  Status ReadRaw(cRuntime* runtime, uint64_t* raw);
  // Writes the low Length bytes of `raw`, makes them the cache and does what
  // follows every write (invalidation with `value` and `caller`, broadcast,
  // write-around). No access or range check.
  Status WriteRaw(cRuntime* runtime, uint64_t raw, cValue* value, pNode* caller);

 protected:
  // Loads the register part (shared with the structure register).
  Status LoadRegister(cRuntime* runtime, pugi::xml_node element);
  void StoreCache(uint64_t raw);
  // Extends the low 8 × Length bits of a number as the register's sign says.
  uint64_t Extend(uint64_t raw) const;

  bool signed_ = false;
  uint64_t cacheRaw_ = 0;
  cValue* minimum_ = nullptr;  // retained, made on the first range request
  cValue* maximum_ = nullptr;

  friend Status ExpandStructReg(cRuntime* runtime, pugi::xml_node element);
};

}  // namespace gik
