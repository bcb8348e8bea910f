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
  // An integer whatever its pValue node holds: a floating value rounds half
  // away from zero (1.3 * 2 reads 3), and so do the limits; an unsigned
  // 64-bit value keeps its bit pattern (0x8000000000000001 is not clamped).
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;

 private:
  // Converted values handed out, when a value needed converting.
  llk::Ref<cValue> integer_;
  llk::Ref<cValue> low_;
  llk::Ref<cValue> high_;
};

pNode* NewIntegerNode();

}  // namespace gik
