/*
 * Picks a text form by the value's kind: numbers go through a stack buffer, booleans and texts
 * return early. A double needs at most 24 characters here, as in -1.2345678901234567e-308.
 */
#include "ValueText.h"

#include <charconv>

namespace ktrtool {

std::string ValueText(const gik::cValue* value) {
  // to_chars writes as printf does in the "C" locale, whatever the process's.
  char text[64];
  std::to_chars_result written{};
  switch (value->GetKind()) {
    case gik::cValue::kDouble:
      written = std::to_chars(text, text + sizeof text, value->AsDouble(), std::chars_format::general, 17);
      break;
    case gik::cValue::kUnsigned:
      written = std::to_chars(text, text + sizeof text, value->AsUInt64());
      break;
    case gik::cValue::kBoolean:
      return value->AsBool() ? "1" : "0";
    case gik::cValue::kString:
      return value->TextOrNull() ? value->TextOrNull() : "";
    default:
      written = std::to_chars(text, text + sizeof text, value->AsInt64());
  }
  // to_chars writes no terminating null, so the end pointer sets the length.
  return std::string(text, written.ptr);
}

}  // namespace ktrtool
