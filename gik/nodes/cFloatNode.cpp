#include "gik/nodes/cFloatNode.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "gik/cQueryGuard.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"

namespace gik {

namespace {

// Values within this distance of a limit are taken as the limit.
constexpr double kLimitTolerance = 1.11e-16;

cValue* SharedLimit(bool maximum) {
  static cValue* const kMin = [] {
    cValue* v = new (std::nothrow) cValue();
    if (v) {
      v->SetDouble(-DBL_MAX);
      v->SetLocked(true);
    }
    return v;
  }();
  static cValue* const kMax = [] {
    cValue* v = new (std::nothrow) cValue();
    if (v) {
      v->SetDouble(DBL_MAX);
      v->SetLocked(true);
    }
    return v;
  }();
  return maximum ? kMax : kMin;
}

}  // namespace

pNode* NewFloatNode() { return new (std::nothrow) cFloatNode(); }

Status cFloatNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  static const char* const kNames[] = {"Value", "pValue", "Min", "pMin",
                                      "Max",   "pMax",   "Inc", "pInc"};
  pugi::xml_node found[8];
  FindChildren(element, kNames, found);
  status = LoadSlot(runtime, found[0], found[1], value_, DoubleConstant);
  if (status == kOk && value_.IsEmpty()) status = SetDefault(value_, NewDouble(0.0));
  if (status == kOk) status = LoadIndexed(runtime, element, DoubleConstant);
  if (status == kOk) status = LoadCopies(runtime, element);
  if (status == kOk) status = LoadSlot(runtime, found[2], found[3], minimum_, DoubleConstant);
  if (status == kOk) status = LoadSlot(runtime, found[4], found[5], maximum_, DoubleConstant);
  if (status == kOk) status = LoadSlot(runtime, found[6], found[7], increment_, DoubleConstant);
  if (status != kOk) return status;
  if (HoldsLiteral()) {
    if (minimum_.IsEmpty()) minimum_.SetConstant(SharedLimit(false));
    if (maximum_.IsEmpty()) maximum_.SetConstant(SharedLimit(true));
  }
  return kOk;
}

Status cFloatNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status == kOk) status = value_.Resolve(runtime, this, true);
  if (status == kOk) status = FinalizeIndexedAndCopies(runtime);
  if (status == kOk) status = minimum_.Resolve(runtime, this, true);
  if (status == kOk) status = maximum_.Resolve(runtime, this, true);
  if (status == kOk) status = increment_.Resolve(runtime, this, true);
  return status;
}

Status cFloatNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  if (!CanReadOwn(runtime)) {
    *value = nullptr;
    return kAccessDenied;
  }
  return ReadValue(runtime, value);
}

Status cFloatNode::GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum, pNode*) {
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

Status cFloatNode::GetIncrement(cRuntime* runtime, cValue** increment) {
  *increment = nullptr;
  if (increment_.IsEmpty()) return kOk;
  return increment_.Get(runtime, this, increment);
}

Status cFloatNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  cValue* minimum = nullptr;
  cValue* maximum = nullptr;
  Status status = GetRange(runtime, &minimum, &maximum, caller);
  if (status != kOk) return status;
  const double x = value->AsDouble();
  const double low = minimum ? minimum->AsDouble() : -DBL_MAX;
  const double high = maximum ? maximum->AsDouble() : DBL_MAX;
  cValue* written = value;
  if (!(low <= x && x <= high)) {
    if (minimum && std::fabs(x - low) < kLimitTolerance) {
      written = minimum;
    } else if (maximum && std::fabs(x - high) < kLimitTolerance) {
      written = maximum;
    } else {
      return kValueRefused;
    }
  }
  Status copied = kOk;
  status = WriteValue(runtime, written, &copied);
  if (status != kOk) return status;
  Changed(runtime, value, caller);
  return copied;
}

}  // namespace gik
