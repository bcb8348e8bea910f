/*
 * Converts between a register's 4 or 8 bytes and a double. Reads go to the device only when the
 * cache cannot serve, and both reads and successful writes refill the one cached value that
 * GetValue hands out. Load must have accepted the length before either runs, because the buffers
 * and copies rely on it.
 */
#include "gik/nodes/cFloatRegNode.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "gik/cRuntime.h"
#include "gik/cValue.h"

namespace gik {

pNode* NewFloatRegNode() { return new (std::nothrow) cFloatRegNode(); }

cFloatRegNode::~cFloatRegNode() {
  llk::ReleaseIf(minimum_);
  llk::ReleaseIf(maximum_);
}

Status cFloatRegNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pRegisterNode::Load(runtime, element);
  if (status != kOk) return status;
  // Other lengths would overrun the 8-byte buffers below or leave part of the number unset.
  return (length_ == 4 || length_ == 8) ? kOk : kBadLiteral;
}

Status cFloatRegNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  *value = nullptr;
  if (!CanRead(runtime)) return kAccessDenied;
  if (!CacheServes(runtime)) {
    uint8_t bytes[8];
    Status status = ReadBytes(runtime, bytes);
    if (status != kOk) return status;
    ToHostOrder(bytes, length_);
    double number;
    if (length_ == 4) {
      float single;
      std::memcpy(&single, bytes, 4);
      number = single;
    } else {
      std::memcpy(&number, bytes, 8);
    }
    cache_->SetDouble(number);
    hasCache_ = true;
  }
  *value = cache_;
  return kOk;
}

Status cFloatRegNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  double number = value->AsDouble();
  uint8_t bytes[8];
  if (length_ == 4) {
    const float single = float(number);
    // The cache must hold what the register holds: 0.1 written to a 4-byte register is cached as
    // 0.10000000149011612, the same number a device read would give.
    number = single;
    std::memcpy(bytes, &single, 4);
  } else {
    std::memcpy(bytes, &number, 8);
  }
  // The conversion used for reading serves here too, since reversing bytes twice restores them.
  ToHostOrder(bytes, length_);
  Status status = WriteBytes(runtime, bytes, length_);
  if (status != kOk) return status;
  cache_->SetDouble(number);
  hasCache_ = true;
  AfterWrite(runtime, value, caller);
  return kOk;
}

Status cFloatRegNode::GetRange(cRuntime*, cValue** minimum, cValue** maximum, pNode*) {
  if (!minimum_ || !maximum_) {
    cValue* low = cValue::FromDouble(-DBL_MAX);
    cValue* high = cValue::FromDouble(DBL_MAX);
    if (!low || !high) return kNoMemory;
    llk::ReleaseIf(minimum_);
    llk::ReleaseIf(maximum_);
    minimum_ = llk::Retained(low);
    maximum_ = llk::Retained(high);
  }
  // A caller that wants only one limit may pass null for the other.
  if (minimum) *minimum = minimum_;
  if (maximum) *maximum = maximum_;
  return kOk;
}

}  // namespace gik
