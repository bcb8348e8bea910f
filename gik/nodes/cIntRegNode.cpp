/*
 * Converts between the bytes of a device register and a 64-bit integer. ReadRaw and WriteRaw do
 * the transfer, while GetValue and SetValue put the access and range checks in front of them. Both
 * directions end in Extend and StoreCache, so the raw number and the value object handed to
 * callers change together. Loading must come first, because the length and the sign decide every
 * conversion and the default limits.
 */
#include "gik/nodes/cIntRegNode.h"

#include <cstring>
#include <new>

#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/nodes/cEnumNode.h"

namespace gik {

pNode* NewIntRegNode() { return new (std::nothrow) cIntRegNode(); }

cIntRegNode::~cIntRegNode() {
  llk::ReleaseIf(minimum_);
  llk::ReleaseIf(maximum_);
}

Status cIntRegNode::LoadRegister(cRuntime* runtime, pugi::xml_node element) {
  std::string_view sign;
  Status status = LoadParts(runtime, element, &sign);
  if (status != kOk) return status;
  // The eight-byte buffers and the 64-bit shifts below rely on this bound.
  if (length_ < 1 || length_ > 8) return kBadLiteral;
  signed_ = sign != "Unsigned";
  return kOk;
}

Status cIntRegNode::Load(cRuntime* runtime, pugi::xml_node element) {
  return LoadRegister(runtime, element);
}

// With a signed one-byte register, 0x80 has its top bit set and becomes 0xFFFFFFFFFFFFFF80, which
// is -128. Unsigned, it stays 0x80.
uint64_t cIntRegNode::Extend(uint64_t raw) const {
  // A shift by 64 bits would be undefined, and a full-width number has nothing to extend.
  if (length_ >= 8) return raw;
  const unsigned bits = length_ * 8;
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  raw &= mask;
  if (signed_ && (raw >> (bits - 1)) & 1) raw |= ~mask;
  return raw;
}

void cIntRegNode::StoreCache(uint64_t raw) {
  cacheRaw_ = raw;
  // Only an unsigned 8-byte register needs the unsigned kind to hold every
  // value it can have.
  if (!signed_ && length_ == 8) {
    cache_->SetUInt64(raw);
  } else {
    cache_->SetInt64(int64_t(raw));
  }
  hasCache_ = true;
}

Status cIntRegNode::ReadRaw(cRuntime* runtime, uint64_t* raw) {
  if (CacheServes(runtime)) {
    *raw = cacheRaw_;
    return kOk;
  }
  uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  Status status = ReadBytes(runtime, bytes);
  if (status != kOk) return status;
  ToHostOrder(bytes, length_);
  uint64_t value = 0;
  // Takes the last byte first, so after ToHostOrder bytes[0] is the least significant: {0x34,
  // 0x12} gives 0x1234.
  for (uint32_t i = length_; i-- > 0;) value = (value << 8) | bytes[i];
  StoreCache(Extend(value));
  *raw = cacheRaw_;
  return kOk;
}

Status cIntRegNode::WriteRaw(cRuntime* runtime, uint64_t raw, cValue* value, pNode* caller) {
  uint8_t bytes[8];
  for (uint32_t i = 0; i < length_; ++i) bytes[i] = uint8_t(raw >> (8 * i));
  ToHostOrder(bytes, length_);
  Status status = WriteBytes(runtime, bytes, length_);
  if (status != kOk) return status;
  // Reached only when the bytes were written, so a refused transfer does not store the new number.
  // Extend makes the cache match a read of the same bytes: raw 0xFF in a signed one-byte register
  // is cached as -1.
  StoreCache(Extend(raw));
  AfterWrite(runtime, value, caller);
  return kOk;
}

Status cIntRegNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  *value = nullptr;
  if (!CanRead(runtime)) return kAccessDenied;
  uint64_t raw = 0;
  Status status = ReadRaw(runtime, &raw);
  if (status != kOk) return status;
  *value = cache_;
  return kOk;
}

// The limits are built once from length and sign and then shared. The node keeps its reference, so
// callers get borrowed pointers, and either output may be null.
Status cIntRegNode::GetRange(cRuntime*, cValue** minimum, cValue** maximum, pNode*) {
  if (!minimum_ || !maximum_) {
    cValue* low = nullptr;
    cValue* high = nullptr;
    const unsigned bits = length_ * 8;
    if (signed_) {
      // For two signed bytes, top is 2^15 - 1 = 32767 and the minimum is -32767 - 1 = -32768.
      const int64_t top = bits >= 64 ? INT64_MAX : int64_t((uint64_t{1} << (bits - 1)) - 1);
      low = cValue::FromInt64(-top - 1);
      high = cValue::FromInt64(top);
    } else {
      low = cValue::FromUInt64(0);
      // Eight bytes need their own case because a shift by 64 is undefined. One byte gives 2^8 - 1
      // = 255.
      high = cValue::FromUInt64(bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1);
    }
    if (!low || !high) return kNoMemory;
    llk::ReleaseIf(minimum_);
    llk::ReleaseIf(maximum_);
    minimum_ = llk::Retained(low);
    maximum_ = llk::Retained(high);
  }
  if (minimum) *minimum = minimum_;
  if (maximum) *maximum = maximum_;
  return kOk;
}

Status cIntRegNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  cValue* low = nullptr;
  cValue* high = nullptr;
  Status status = GetRange(runtime, &low, &high, caller);
  if (status != kOk) return status;
  uint64_t raw = 0;
  // A fraction rounds half away from zero, as for every integer node.
  if (signed_) {
    const int64_t v = value->AsRoundedInt64();
    // Inside this range the low bytes hold v completely, so WriteRaw drops only copies of the sign
    // bit.
    if (v < low->AsInt64() || v > high->AsInt64()) return kValueRefused;
    raw = uint64_t(v);
  } else if (caller && caller->KindCode() == cEnumNode::kKind && length_ == 8 &&
             value->GetKind() == cValue::kSigned) {
    // An enumeration's entry values are signed 64-bit patterns: written on
    // its behalf, they are the register's bits (0x8000000000000001 read
    // back matches its entry).
    raw = uint64_t(value->AsInt64());
  } else {
    // A negative number does not become 0 silently: it is out of range.
    if ((value->GetKind() == cValue::kSigned || value->GetKind() == cValue::kDouble) &&
        value->AsRoundedInt64() < 0) {
      return kValueRefused;
    }
    const uint64_t v = value->AsRoundedUInt64();
    if (v < low->AsUInt64() || v > high->AsUInt64()) return kValueRefused;
    raw = v;
  }
  return WriteRaw(runtime, raw, value, caller);
}

}  // namespace gik
