/*
 * Writes a double into a ranged feature: access is checked first, then the range, and only a value
 * inside it, or one moved onto a limit, reaches WriteValue, with Changed called once that
 * succeeds.
 */
#include "gik/nodes/cFloatNode.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "gik/cValue.h"

namespace gik {

namespace {

// Values within this distance of a limit are taken as the limit.
constexpr double kLimitTolerance = 1.11e-16;

}  // namespace

pNode* NewFloatNode() { return new (std::nothrow) cFloatNode(); }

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
  // The negated test also catches NaN, which then fails both tolerance tests and is refused. With
  // a maximum of 0.3, 0.30000000000000004 is about 5.6e-17 too high and is written as 0.3.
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
