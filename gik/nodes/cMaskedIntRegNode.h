// `MaskedIntReg`: a bit field (one bit, or LSB … MSB) of an integer register.
// The register itself is read as unsigned; `Sign` applies to the field. A
// write reads the whole register, merges the field and writes it back.
#pragma once
#include "gik/NodeFactory.h"
#include "gik/nodes/cBitField.h"
#include "gik/nodes/cIntRegNode.h"

namespace gik {

class cMaskedIntRegNode final : public cIntRegNode {
 public:
  static constexpr uint32_t kKind = 0x1000010b;
  ~cMaskedIntRegNode() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cMaskedIntRegNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  // The field's range (0 … 1 for a single bit).
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;
  uint32_t GetAccessMode() override;
  uint64_t GetLength(cRuntime* runtime) override;

  const cBitField& Field() const { return field_; }

 private:
  cBitField field_;
  cValue* scratch_ = nullptr;       // retained; every read result
  cValue* fieldMinimum_ = nullptr;  // retained, made on the first request
  cValue* fieldMaximum_ = nullptr;
};

// Checks a value against a bit field's range and gives its bits: 15 when it
// lies outside (a negative number for an unsigned field included).
Status FieldBitsOf(const cBitField& field, const cValue* value, uint64_t* bits);

}  // namespace gik
