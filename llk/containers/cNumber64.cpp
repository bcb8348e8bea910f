/*
 * Keeps each number as 64 raw bits plus a kind tag. The From... makers call Create() and then the
 * matching setter, which writes tag and bits together; they return null when Create() does.
 */
#include "llk/containers/cNumber64.h"

#include <bit>

namespace llk {

cNumber64* cNumber64::Create() { return CreateAutoreleased<cNumber64>(); }

cNumber64* cNumber64::FromBool(bool value) {
  cNumber64* n = Create();
  if (n) n->SetBool(value);
  return n;
}

cNumber64* cNumber64::FromInt64(int64_t value) {
  cNumber64* n = Create();
  if (n) n->SetInt64(value);
  return n;
}

cNumber64* cNumber64::FromUInt64(uint64_t value) {
  cNumber64* n = Create();
  if (n) n->SetUInt64(value);
  return n;
}

cNumber64* cNumber64::FromDouble(double value) {
  cNumber64* n = Create();
  if (n) n->SetDouble(value);
  return n;
}

cNumber64* cNumber64::Copy() const {
  if (kind_ > kDouble) return nullptr;
  auto* copy = new (std::nothrow) cNumber64();
  if (!copy) return nullptr;
  copy->kind_ = kind_;
  copy->bits_ = bits_;
  return copy;
}

void cNumber64::SetBool(bool value) {
  kind_ = kBool;
  bits_ = value ? 1 : 0;
}

void cNumber64::SetInt64(int64_t value) {
  kind_ = kInt64;
  // Keeps the two's complement bits: -1 is stored as 2^64 - 1, and AsInt64() gives -1 back.
  bits_ = static_cast<uint64_t>(value);
}

void cNumber64::SetUInt64(uint64_t value) {
  kind_ = kUInt64;
  bits_ = value;
}

void cNumber64::SetDouble(double value) {
  kind_ = kDouble;
  // Stores the bit pattern, not a rounded value: 1.0 becomes 0x3FF0000000000000, which AsUInt64()
  // would return.
  bits_ = std::bit_cast<uint64_t>(value);
}

double cNumber64::AsDouble() const { return std::bit_cast<double>(bits_); }

}  // namespace llk
