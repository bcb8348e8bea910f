// `Integer`: a signed 64-bit feature with a range and an optional increment,
// held as a literal or taken from its pValue node.
#pragma once
#include "gik/cValue.h"
#include "gik/nodes/pNumberNode.h"
#include "llk/core/Ref.h"

namespace gik {

class cIntegerNode final : public pNumberNode {
 public:
  static constexpr uint32_t kKind = 0x1000020e;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cIntegerNode"; }

  cIntegerNode() : pNumberNode(false) {}

  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  // The limits of a floating pValue node round half away from zero, as its
  // value does (pNumberNode::GetValue).
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;

 private:
  // Converted limits handed out, when a limit needed converting.
  llk::Ref<cValue> low_;
  llk::Ref<cValue> high_;
  // A fractional value written, rounded to the integer that is stored.
  llk::Ref<cValue> rounded_;
};

pNode* NewIntegerNode();

}  // namespace gik
