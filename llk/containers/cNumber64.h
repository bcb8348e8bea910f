// A tagged 64-bit number: boolean, byte, signed, unsigned or double. Readers
// see the stored bits without conversion, so callers check Kind() first.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cNumber64 : public pObject {
 public:
  static constexpr uint32_t kKind = 0x15;
  enum : uint32_t { kBool = 0, kByte = 1, kInt64 = 2, kUInt64 = 3, kDouble = 4 };

  // Autoreleased.
  static cNumber64* Create();  // unsigned 0
  static cNumber64* FromBool(bool value);
  static cNumber64* FromInt64(int64_t value);
  static cNumber64* FromUInt64(uint64_t value);
  static cNumber64* FromDouble(double value);

  cNumber64() = default;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cNumber64"; }

  // A copy for the caller (one owner, not autoreleased); null on failure or
  // when the kind is not one of the five above.
  cNumber64* Copy() const;

  void SetBool(bool value);
  void SetInt64(int64_t value);
  void SetUInt64(uint64_t value);
  void SetDouble(double value);

  uint32_t Kind() const { return kind_; }
  uint8_t AsByte() const { return static_cast<uint8_t>(bits_); }
  int64_t AsInt64() const { return static_cast<int64_t>(bits_); }
  uint64_t AsUInt64() const { return bits_; }
  double AsDouble() const;

 private:
  uint32_t kind_ = kUInt64;
  uint64_t bits_ = 0;
};

}  // namespace llk
