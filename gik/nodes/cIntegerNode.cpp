#include "gik/nodes/cIntegerNode.h"

#include <limits>
#include <new>

#include "gik/cQueryGuard.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"

namespace gik {

namespace {

// Default limits shared by every literal Integer; locked, never written.
cValue* SharedLimit(bool maximum) {
  static cValue* const kMin = [] {
    cValue* v = new (std::nothrow) cValue();
    if (v) {
      v->SetInt64(std::numeric_limits<int64_t>::min());
      v->SetLocked(true);
    }
    return v;
  }();
  static cValue* const kMax = [] {
    cValue* v = new (std::nothrow) cValue();
    if (v) {
      v->SetInt64(std::numeric_limits<int64_t>::max());
      v->SetLocked(true);
    }
    return v;
  }();
  return maximum ? kMax : kMin;
}

}  // namespace

pNode* NewIntegerNode() { return new (std::nothrow) cIntegerNode(); }

Status cIntegerNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  static const char* const kNames[] = {"Value", "pValue", "Min", "pMin",
                                      "Max",   "pMax",   "Inc", "pInc"};
  pugi::xml_node found[8];
  FindChildren(element, kNames, found);
  status = LoadSlot(runtime, found[0], found[1], value_, IntConstant);
  if (status == kOk && value_.IsEmpty()) status = SetDefault(value_, NewInt(0));
  if (status == kOk) status = LoadIndexed(runtime, element, IntConstant);
  if (status == kOk) status = LoadCopies(runtime, element);
  if (status == kOk) status = LoadSlot(runtime, found[2], found[3], minimum_, IntConstant);
  if (status == kOk) status = LoadSlot(runtime, found[4], found[5], maximum_, IntConstant);
  if (status == kOk) status = LoadSlot(runtime, found[6], found[7], increment_, IntConstant);
  if (status != kOk) return status;
  if (HoldsLiteral()) {
    if (minimum_.IsEmpty()) minimum_.SetConstant(SharedLimit(false));
    if (maximum_.IsEmpty()) maximum_.SetConstant(SharedLimit(true));
  }
  return kOk;
}

Status cIntegerNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status == kOk) status = value_.Resolve(runtime, this, true);
  if (status == kOk) status = FinalizeIndexedAndCopies(runtime);
  if (status == kOk) status = minimum_.Resolve(runtime, this, true);
  if (status == kOk) status = maximum_.Resolve(runtime, this, true);
  if (status == kOk) status = increment_.Resolve(runtime, this, true);
  return status;
}

Status cIntegerNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  if (!CanReadOwn(runtime)) {
    *value = nullptr;
    return kAccessDenied;
  }
  return ReadValue(runtime, value);
}

Status cIntegerNode::GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                              pNode*) {
  *minimum = nullptr;
  *maximum = nullptr;
  pNode* node = ValueNode();
  if (!node || (!minimum_.IsEmpty() && !maximum_.IsEmpty())) {
    // Only the literal entry of an indexed table that also has node entries
    // can be without limits here: it takes the full range.
    *minimum = SharedLimit(false);
    *maximum = SharedLimit(true);
    Status status = minimum_.IsEmpty() ? kOk : minimum_.Get(runtime, this, minimum);
    if (status == kOk && !maximum_.IsEmpty()) status = maximum_.Get(runtime, this, maximum);
    return status;
  }
  cValue* nodeMinimum = nullptr;
  cValue* nodeMaximum = nullptr;
  cQueryGuard guard;
  if (guard.TooDeep()) return kNoValue;
  Status status = node->GetRange(runtime, &nodeMinimum, &nodeMaximum, this);
  if (status != kOk) return status;
  *minimum = nodeMinimum;
  *maximum = nodeMaximum;
  if (!minimum_.IsEmpty()) status = minimum_.Get(runtime, this, minimum);
  if (status == kOk && !maximum_.IsEmpty()) status = maximum_.Get(runtime, this, maximum);
  return status;
}

Status cIntegerNode::GetIncrement(cRuntime* runtime, cValue** increment) {
  *increment = nullptr;
  if (increment_.IsEmpty()) return kOk;
  return increment_.Get(runtime, this, increment);
}

Status cIntegerNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  const int64_t v = value->AsInt64();
  cValue* minimum = nullptr;
  cValue* maximum = nullptr;
  Status status = GetRange(runtime, &minimum, &maximum, caller);
  if (status != kOk) return status;
  cValue* increment = nullptr;
  status = GetIncrement(runtime, &increment);
  if (status != kOk) return status;
  const int64_t low = minimum ? minimum->AsInt64() : std::numeric_limits<int64_t>::min();
  const int64_t high = maximum ? maximum->AsInt64() : std::numeric_limits<int64_t>::max();
  if (v < low || v > high) return kValueRefused;
  if (increment) {
    // The distance from the minimum is taken in unsigned arithmetic (it is
    // never negative here and may exceed the signed range). An increment
    // of 0 allows every value.
    const int64_t step = increment->AsInt64();
    if (step != 0) {
      const uint64_t distance = uint64_t(v) - uint64_t(low);
      const uint64_t magnitude = step < 0 ? uint64_t(0) - uint64_t(step) : uint64_t(step);
      if (distance % magnitude != 0) return kValueRefused;
    }
  }
  Status copied = kOk;
  status = WriteValue(runtime, value, &copied);
  if (status != kOk) return status;
  Changed(runtime, value, caller);
  return copied;
}

}  // namespace gik
