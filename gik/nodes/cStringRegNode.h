// `StringReg`: a NUL-terminated text in a fixed number of device bytes.
#pragma once
#include "gik/NodeFactory.h"
#include "gik/nodes/pRegisterNode.h"

namespace gik {

class cStringRegNode final : public pRegisterNode {
 public:
  static constexpr uint32_t kKind = 0x1000010c;
  // A text register may take its length from a node (`pLength`).
  cStringRegNode() { acceptsLengthNode_ = true; }
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cStringRegNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  // 105 for a value without text, 106 when not writable, 9 when the text and
  // its terminator do not fit the register. Writes the text and one zero.
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  // The bytes up to the first zero (all of them when there is none).
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  // 105: a text has no range.
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;
};

}  // namespace gik
