// `Float`: a double feature with a range (and an increment that is only
// reported), held as a literal or taken from its pValue node.
#pragma once
#include "gik/nodes/pNumberNode.h"

namespace gik {

class cFloatNode final : public pNumberNode {
 public:
  static constexpr uint32_t kKind = 0x1000020f;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cFloatNode"; }

  cFloatNode() : pNumberNode(true) {}

  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
};

pNode* NewFloatNode();

}  // namespace gik
