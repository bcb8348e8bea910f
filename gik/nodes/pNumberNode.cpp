/*
 * Loads and answers for numeric nodes of an integer and a floating kind, whose value, limits and
 * increment are each a literal or a reference to another node. Load fills the slots and Finalize
 * resolves the references, after which the getters may be used. A getter prefers the node's own
 * slot and, for the range, falls back on the node that supplies the value.
 */
#include "gik/nodes/pNumberNode.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "gik/cQueryGuard.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"

namespace gik {

namespace {

cValue* LockedLimit(bool floatKind, bool maximum) {
  cValue* v = new (std::nothrow) cValue();
  if (!v) return nullptr;
  if (floatKind) {
    // The lower end is -DBL_MAX because DBL_MIN is the smallest positive normal double, not the
    // most negative one.
    v->SetDouble(maximum ? DBL_MAX : -DBL_MAX);
  } else {
    v->SetInt64(maximum ? std::numeric_limits<int64_t>::max()
                        : std::numeric_limits<int64_t>::min());
  }
  v->SetLocked(true);
  return v;
}

}  // namespace

cValue* pNumberNode::FullRange(bool maximum) const {
  // Built once on first use and shared by all number nodes; the first index is the kind and the
  // second the end, so [1][0] holds -DBL_MAX.
  static cValue* const kLimits[2][2] = {{LockedLimit(false, false), LockedLimit(false, true)},
                                        {LockedLimit(true, false), LockedLimit(true, true)}};
  return kLimits[floatKind_][maximum];
}

Status pNumberNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  static const char* const kNames[] = {"Value", "pValue", "Min", "pMin",
                                      "Max",   "pMax",   "Inc", "pInc"};
  pugi::xml_node found[8];
  // The indexes into found below follow the order of kNames, literal before reference in each
  // pair, so the two must change together.
  FindChildren(element, kNames, found);
  const auto parse = floatKind_ ? DoubleConstant : IntConstant;
  status = LoadSlot(runtime, found[0], found[1], value_, parse);
  // An element with neither Value nor pValue holds a literal zero of its kind.
  if (status == kOk && value_.IsEmpty()) {
    status = SetDefault(value_, floatKind_ ? NewDouble(0.0) : NewInt(0));
  }
  if (status == kOk) status = LoadIndexed(runtime, element, parse);
  if (status == kOk) status = LoadCopies(runtime, element);
  if (status == kOk) status = LoadSlot(runtime, found[2], found[3], minimum_, parse);
  if (status == kOk) status = LoadSlot(runtime, found[4], found[5], maximum_, parse);
  if (status == kOk) status = LoadSlot(runtime, found[6], found[7], increment_, parse);
  if (status != kOk) return status;
  // Limits are filled in only when a literal is held. Otherwise they stay empty, which lets
  // GetRange take them from the value's node.
  if (HoldsLiteral()) {
    if (minimum_.IsEmpty()) minimum_.SetConstant(FullRange(false));
    if (maximum_.IsEmpty()) maximum_.SetConstant(FullRange(true));
  }
  return kOk;
}

Status pNumberNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status == kOk) status = value_.Resolve(runtime, this, true);
  if (status == kOk) status = FinalizeIndexedAndCopies(runtime);
  if (status == kOk) status = minimum_.Resolve(runtime, this, true);
  if (status == kOk) status = maximum_.Resolve(runtime, this, true);
  if (status == kOk) status = increment_.Resolve(runtime, this, true);
  return status;
}

Status pNumberNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  if (!CanReadOwn(runtime)) {
    *value = nullptr;
    return kAccessDenied;
  }
  Status status = ReadValue(runtime, value);
  if (floatKind_ || status != kOk || !*value) return status;
  // Most values are integers already; a literal hands back what was
  // written to it.
  const cValue::Kind kind = (*value)->GetKind();
  // A double or unsigned value from a node is converted into integer_, so the node's own value
  // object is not altered.
  if ((kind != cValue::kDouble && kind != cValue::kUnsigned) || !ValueNode()) return kOk;
  return ToInteger(value, integer_) ? kOk : kNoMemory;
}

bool pNumberNode::ToInteger(cValue** value, llk::Ref<cValue>& scratch) {
  cValue* v = *value;
  if (!v || !v->HasNumber()) return true;
  if (v->GetKind() == cValue::kDouble) {
    return HandOut(cValue::RoundToInt64(v->AsDouble()), scratch, value);
  }
  // An unsigned value too large for the signed kind keeps its bits, so 0xFFFFFFFFFFFFFFFF is
  // handed out as -1; a smaller one passes unchanged.
  return !BeyondSigned(v) || HandOut(int64_t(v->AsUInt64()), scratch, value);
}

Status pNumberNode::GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum, pNode*) {
  *minimum = nullptr;
  *maximum = nullptr;
  pNode* node = ValueNode();
  // With both limits of its own the node never asks the value's node, so a failing range there
  // does not matter.
  if (!node || (!minimum_.IsEmpty() && !maximum_.IsEmpty())) {
    // Only the literal entry of an indexed table that also has node entries
    // can be without limits here: it takes the full range.
    *minimum = FullRange(false);
    *maximum = FullRange(true);
    Status status = minimum_.IsEmpty() ? kOk : minimum_.Get(runtime, this, minimum);
    if (status == kOk && !maximum_.IsEmpty()) status = maximum_.Get(runtime, this, maximum);
    return status;
  }
  // Received in locals, so that a failed query leaves the caller's two pointers null.
  cValue* nodeMinimum = nullptr;
  cValue* nodeMaximum = nullptr;
  cQueryGuard guard;
  if (guard.TooDeep()) return kNoValue;
  Status status = node->GetRange(runtime, &nodeMinimum, &nodeMaximum, this);
  if (status != kOk) return status;
  *minimum = nodeMinimum;
  *maximum = nodeMaximum;
  // An own limit replaces the matching end and the other stays: a node range of 0 to 100 with Max
  // 50 gives 0 to 50.
  if (!minimum_.IsEmpty()) status = minimum_.Get(runtime, this, minimum);
  if (status == kOk && !maximum_.IsEmpty()) status = maximum_.Get(runtime, this, maximum);
  return status;
}

Status pNumberNode::GetIncrement(cRuntime* runtime, cValue** increment) {
  *increment = nullptr;
  // Having no increment is a success with a null result, so callers must test the pointer as well
  // as the status.
  if (increment_.IsEmpty()) return kOk;
  return increment_.Get(runtime, this, increment);
}

}  // namespace gik
