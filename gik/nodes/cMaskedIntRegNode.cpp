/*
 * Reads and writes a bit field within an integer register on top of the raw transfers of
 * cIntRegNode. The inherited cache holds the whole register, and the field is decoded from it at
 * each read. A write checks the value with FieldBitsOf, obtains the register, merges the field and
 * hands the result to WriteRaw. FieldBitsOf also serves the structure entries of cMaskedIntNode.
 */
#include "gik/nodes/cMaskedIntRegNode.h"

#include <new>

#include "gik/cRuntime.h"
#include "gik/cValue.h"

namespace gik {

pNode* NewMaskedIntRegNode() { return new (std::nothrow) cMaskedIntRegNode(); }

Status FieldBitsOf(const cBitField& field, const cValue* value, uint64_t* bits) {
  if (!value) return kMissingOperand;
  // A single bit has no range check: a value counts as set or clear by AsBool. A caller that
  // accepts only 0 and 1 must test that itself.
  if (field.singleBit) {
    *bits = value->AsBool() ? 1 : 0;
    return kOk;
  }
  // A fraction rounds half away from zero, as for every integer node.
  if (field.IsSignedField()) {
    const int64_t v = value->AsRoundedInt64();
    // The mask then cuts off the sign extension: -3 in a four-bit field becomes 0xD.
    if (v < field.SignedMinimum() || v > field.SignedMaximum()) return kValueRefused;
    *bits = uint64_t(v) & field.Mask();
    return kOk;
  }
  // The test uses the rounded number, so -0.4 passes as 0 while -0.5 rounds to -1 and is refused.
  if ((value->GetKind() == cValue::kSigned || value->GetKind() == cValue::kDouble) &&
      value->AsRoundedInt64() < 0) {
    return kValueRefused;
  }
  const uint64_t v = value->AsRoundedUInt64();
  if (v > field.Mask()) return kValueRefused;
  *bits = v;
  return kOk;
}

cMaskedIntRegNode::~cMaskedIntRegNode() {
  llk::ReleaseIf(scratch_);
  llk::ReleaseIf(fieldMinimum_);
  llk::ReleaseIf(fieldMaximum_);
}

Status cMaskedIntRegNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = LoadRegister(runtime, element);
  if (status != kOk) return status;
  // The sign belongs to the field; the register is read as unsigned.
  field_.isSigned = signed_;
  // Must follow the copy into field_, or the field would lose its sign. From here on Extend fills
  // the upper bits of the register with zeros.
  signed_ = false;
  status = field_.Load(element, length_, littleEndian_);
  if (status != kOk) return status;
  scratch_ = llk::Retained(cValue::Create());
  return scratch_ ? kOk : kNoMemory;
}

// Every read reuses scratch_, so a later read overwrites the value object handed out earlier.
Status cMaskedIntRegNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  *value = nullptr;
  if (!CanRead(runtime)) return kAccessDenied;
  uint64_t raw = 0;
  Status status = ReadRaw(runtime, &raw);
  if (status != kOk) return status;
  if (field_.singleBit) {
    scratch_->SetBool(field_.Extract(raw) != 0);
  } else if (field_.IsSignedField()) {
    scratch_->SetInt64(field_.ExtractSigned(raw));
  } else {
    scratch_->SetUInt64(field_.Extract(raw));
  }
  *value = scratch_;
  return kOk;
}

Status cMaskedIntRegNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  uint64_t bits = 0;
  // The value is checked before the register is touched, so a refused one causes no device access.
  Status status = FieldBitsOf(field_, value, &bits);
  if (status != kOk) return status;
  uint64_t raw = 0;
  // May be answered from the cache. It makes no access check, so CanRead is not needed for a
  // write.
  status = ReadRaw(runtime, &raw);
  if (status != kOk) return status;
  return WriteRaw(runtime, field_.Merge(raw, bits), value, caller);
}

// Keeps its own pair of limits, since a field is usually narrower than its register. For a single
// bit the mask gives a maximum of 1.
Status cMaskedIntRegNode::GetRange(cRuntime*, cValue** minimum, cValue** maximum, pNode*) {
  if (!fieldMinimum_ || !fieldMaximum_) {
    cValue* low = nullptr;
    cValue* high = nullptr;
    if (field_.IsSignedField()) {
      low = cValue::FromInt64(field_.SignedMinimum());
      high = cValue::FromInt64(field_.SignedMaximum());
    } else {
      low = cValue::FromUInt64(0);
      high = cValue::FromUInt64(field_.Mask());
    }
    if (!low || !high) return kNoMemory;
    llk::ReleaseIf(fieldMinimum_);
    llk::ReleaseIf(fieldMaximum_);
    fieldMinimum_ = llk::Retained(low);
    fieldMaximum_ = llk::Retained(high);
  }
  if (minimum) *minimum = fieldMinimum_;
  if (maximum) *maximum = fieldMaximum_;
  return kOk;
}

// The read of a write's read-modify-write goes to the port directly, so a
// write-only field stays write-only.
uint32_t cMaskedIntRegNode::GetAccessMode() { return pNode::GetAccessMode(); }

uint64_t cMaskedIntRegNode::GetLength(cRuntime*) { return field_.ByteLength(); }

}  // namespace gik
