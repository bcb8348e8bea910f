/*
 * Computes a read-only number from a formula over named variables and reuses the cached result
 * while caching is allowed and no value change has been reported. Load parses the variables and
 * the formula, Finalize resolves the referenced nodes, and GetValue then arms the variables and
 * evaluates. GetRange runs the same formula over the limits of the variables, through the same
 * table, and keeps its result separately from the cached value.
 */
#include "gik/nodes/cSwissKnifeNode.h"

#include <new>

#include "gik/cRuntime.h"
#include "gik/formula/pExpression.h"

namespace gik {

pNode* NewSwissKnifeNode(bool integer) {
  return new (std::nothrow) cSwissKnifeNode(!integer);
}

cSwissKnifeNode::~cSwissKnifeNode() = default;

Status cSwissKnifeNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  status = LoadVariables(runtime, element, 0);
  if (status != kOk) return status;
  // A missing Formula element is no load error: formula_ stays null, and evaluation then answers
  // kNoValue.
  return LoadFormula(element, "Formula", &formula_);
}

Status cSwissKnifeNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status != kOk) return status;
  return ResolveVariables(runtime);
}

Status cSwissKnifeNode::SetValue(cRuntime*, cValue*, pNode*) { return kAccessDenied; }

Status cSwissKnifeNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  *value = nullptr;
  if (!CanRead(runtime)) return kAccessDenied;
  if (CacheUsable(runtime)) {
    *value = cache_;
    return kOk;
  }
  // Cleared before the work starts, so a failed evaluation cannot leave cache_, which is
  // overwritten in place, marked as valid.
  hasCache_ = false;
  if (!cache_) {
    cache_ = llk::Ref<cValue>::Adopt(new (std::nothrow) cValue());
    if (!cache_) return kNoMemory;
  }
  if (count_ > 0) {
    Status status = BindVariables(runtime);
    if (status != kOk) return status;
  }
  Status status = EvaluateInto(formula_, cache_);
  if (status != kOk) return status;
  hasCache_ = true;
  *value = cache_;
  return kOk;
}

Status cSwissKnifeNode::GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                                 pNode*) {
  *minimum = nullptr;
  *maximum = nullptr;
  if (!hasRange_) {
    if (!minimum_) minimum_ = llk::Ref<cValue>::Adopt(new (std::nothrow) cValue());
    if (!maximum_) maximum_ = llk::Ref<cValue>::Adopt(new (std::nothrow) cValue());
    if (!minimum_ || !maximum_) return kNoMemory;
    // The lower ends must be evaluated before the upper ends are bound, because both bindings use
    // the same table and scratch values.
    if (count_ > 0 && BindVariableLimits(runtime, false) != kOk) return kNoValue;
    if (EvaluateInto(formula_, minimum_) != kOk) return kNoValue;
    if (count_ > 0 && BindVariableLimits(runtime, true) != kOk) return kNoValue;
    if (EvaluateInto(formula_, maximum_) != kOk) return kNoValue;
    // A falling formula yields its ends in reverse: 10 - X with X from 0 to 4 gives 10, then 6,
    // and the swap makes that 6 to 10.
    if (Greater(minimum_, maximum_)) std::swap(minimum_, maximum_);
    hasRange_ = true;
  }
  *minimum = minimum_;
  *maximum = maximum_;
  return kOk;
}

bool cSwissKnifeNode::IsImplemented(cRuntime* runtime) {
  return CommonIsImplemented(runtime) && AllVariablesImplemented(runtime);
}

bool cSwissKnifeNode::CanWrite(cRuntime*) { return false; }

// The node's own Cachable flag is not used: a computed value is stale
// exactly when one of its inputs may change behind the engine's back.
bool cSwissKnifeNode::IsNoCache() { return AnyVariableNoCache(); }

bool cSwissKnifeNode::IsWriteAround() { return false; }

bool cSwissKnifeNode::HasInvalidators() {
  return pNode::HasInvalidators() || AnyVariableHasInvalidators();
}

uint64_t cSwissKnifeNode::GetPollingTime() {
  // Zero stands for no polling time, so only then do the inputs decide: inputs with 500 and 200
  // give 200.
  uint64_t own = pNode::GetPollingTime();
  return own != 0 ? own : SmallestVariablePollingTime();
}

uint32_t cSwissKnifeNode::GetAccessMode() { return pNode::GetAccessMode() & kAccessRead; }

// A change of a swiss knife's value is reported through its inputs; walks
// that reach it stop here.
Status cSwissKnifeNode::CollectAffected(cRuntime*, NodeList* list) {
  return list ? kOk : kMissingOperand;
}

Status cSwissKnifeNode::CollectSelected(cRuntime*, NodeList* list) {
  return list ? kOk : kMissingOperand;
}

}  // namespace gik
