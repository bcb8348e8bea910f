// Text-to-number and number-to-text functions shared by the engine, the
// settings code and the configuration reader.
//
// Parsing follows the C library's scanning rules: leading white space is
// skipped and bytes after the number are ignored. A text of three bytes or more
// that begins with "0x" is read as hexadecimal.
#pragma once
#include <cstddef>
#include <cstdint>

namespace llk {

// The value of one hexadecimal digit (either case), or -1.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each returns true when one value was read; the output is untouched otherwise.
bool ParseUInt32(const char* text, uint32_t* value);
bool ParseUInt64(const char* text, uint64_t* value);
bool ParseInt64(const char* text, int64_t* value);
bool ParseDouble(const char* text, double* value);

// Write the value as "%" PRId64 / "%lf" into buffer (cut to size - 1 bytes).
// True when the whole text fitted.
bool FormatInt64(char* buffer, size_t size, int64_t value);
bool FormatDouble(char* buffer, size_t size, double value);
// The shortest text that reads back as exactly the same double, in plain
// decimal or exponent notation ("0.1", "1e-09", "123456.789012345"), which
// "%lf" and strtod read; "inf", "-inf" and "nan" for the special values.
bool FormatDoubleExact(char* buffer, size_t size, double value);

// Cheap shape tests used before choosing how to read a value text.
// A float needs exactly one '.', at most one sign and one exponent letter,
// and nothing but digits, signs, '.', 'E' and 'e'.
bool LooksLikeFloat(const char* text);
// Up to two bytes: empty, or digits with at most one sign character. Longer
// texts pass unless they begin with "0x" and hold a non-hexadecimal byte after
// it; the scanning function decides the rest.
bool LooksLikeInteger(const char* text);

}  // namespace llk
