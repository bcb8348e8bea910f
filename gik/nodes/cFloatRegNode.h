// `FloatReg`: an IEEE 754 single (4 bytes) or double (8 bytes) in device
// memory, in either byte order. Values travel as doubles.
#pragma once
#include "gik/NodeFactory.h"
#include "gik/nodes/pRegisterNode.h"

namespace gik {

class cFloatRegNode final : public pRegisterNode {
 public:
  static constexpr uint32_t kKind = 0x1000010d;
  ~cFloatRegNode() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cFloatRegNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;

 private:
  cValue* minimum_ = nullptr;  // retained, made on the first request
  cValue* maximum_ = nullptr;
};

}  // namespace gik
