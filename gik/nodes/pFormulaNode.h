// The common part of the computing nodes (swiss knives and converters):
// named variables that are literals or other nodes' values, bound into a
// variable table before every evaluation, the cached result and the kept
// range, and the conversion of a formula result to the node's kind.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gik/cValue.h"
#include "gik/cValueSlot.h"
#include "gik/formula/cVariables.h"
#include "gik/formula/pExpression.h"
#include "gik/pNode.h"
#include "llk/core/Ref.h"

namespace gik {

class pFormulaNode : public pNode {
 public:
  ~pFormulaNode() override;

  // Drops the cache and the kept range on a value change.
  void OnInvalidate(cRuntime* runtime, cNotification* notification) override;

  bool IsFloatKind() const { return floatKind_; }
  uint32_t VariableCount() const { return count_; }

 protected:
  explicit pFormulaNode(bool floatKind) : floatKind_(floatKind) {}

  static constexpr uint32_t kUnbound = 0xffffffffu;
  struct cVariable {
    uint32_t key = 0;       // formula key of the name
    // Its place in the table, once Finalize resolved it; until then (or when
    // Finalize failed first) the variable is unbound and has no value.
    uint32_t position = kUnbound;
    std::string name;
    cValueSlot slot;        // literal or node reference
    llk::Ref<cValue> asDouble;  // scratch for binding a converted value
    // "X.Entry.Y" over an Enumeration: the entry name Y, whose value the
    // variable stands for (null for an ordinary variable).
    const char* entry = nullptr;
  };

  // A name bound to the value of its own formula (an `Expression` child).
  struct cExpressionVariable {
    uint32_t key = 0;
    std::string name;
    llk::Ref<pExpression> tree;
    llk::Ref<cValue> value;  // empty while the formula yields no value
  };

  // Reads the Variable and pVariable children (literals, then references,
  // each in document order) and the Expression children, and makes the
  // table with `extra` more places.
  Status LoadVariables(cRuntime* runtime, pugi::xml_node element, uint32_t extra);
  Status LoadExpressions(pugi::xml_node element);
  // Evaluates the expressions in document order over what is bound so far
  // and binds each; one without value binds an empty value, so only a
  // formula that uses it yields no value.
  void BindExpressions() const;
  // Parses the formula of the named child element into `tree` (retained);
  // absent leaves it null. 2 when it does not parse.
  static Status LoadFormula(pugi::xml_node element, const char* name,
                            llk::Ref<pExpression>* tree);
  Status ResolveVariables(cRuntime* runtime);

  // Makes every variable read its current value when the formula first
  // uses it (the float kind reads numbers as doubles). A read that fails
  // makes the formula yield no value, and EvaluateInto then answers that
  // read's result.
  Status BindVariables(cRuntime* runtime);
  // Binds every variable to the lower or upper end of its node's range, as
  // a double so that range formulas cannot wrap; literals bind themselves.
  Status BindVariableLimits(cRuntime* runtime, bool maximum);
  // Binds one extra name (FROM, TO).
  Status Bind(uint32_t key, std::string_view name, cValue* value);

  // The result in the node's kind: the integer kind rounds a double half
  // away from zero (saturating), the float kind makes every number a double.
  // 7 for no value or no number.
  Status Adjust(bool computed, const cScalar& result, cValue* out) const;
  // Evaluates `tree` and adjusts the result into `out`; 7 without a tree
  // or value, or the result of the variable read that failed.
  Status EvaluateInto(pExpression* tree, cValue* out);
  // True when `a` is greater than `b` in the node's kind.
  bool Greater(const cValue* a, const cValue* b) const;

  // Answers combined over the variable nodes.
  bool AnyVariableNoCache();
  bool AllVariablesImplemented(cRuntime* runtime);
  bool AnyVariableHasInvalidators();
  uint64_t SmallestVariablePollingTime();

  bool CacheUsable(cRuntime* runtime);

  // A number as a double, in the variable's scratch value unless it is one
  // already; null when memory runs out.
  static cValue* AsDouble(cVariable& variable, cValue* value);
  // The resolver of the lazy variables.
  static cValue* ReadVariable(void* context, uint32_t index);
  cValue* ReadVariable(uint32_t index);

  bool floatKind_;
  uint32_t count_ = 0;
  cRuntime* reading_ = nullptr;  // the runtime of the evaluation in progress
  Status readFailure_ = kOk;     // the first failed variable read of it
  std::unique_ptr<cVariable[]> variables_;
  std::vector<cExpressionVariable> expressions_;
  llk::Ref<cVariables> table_;
  llk::Ref<cValue> cache_;   // valid while hasCache_
  bool hasCache_ = false;
  llk::Ref<cValue> minimum_;  // valid while hasRange_
  llk::Ref<cValue> maximum_;
  bool hasRange_ = false;
};

}  // namespace gik
