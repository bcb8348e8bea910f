// `SwissKnife` / `IntSwissKnife`: a read-only value computed by one formula
// from named variables (literals or other nodes' values). The float kind
// yields doubles, the integer kind signed integers.
#pragma once
#include "gik/nodes/pFormulaNode.h"

namespace gik {

class pExpression;

class cSwissKnifeNode final : public pFormulaNode {
 public:
  static constexpr uint32_t kKind = 0x10000215;

  explicit cSwissKnifeNode(bool floatKind) : pFormulaNode(floatKind) {}
  ~cSwissKnifeNode() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cSwissKnifeNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status Finalize(cRuntime* runtime) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;

  bool IsImplemented(cRuntime* runtime) override;
  bool CanWrite(cRuntime* runtime) override;
  bool IsNoCache() override;
  bool IsWriteAround() override;
  bool HasInvalidators() override;
  uint64_t GetPollingTime() override;
  uint32_t GetAccessMode() override;
  Status CollectAffected(cRuntime* runtime, NodeList* list) override;
  Status CollectSelected(cRuntime* runtime, NodeList* list) override;

  pExpression* Formula() const { return formula_; }

 private:
  llk::Ref<pExpression> formula_;
};

// Factory for the element table; `integer` for IntSwissKnife.
pNode* NewSwissKnifeNode(bool integer);

}  // namespace gik
