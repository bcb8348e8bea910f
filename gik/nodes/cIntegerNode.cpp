#include "gik/nodes/cIntegerNode.h"

#include <cmath>
#include <limits>
#include <new>

#include "gik/cValue.h"

namespace gik {

namespace {

// The value as an integer, converted into `scratch` when it is none: a
// double rounds half away from zero (saturating), an unsigned value beyond
// the signed range keeps its bits. Null when memory runs out.
cValue* AsInteger(cValue* value, llk::Ref<cValue>& scratch) {
  if (!value || !value->HasNumber()) return value;
  const cValue::Kind kind = value->GetKind();
  int64_t converted;
  if (kind == cValue::kDouble) {
    converted = cValue::DoubleToInt64(std::round(value->AsDouble()));
  } else if (kind == cValue::kUnsigned && value->AsUInt64() > uint64_t(INT64_MAX)) {
    converted = int64_t(value->AsUInt64());
  } else {
    return value;
  }
  if (!scratch) {
    scratch = llk::Ref<cValue>::Adopt(new (std::nothrow) cValue());
    if (!scratch) return nullptr;
  }
  scratch->SetInt64(converted);
  return scratch;
}

// Limits round like values, but an unsigned limit stays clamped: a range
// of [0, 2^64 - 1] is [0, INT64_MAX] for a signed feature, not [0, -1].
cValue* LimitAsInteger(cValue* value, llk::Ref<cValue>& scratch) {
  if (value && value->HasNumber() && value->GetKind() == cValue::kUnsigned) return value;
  return AsInteger(value, scratch);
}

}  // namespace

pNode* NewIntegerNode() { return new (std::nothrow) cIntegerNode(); }

Status cIntegerNode::GetValue(cRuntime* runtime, cValue** value, pNode* caller) {
  Status status = pNumberNode::GetValue(runtime, value, caller);
  // A literal hands back what was written to it.
  if (status != kOk || !ValueNode()) return status;
  cValue* converted = AsInteger(*value, integer_);
  if (*value && !converted) return kNoMemory;
  *value = converted;
  return kOk;
}

Status cIntegerNode::GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                              pNode* caller) {
  Status status = pNumberNode::GetRange(runtime, minimum, maximum, caller);
  if (status != kOk) return status;
  cValue* low = LimitAsInteger(*minimum, low_);
  cValue* high = LimitAsInteger(*maximum, high_);
  if ((*minimum && !low) || (*maximum && !high)) return kNoMemory;
  *minimum = low;
  *maximum = high;
  return kOk;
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
