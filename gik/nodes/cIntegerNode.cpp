#include "gik/nodes/cIntegerNode.h"

#include <cmath>
#include <limits>
#include <new>

#include "gik/cValue.h"

namespace gik {

namespace {

// Limits round like values, but an unsigned limit stays clamped: a range of
// [0, 2^64 - 1] is [0, INT64_MAX] for a signed feature, not [0, -1].
bool LimitToInteger(cValue** value, llk::Ref<cValue>& scratch) {
  if (*value && (*value)->HasNumber() && (*value)->GetKind() == cValue::kUnsigned) return true;
  return pNumberNode::ToInteger(value, scratch);
}

}  // namespace

pNode* NewIntegerNode() { return new (std::nothrow) cIntegerNode(); }

Status cIntegerNode::GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                              pNode* caller) {
  Status status = pNumberNode::GetRange(runtime, minimum, maximum, caller);
  if (status != kOk) return status;
  return LimitToInteger(minimum, low_) && LimitToInteger(maximum, high_) ? kOk : kNoMemory;
}

Status cIntegerNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  // An Integer holds whole numbers only: a fraction is rounded first, and
  // the rounded value is what is checked, stored and passed on.
  if (value->IsDouble()) {
    if (!rounded_) {
      rounded_ = llk::Ref<cValue>::Adopt(new (std::nothrow) cValue());
      if (!rounded_) return kNoMemory;
    }
    rounded_->SetInt64(cValue::RoundToInt64(value->AsDouble()));
    value = rounded_;
  }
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
