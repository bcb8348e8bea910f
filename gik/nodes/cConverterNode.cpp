/*
 * Puts a pair of formulas in front of a pValue node. A read fetches that node's value, binds it as
 * TO and evaluates from_ into a scratch value that is then swapped into the cache. A write
 * converts the input to the node's own kind, checks it against the range, binds it as FROM,
 * evaluates to_ and passes the result on. All three paths share the same scratch members and
 * variable table, so each binds its variables afresh before evaluating. Finalize must have
 * resolved the pValue reference before the queries can forward to it.
 */
#include "gik/nodes/cConverterNode.h"

#include <cmath>
#include <limits>
#include <new>

#include "gik/cQueryGuard.h"
#include "gik/cRuntime.h"
#include "gik/formula/cVariables.h"
#include "gik/formula/pExpression.h"

namespace gik {

namespace {

// An absolute distance, not a relative one. With a limit of 0.3, a written 0.1 + 0.2 lies about
// 5.6e-17 above it and is pulled back to 0.3. From 1.0 upwards neighbouring doubles lie farther
// apart than this, so there the limits are exact.
constexpr double kLimitTolerance = 1.11e-16;

// The reference is empty when memory runs out; callers must test it.
llk::Ref<cValue> NewValue() { return llk::Ref<cValue>::Adopt(new (std::nothrow) cValue()); }

}  // namespace

// The flag is inverted: the constructor wants to know whether the node is of the float kind.
pNode* NewConverterNode(bool integer) {
  return new (std::nothrow) cConverterNode(!integer);
}

// Defined here because the header only forward-declares pExpression, whose complete type is needed
// to release the two formulas.
cConverterNode::~cConverterNode() = default;

Status cConverterNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  fromKey_ = FormulaKey("FROM");
  toKey_ = FormulaKey("TO");
  status = LoadVariables(runtime, element, 2);
  if (status != kOk) return status;
  status = LoadFormula(element, "FormulaFrom", &from_);
  if (status != kOk) return status;
  status = LoadFormula(element, "FormulaTo", &to_);
  if (status != kOk) return status;
  // The reference is only noted here and resolved in Finalize. An element without pValue still
  // loads, and the queries below then answer from the node's own settings.
  pugi::xml_node reference = element.child("pValue");
  if (reference) return value_.SetPending(runtime, Trim(reference.text().get()));
  return kOk;
}

Status cConverterNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status == kOk) status = value_.Resolve(runtime, this, true);
  if (status == kOk) status = ResolveVariables(runtime);
  return status;
}

// Creates only what is still missing, so a call after a partial failure fills the gaps. The swaps
// in GetValue and SetValue rely on all four being present.
Status cConverterNode::EnsureScratch() {
  if (!cache_) cache_ = NewValue();
  if (!written_) written_ = NewValue();
  if (!result_) result_ = NewValue();
  if (!bound_) bound_ = NewValue();
  return cache_ && written_ && result_ && bound_ ? kOk : kNoMemory;
}

// A float converter turns every number into a double. An integer converter rounds only doubles;
// other numbers are assigned as they are.
bool cConverterNode::ToOwnKind(const cValue* value, cValue* out) const {
  if (!value || !value->HasNumber()) return false;
  if (floatKind_) return out->SetDouble(value->AsDouble());
  if (value->IsDouble()) return out->SetInt64(cValue::RoundToInt64(value->AsDouble()));
  return out->Assign(value);
}

Status cConverterNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  *value = nullptr;
  // Checked before the cache, so a cached value is not handed out once reading is denied.
  if (!CanRead(runtime)) return kAccessDenied;
  if (CacheUsable(runtime)) {
    *value = cache_;
    return kOk;
  }
  Status status = EnsureScratch();
  if (status != kOk) return status;
  cValue* raw = nullptr;
  status = value_.Get(runtime, this, &raw);
  if (status != kOk) return status;
  if (!raw) return kMissingOperand;
  status = BindVariables(runtime);
  if (status != kOk) return status;
  cValue* to = raw;
  // The double goes into bound_ because raw belongs to the pValue side and must not be changed. An
  // integer 5 reaches a float converter's formula as 5.0.
  if (floatKind_ && raw->HasNumber() && !raw->IsDouble()) {
    bound_->SetDouble(raw->AsDouble());
    to = bound_;
  }
  status = Bind(toKey_, "TO", to);
  if (status != kOk) return status;
  // Evaluate into a scratch value so that a failure leaves the cache as it
  // was.
  status = EvaluateInto(from_, result_);
  if (status != kOk) return status;
  // The old cache object becomes the next scratch value, so a pointer handed out earlier must not
  // be kept across a later read.
  std::swap(cache_, result_);
  hasCache_ = true;
  *value = cache_;
  return kOk;
}

Status cConverterNode::GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                                pNode*) {
  *minimum = nullptr;
  *maximum = nullptr;
  // Early returns leave hasRange_ unset, so a failed attempt is repeated at the next call.
  if (!hasRange_) {
    Status status = EnsureScratch();
    if (status != kOk) return status;
    if (!minimum_) minimum_ = NewValue();
    if (!maximum_) maximum_ = NewValue();
    if (!minimum_ || !maximum_) return kNoMemory;
    double low, high;
    if (pNode* node = value_.Node()) {
      cValue* lowValue = nullptr;
      cValue* highValue = nullptr;
      cQueryGuard guard;
      if (guard.TooDeep()) return kNoValue;
      status = node->GetRange(runtime, &lowValue, &highValue, this);
      if (status != kOk) return status;
      if (!lowValue || !highValue) return kNoValue;
      low = lowValue->AsDouble();
      high = highValue->AsDouble();
    } else if (floatKind_) {
      low = -std::numeric_limits<double>::max();
      high = std::numeric_limits<double>::max();
    } else {
      low = double(std::numeric_limits<int64_t>::min());
      high = double(std::numeric_limits<int64_t>::max());
    }
    if (!from_) return kNoValue;
    if (BindVariables(runtime) != kOk) return kNoValue;
    // TO is bound as a double so that the limits of a 64-bit range cannot
    // wrap inside the formula; Adjust converts back with saturation.
    bound_->SetDouble(low);
    if (Bind(toKey_, "TO", bound_) != kOk) return kNoValue;
    Status lowStatus = EvaluateInto(from_, minimum_);
    // TO is not bound again: the second evaluation relies on the binding seeing the new content of
    // bound_.
    bound_->SetDouble(high);
    Status highStatus = EvaluateInto(from_, maximum_);
    if (lowStatus == kOk && highStatus == kOk) {
      // A falling formula reverses the ends: 100 - TO over 0 to 255 gives 100 and -155, stored as
      // -155 to 100. Only the two ends are evaluated, so a turning point between them is not seen.
      if (Greater(minimum_, maximum_)) std::swap(minimum_, maximum_);
    } else {
      // A formula without value at an end of the pValue range (20 * LG(TO)
      // at TO = 0, 10 ** TO far out) leaves the converter's range open; the
      // pValue node still checks what is finally written to it.
      if (floatKind_) {
        minimum_->SetDouble(-std::numeric_limits<double>::max());
        maximum_->SetDouble(std::numeric_limits<double>::max());
      } else {
        minimum_->SetInt64(std::numeric_limits<int64_t>::min());
        maximum_->SetInt64(std::numeric_limits<int64_t>::max());
      }
    }
    hasRange_ = true;
  }
  *minimum = minimum_;
  *maximum = maximum_;
  return kOk;
}

Status cConverterNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!CanWrite(runtime)) return kAccessDenied;
  if (!value) return kMissingOperand;
  Status status = EnsureScratch();
  if (status != kOk) return status;
  // A text or an empty value has nothing to convert.
  if (!ToOwnKind(value, written_)) return kValueRefused;

  // Only a direct write is checked against the range; a write arriving from another node skips
  // this. GetRange reuses bound_ and result bindings but leaves written_ alone.
  if (!caller) {
    cValue* low = nullptr;
    cValue* high = nullptr;
    status = GetRange(runtime, &low, &high, nullptr);
    if (status != kOk) return status;
    if (floatKind_) {
      double x = written_->AsDouble();
      // Written as a negated test so that NaN enters the branch, fails both tolerance checks and
      // is refused.
      if (!(x >= low->AsDouble() && x <= high->AsDouble())) {
        if (std::fabs(x - low->AsDouble()) < kLimitTolerance) {
          written_->SetDouble(low->AsDouble());
        } else if (std::fabs(x - high->AsDouble()) < kLimitTolerance) {
          written_->SetDouble(high->AsDouble());
        } else {
          return kValueRefused;
        }
      }
    } else {
      int64_t v = written_->AsInt64();
      if (v < low->AsInt64() || v > high->AsInt64()) return kValueRefused;
    }
  }

  status = BindVariables(runtime);
  if (status != kOk) return status;
  status = Bind(fromKey_, "FROM", written_);
  if (status != kOk) return status;
  status = EvaluateInto(to_, result_);
  if (status != kOk) return status;
  // The cache is touched only after the pValue side has accepted the value. With FormulaTo as FROM
  // / 2, writing 10 sends 5 on and caches 10.
  status = value_.Set(runtime, this, result_);
  if (status != kOk) return status;

  // The written value is the converter's value now.
  std::swap(cache_, written_);
  hasCache_ = true;
  status = runtime->InvalidateDependents(kNotifyValueChanged, cache_, caller, this);
  // Dropped only after the dependents were notified with the cached value; the next read then goes
  // back to the pValue node.
  if (IsWriteAround()) hasCache_ = false;
  return status;
}

// Both this node's own conditions and the pValue node must agree, as in CanRead and CanWrite
// below. Without a pValue node the own conditions decide, and a query chain that is too deep
// counts as a no.
bool cConverterNode::IsImplemented(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  if (!CommonIsImplemented(runtime)) return false;
  pNode* node = value_.Node();
  return !node || node->IsImplemented(runtime);
}

bool cConverterNode::CanRead(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  if (!CommonCanRead(runtime)) return false;
  pNode* node = value_.Node();
  return !node || node->CanRead(runtime);
}

bool cConverterNode::CanWrite(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  if (!CommonCanWrite(runtime)) return false;
  pNode* node = value_.Node();
  return !node || node->CanWrite(runtime);
}

// Too deep a chain answers true, which errs towards reading again instead of trusting a cache.
bool cConverterNode::IsNoCache() {
  cQueryGuard guard;
  if (guard.TooDeep()) return true;
  pNode* node = value_.Node();
  if (!node) return pNode::IsNoCache();
  return node->IsNoCache() || AnyVariableNoCache();
}

bool cConverterNode::IsWriteAround() {
  cQueryGuard guard;
  if (guard.TooDeep()) return true;
  pNode* node = value_.Node();
  return node ? node->IsWriteAround() : pNode::IsWriteAround();
}

bool cConverterNode::HasInvalidators() {
  if (pNode::HasInvalidators()) return true;
  cQueryGuard guard;
  if (guard.TooDeep()) return true;
  pNode* node = value_.Node();
  return node && node->HasInvalidators();
}

// The first nonzero time wins: the node's own, then the pValue node's, then the smallest among the
// variables. With 0 here and 500 at the pValue node the answer is 500, even if a variable has 100.
uint64_t cConverterNode::GetPollingTime() {
  uint64_t own = pNode::GetPollingTime();
  if (own != 0) return own;
  cQueryGuard guard;
  if (guard.TooDeep()) return 0;
  if (pNode* node = value_.Node()) {
    uint64_t t = node->GetPollingTime();
    if (t != 0) return t;
  }
  return SmallestVariablePollingTime();
}

// The modes are combined bit by bit, so 3 here and 1 at the pValue node give 1.
uint32_t cConverterNode::GetAccessMode() {
  cQueryGuard guard;
  if (guard.TooDeep()) return 0;
  uint32_t own = pNode::GetAccessMode();
  pNode* node = value_.Node();
  return node ? own & node->GetAccessMode() : own;
}

void cConverterNode::SetExposed(bool exposed) {
  cQueryGuard guard;
  if (guard.TooDeep()) return;
  pNode::SetExposed(exposed);
  if (pNode* node = value_.Node()) node->SetExposed(exposed);
}

// Follows pValue links to the last node of the chain; a converter without one is its own
// implementation.
pNode* cConverterNode::GetImplementation() {
  cQueryGuard guard;
  if (guard.TooDeep()) return this;
  pNode* node = value_.Node();
  return node ? node->GetImplementation() : this;
}

Status cConverterNode::CollectAffected(cRuntime* runtime, NodeList* list) {
  return CollectThrough(runtime, list, value_.Node(), false);
}

Status cConverterNode::CollectSelected(cRuntime* runtime, NodeList* list) {
  return CollectThrough(runtime, list, value_.Node(), true);
}

}  // namespace gik
