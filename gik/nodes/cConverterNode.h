// `Converter` / `IntConverter`: stands in front of its pValue node and
// converts both ways. FormulaFrom turns the pValue node's value (TO) into
// the converter's value; FormulaTo turns a value written to the converter
// (FROM) into the value written to the pValue node.
#pragma once
#include "gik/nodes/pFormulaNode.h"

namespace gik {

class pExpression;

class cConverterNode final : public pFormulaNode {
 public:
  static constexpr uint32_t kKind = 0x10000214;

  explicit cConverterNode(bool floatKind) : pFormulaNode(floatKind) {}
  ~cConverterNode() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cConverterNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status Finalize(cRuntime* runtime) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;

  bool IsImplemented(cRuntime* runtime) override;
  bool CanRead(cRuntime* runtime) override;
  bool CanWrite(cRuntime* runtime) override;
  bool IsNoCache() override;
  bool IsWriteAround() override;
  bool HasInvalidators() override;
  uint64_t GetPollingTime() override;
  uint32_t GetAccessMode() override;
  void SetExposed(bool exposed) override;
  pNode* GetImplementation() override;
  Status CollectAffected(cRuntime* runtime, NodeList* list) override;
  Status CollectSelected(cRuntime* runtime, NodeList* list) override;

  pNode* ValueNode() const { return value_.Node(); }

 private:
  // Converts a written value to the converter's kind into `out`; false when
  // the value holds no number.
  bool ToOwnKind(const cValue* value, cValue* out) const;
  Status EnsureScratch();

  llk::Ref<pExpression> from_;  // FormulaFrom
  llk::Ref<pExpression> to_;    // FormulaTo
  cValueSlot value_;            // pValue
  uint32_t fromKey_ = 0;
  uint32_t toKey_ = 0;
  llk::Ref<cValue> written_;    // FROM of the write in progress
  llk::Ref<cValue> result_;     // FormulaTo's result of the write in progress
  llk::Ref<cValue> bound_;      // TO bound as a double
};

// Factory for the element table; `integer` for IntConverter.
pNode* NewConverterNode(bool integer);

}  // namespace gik
