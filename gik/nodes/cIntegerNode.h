// `Integer`: a signed 64-bit feature with a range and an optional increment,
// held as a literal or taken from its pValue node.
#pragma once
#include "gik/nodes/pValueNode.h"

namespace gik {

class cIntegerNode final : public pValueNode {
 public:
  static constexpr uint32_t kKind = 0x1000020e;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cIntegerNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status Finalize(cRuntime* runtime) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;
  Status GetIncrement(cRuntime* runtime, cValue** increment) override;

 private:
  cValueSlot minimum_;
  cValueSlot maximum_;
  cValueSlot increment_;
};

pNode* NewIntegerNode();

}  // namespace gik
