/*
 * Builds, changes, converts and compares tagged values. The factories make an autoreleased value
 * and fill it through the setters, which refuse when the value is locked, drop an old text and
 * then set kind, number and valid flag together. The As conversions ask HasNumber first, so an
 * empty value or a text reads as zero, and integer targets then clamp to their range rather than
 * wrap. Parse picks the kind from the shape of the text and falls back to a string.
 */
#include "gik/cValue.h"

#include <cmath>
#include <cstring>
#include <new>

#include "llk/text/TextNumbers.h"
#include "llk/text/cString.h"

namespace gik {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;   // 2^63
constexpr double kTwo64 = 18446744073709551616.0;  // 2^64
constexpr double kEqualTolerance = 1.11e-16;

cValue* NewAutoreleased() {
  cValue* value = new (std::nothrow) cValue();
  if (value) value->Autorelease();
  return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "0x" + hexadecimal digits (at least three characters), else a signed
// decimal number; reading stops at the first other character, at least one
// digit is needed.
bool ReadInteger(std::string_view text, int64_t* out) {
  if (text.size() >= 3 && text[0] == '0' && text[1] == 'x') {
    uint64_t v = 0;
    size_t i = 2;
    for (; i < text.size() && IsHexDigit(text[i]); ++i) {
      char c = text[i];
      uint64_t d = IsDigit(c) ? uint64_t(c - '0')
                              : uint64_t((c | 0x20) - 'a' + 10);
      v = (v << 4) | d;
    }
    if (i == 2) return false;
    *out = int64_t(v);
    return true;
  }
  return llk::ReadInt64(text.data(), text.data() + text.size(), out) != nullptr;
}

bool HasIntegerShape(std::string_view text) {
  if (text.empty()) return false;
  if (text.size() > 2) {
    // ReadInteger would stop at a bad digit and still succeed: without this check 0x1G would read
    // as 1 instead of staying text.
    if (text[0] == '0' && text[1] == 'x') {
      for (size_t i = 2; i < text.size(); ++i)
        if (!IsHexDigit(text[i])) return false;
    }
    return true;
  }
  int signs = 0;
  int digits = 0;
  for (char c : text) {
    if (c == '+' || c == '-') {
      ++signs;
    } else if (IsDigit(c)) {
      ++digits;
    } else {
      return false;
    }
  }
  return signs <= 1 && digits > 0;
}

}  // namespace

cValue::~cValue() { DropText(); }

void cValue::DropText() {
  if (text_) {
    llk::cString* t = text_;
    text_ = nullptr;
    t->Release();
  }
}

cValue* cValue::Create() { return NewAutoreleased(); }

cValue* cValue::FromBool(bool value) {
  cValue* v = NewAutoreleased();
  if (v) v->SetBool(value);
  return v;
}

cValue* cValue::FromInt64(int64_t value) {
  cValue* v = NewAutoreleased();
  if (v) v->SetInt64(value);
  return v;
}

cValue* cValue::FromUInt64(uint64_t value) {
  cValue* v = NewAutoreleased();
  if (v) v->SetUInt64(value);
  return v;
}

cValue* cValue::FromDouble(double value) {
  cValue* v = NewAutoreleased();
  if (v) v->SetDouble(value);
  return v;
}

cValue* cValue::FromString(llk::cString* text) {
  if (!text) return nullptr;
  cValue* v = NewAutoreleased();
  if (v) v->SetString(text);
  return v;
}

cValue* cValue::FromText(std::string_view text) {
  llk::cString* s = llk::cString::Create(text.size());
  if (!s) return nullptr;
  char* buffer = s->MutableText();
  if (!buffer) return nullptr;
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  s->UpdateLength();
  return FromString(s);
}

bool cValue::HasRealShape(std::string_view text) {
  int points = 0;
  int signs = 0;
  int exponents = 0;
  if (text.empty()) return false;
  // Only the counts matter, not the order: 1.5e-3 passes with one point, one sign and one exponent
  // letter, and so does e.+, which is left for ReadDouble to judge. A text without a point, such
  // as 15, goes on to the integer test.
  for (char c : text) {
    if (IsDigit(c)) continue;
    if (c == '.') {
      ++points;
    } else if (c == '+' || c == '-') {
      ++signs;
    } else if (c == 'e' || c == 'E') {
      ++exponents;
    } else {
      return false;
    }
  }
  return points == 1 && signs <= 1 && exponents <= 1;
}

// A failed read is no error but falls through to the next kind. 0x10 gives a signed 16; abc passes
// the integer shape test by its length alone, ReadInteger finds no digit, and the result is a
// string.
cValue* cValue::Parse(std::string_view text, bool numeric) {
  if (numeric) {
    if (HasRealShape(text)) {
      double d = 0.0;
      if (llk::ReadDouble(text.data(), text.data() + text.size(), &d)) return FromDouble(d);
    }
    if (HasIntegerShape(text)) {
      int64_t i = 0;
      if (ReadInteger(text, &i)) return FromInt64(i);
    }
  }
  return FromText(text);
}

cValue* cValue::Copy() const {
  cValue* copy = new (std::nothrow) cValue();
  if (!copy) return nullptr;
  // Assign leaves the lock flag alone, so the copy of a locked value can be changed.
  if (!copy->Assign(this)) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

bool cValue::SetBool(bool value) {
  if (locked_) return false;
  DropText();
  kind_ = kBoolean;
  // Clears the whole word first, since the Boolean fills just its lowest byte and RawBits returns
  // all 64 bits.
  number_.u = 0;
  number_.b = value;
  valid_ = true;
  return true;
}

bool cValue::SetInt64(int64_t value) {
  if (locked_) return false;
  DropText();
  kind_ = kSigned;
  number_.i = value;
  valid_ = true;
  return true;
}

bool cValue::SetUInt64(uint64_t value) {
  if (locked_) return false;
  DropText();
  kind_ = kUnsigned;
  number_.u = value;
  valid_ = true;
  return true;
}

bool cValue::SetDouble(double value) {
  if (locked_) return false;
  DropText();
  kind_ = kDouble;
  number_.d = value;
  valid_ = true;
  return true;
}

bool cValue::SetString(llk::cString* text) {
  if (locked_) return false;
  // Retained before the old text is dropped: when both are the same object, the other order could
  // free it first.
  if (text) text->Retain();
  DropText();
  text_ = text;
  kind_ = kString;
  number_.u = 0;
  valid_ = false;
  return true;
}

bool cValue::Assign(const cValue* other) {
  if (locked_) return false;
  if (!other) return Clear();
  if (other == this) return true;
  if (other->kind_ == kString) {
    // The copy is made before anything is dropped, so running out of memory leaves this value as
    // it was.
    llk::cString* copy = other->text_ ? other->text_->Copy() : nullptr;
    if (other->text_ && !copy) return false;
    DropText();
    text_ = copy;
  } else {
    DropText();
  }
  kind_ = other->kind_;
  valid_ = other->valid_;
  number_ = other->number_;
  return true;
}

bool cValue::Clear() {
  if (locked_) return false;
  DropText();
  kind_ = kSigned;
  valid_ = false;
  number_.u = 0;
  return true;
}

int64_t cValue::DoubleToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 itself has no signed 64-bit form, hence >= here, while -2^63 is exactly INT64_MIN and may
  // be cast, hence < below. Casting NaN or an out-of-range double is undefined in C++, so these
  // tests must come before the cast.
  if (value >= kTwo63) return INT64_MAX;
  if (value < -kTwo63) return INT64_MIN;
  return int64_t(value);  // truncates toward zero
}

uint64_t cValue::DoubleToUInt64(double value) {
  if (std::isnan(value) || value <= 0.0) return 0;
  if (value >= kTwo64) return UINT64_MAX;
  return uint64_t(value);
}

int64_t cValue::RoundToInt64(double value) {
  return std::isnan(value) ? 0 : DoubleToInt64(std::round(value));
}

uint64_t cValue::RoundToUInt64(double value) {
  return std::isnan(value) ? 0 : DoubleToUInt64(std::round(value));
}

int64_t cValue::AsRoundedInt64() const {
  return IsDouble() ? RoundToInt64(number_.d) : AsInt64();
}

uint64_t cValue::AsRoundedUInt64() const {
  return IsDouble() ? RoundToUInt64(number_.d) : AsUInt64();
}

bool cValue::AsBool() const {
  if (!HasNumber()) return false;
  switch (kind_) {
    case kBoolean: return number_.b;
    case kSigned: return number_.i != 0;
    case kUnsigned: return number_.u != 0;
    case kDouble: return number_.d != 0.0;
    default: return false;
  }
}

int64_t cValue::AsInt64() const {
  if (!HasNumber()) return 0;
  switch (kind_) {
    case kBoolean: return number_.b ? 1 : 0;
    case kSigned: return number_.i;
    case kUnsigned: return number_.u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(number_.u);
    case kDouble: return DoubleToInt64(number_.d);
    default: return 0;
  }
}

uint64_t cValue::AsUInt64() const {
  if (!HasNumber()) return 0;
  switch (kind_) {
    case kBoolean: return number_.b ? 1 : 0;
    case kSigned: return number_.i < 0 ? 0 : uint64_t(number_.i);
    case kUnsigned: return number_.u;
    case kDouble: return DoubleToUInt64(number_.d);
    default: return 0;
  }
}

double cValue::AsDouble() const {
  if (!HasNumber()) return 0.0;
  switch (kind_) {
    case kBoolean: return number_.b ? 1.0 : 0.0;
    case kSigned: return double(number_.i);
    case kUnsigned: return double(number_.u);
    case kDouble: return number_.d;
    default: return 0.0;
  }
}

bool cValue::GetString(llk::cString** text) const {
  if (kind_ != kString) return false;
  if (text) *text = text_;
  return true;
}

const char* cValue::TextOrNull() const {
  return (kind_ == kString && text_) ? text_->Text() : nullptr;
}

bool cValue::Equals(const cValue* a, const cValue* b) {
  if (!a || !b) return false;
  // Booleans take part as 0 and 1, so true equals a signed 1. A NaN on either side makes the
  // difference NaN and the result false.
  if (a->HasNumber() && b->HasNumber()) {
    if (a->kind_ == kDouble || b->kind_ == kDouble)
      return std::fabs(a->AsDouble() - b->AsDouble()) <= kEqualTolerance;
    // Integers compare as 64-bit patterns: an unsigned register value
    // beyond the signed range equals the signed literal with its bits.
    auto bits = [](const cValue* v) {
      // AsInt64 would clamp an unsigned 2^63 to INT64_MAX and make it equal to a different number,
      // so unsigned values hand over their raw bits.
      return v->kind_ == kUnsigned ? v->number_.u : uint64_t(v->AsInt64());
    };
    return bits(a) == bits(b);
  }
  if (a->kind_ == kString && b->kind_ == kString && a->text_ && b->text_) {
    uint64_t n = a->text_->Length();
    return n == b->text_->Length() &&
           std::memcmp(a->text_->Text(), b->text_->Text(), n) == 0;
  }
  // Reached by a number against a text, by an empty value and by strings without a text, even when
  // both sides lack one.
  return false;
}

}  // namespace gik
