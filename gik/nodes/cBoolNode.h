// `Boolean`: true when its value equals the on value; writing true writes the
// on value, false the off value.
#pragma once
#include "gik/nodes/pValueNode.h"

namespace gik {

class cBoolNode final : public pValueNode {
 public:
  static constexpr uint32_t kKind = 0x10000210;
  cBoolNode();
  ~cBoolNode() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cBoolNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status Finalize(cRuntime* runtime) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;

 private:
  cValueSlot on_;
  cValueSlot off_;
  cValue* result_ = nullptr;  // the Boolean handed out by GetValue (owned)
};

pNode* NewBoolNode();

}  // namespace gik
