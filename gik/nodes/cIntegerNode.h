// `Integer`: a signed 64-bit feature with a range and an optional increment,
// held as a literal or taken from its pValue node.
#pragma once
#include "gik/nodes/pNumberNode.h"

namespace gik {

class cIntegerNode final : public pNumberNode {
 public:
  static constexpr uint32_t kKind = 0x1000020e;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cIntegerNode"; }

  cIntegerNode() : pNumberNode(false) {}

  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
};

pNode* NewIntegerNode();

}  // namespace gik
