// The tagged value in which every read and write of the engine travels.
//
// A value is a Boolean, a signed or unsigned 64-bit integer, a double or a
// text. The number is held inline, so a value never allocates after it was
// made; a text is a retained llk::cString. A freshly made value is "empty":
// kind signed without a number (it converts to false, 0 and 0.0).
//
// Values handed out by nodes and formulas are borrowed and must not be
// changed by the receiver; owners of a value (caches, constants) may change
// it in place with the setters unless it is locked.
#pragma once
#include <cstdint>
#include <string_view>

#include "llk/core/pObject.h"

namespace llk {
class cString;
}

namespace gik {

class cValue final : public llk::pObject {
 public:
  static constexpr uint32_t kKind = 0x10000000;

  enum Kind : int32_t {
    kBoolean = 0,
    kSigned = 2,
    kUnsigned = 3,
    kDouble = 4,
    kString = 5,
  };

  // New values, autoreleased; null when memory runs out.
  static cValue* Create();  // empty
  static cValue* FromBool(bool value);
  static cValue* FromInt64(int64_t value);
  static cValue* FromUInt64(uint64_t value);
  static cValue* FromDouble(double value);
  // Kind string; retains the text (null text gives null).
  static cValue* FromString(llk::cString* text);
  // Kind string holding a copy of the bytes.
  static cValue* FromText(std::string_view text);
  // Without numeric: a string. With numeric: a double when the text has the
  // shape of a real number (digits, signs, exactly one '.', at most one
  // exponent letter and one sign) and reads as one; else a signed integer
  // when it has the shape of one ("0x" + hexadecimal digits, or a signed
  // decimal number) and reads as one; else a string.
  static cValue* Parse(std::string_view text, bool numeric);
  // The same shape test for a real number that Parse uses.
  static bool HasRealShape(std::string_view text);

  cValue() = default;
  ~cValue() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cValue"; }

  // A new value with the same kind and a copy of the number or the text;
  // one owner for the caller (not autoreleased), null on failure.
  cValue* Copy() const;

  Kind GetKind() const { return kind_; }
  bool IsValid() const { return valid_; }
  // A number is held (kinds 0, 2, 3, 4 with a stored number).
  bool HasNumber() const { return valid_ && kind_ != kString; }
  bool IsString() const { return kind_ == kString; }
  bool IsDouble() const { return valid_ && kind_ == kDouble; }
  bool IsLocked() const { return locked_; }
  void SetLocked(bool locked) { locked_ = locked; }

  // Setters: false when locked; otherwise store, drop any text, set the
  // kind and mark the value valid.
  bool SetBool(bool value);
  bool SetInt64(int64_t value);
  bool SetUInt64(uint64_t value);
  bool SetDouble(double value);
  // Kind string with the given text (retained; null makes an empty text-less
  // string value). False when locked.
  bool SetString(llk::cString* text);
  // Takes over kind and content of another value (a text is copied). False
  // when locked or when memory for the text runs out.
  bool Assign(const cValue* other);
  // Back to empty (kind signed, no number). False when locked.
  bool Clear();

  // Conversions; a text or an empty value gives false, 0 or 0.0. Integer
  // targets saturate instead of wrapping (see the .cpp for the table).
  bool AsBool() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;

  // The text of a kind-string value (borrowed); false for any other kind.
  bool GetString(llk::cString** text) const;
  // The text's bytes, or null when this is no string or has no text.
  const char* TextOrNull() const;
  llk::cString* Text() const { return text_; }
  // The stored number's bits (the Boolean in the lowest byte); for the
  // evaluator's inline copies.
  uint64_t RawBits() const { return number_.u; }

  // Numbers: with a double on either side equal when they differ by at most
  // 1.11e-16; else compared as signed when either is signed, else unsigned.
  // Texts: byte-wise equal. Anything else (number and text, no content): not
  // equal. A null value equals nothing.
  static bool Equals(const cValue* a, const cValue* b);
  bool Equals(const cValue* other) const { return Equals(this, other); }

  // Saturating conversions shared with the formula evaluator: the fraction
  // is dropped toward zero, values beyond the range give its nearest end,
  // NaN gives 0.
  static int64_t DoubleToInt64(double value);
  static uint64_t DoubleToUInt64(double value);
  // How an integer node takes a fractional number: rounded to the nearest
  // whole number, halves away from zero (2.5 gives 3, -2.5 gives -3), then
  // saturated like DoubleToInt64 / DoubleToUInt64.
  static int64_t RoundToInt64(double value);
  static uint64_t RoundToUInt64(double value);
  // AsInt64 / AsUInt64, except that a double is rounded that way.
  int64_t AsRoundedInt64() const;
  uint64_t AsRoundedUInt64() const;

 private:
  void DropText();

  Kind kind_ = kSigned;
  bool valid_ = false;
  bool locked_ = false;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double d;
  } number_{.u = 0};
  llk::cString* text_ = nullptr;  // retained, kind string only
};

}  // namespace gik
