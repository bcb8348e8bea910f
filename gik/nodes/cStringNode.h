// `String`: a text feature, held as a literal or taken from its pValue node
// (usually a string register, which checks the length).
#pragma once
#include "gik/nodes/pValueNode.h"

namespace gik {

class cStringNode final : public pValueNode {
 public:
  static constexpr uint32_t kKind = 0x10000213;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cStringNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status Finalize(cRuntime* runtime) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
};

pNode* NewStringNode();

}  // namespace gik
