// Text-to-number and number-to-text functions shared by the engine, the
// settings code and the configuration reader.
//
// Every function here reads and writes numbers the same way whatever the
// process's locale: a point is the decimal separator and nothing groups
// digits (an application's toolkit may switch LC_NUMERIC to a locale with a
// decimal comma at start-up).
//
// Parsing follows the C library's scanning rules in the "C" locale: leading
// white space is skipped and bytes after the number are ignored. A text of
// three bytes or more that begins with "0x" is read as hexadecimal.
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

// Readers of one number at the start of the bytes [first, last), as strtod,
// strtoll and strtoull read in the "C" locale: white space and one sign are
// taken first, reading stops at the first byte that does not continue the
// number. They return the end of what was read, or null when no number is
// there (the output is untouched then).
// A double: decimal or hexadecimal ("0x1.8p3") notation, "inf", "infinity"
// and "nan" in either case. Beyond the range of a double the result is an
// infinity, below it 0 (each with the sign read).
const char* ReadDouble(const char* first, const char* last, double* value);
// Decimal digits; a value beyond the signed range gives its nearest end.
const char* ReadInt64(const char* first, const char* last, int64_t* value);
// Decimal digits; a '-' negates in unsigned arithmetic (as strtoull does),
// a magnitude beyond 2^64 - 1 gives 2^64 - 1.
const char* ReadUInt64(const char* first, const char* last, uint64_t* value);
// Hexadecimal digits only (no white space, sign or "0x"); a value beyond 64
// bits gives 2^64 - 1.
const char* ReadHex64(const char* first, const char* last, uint64_t* value);

// Each returns true when one value was read; the output is untouched otherwise.
// Values beyond the target's range give its nearest end.
bool ParseUInt32(const char* text, uint32_t* value);
bool ParseUInt64(const char* text, uint64_t* value);
bool ParseInt64(const char* text, int64_t* value);
bool ParseDouble(const char* text, double* value);

// Write the value in decimal (FormatDouble with six digits after the point,
// as "%lf" in the "C" locale) into buffer, cut to size - 1 bytes. True when
// the whole text fitted.
bool FormatInt64(char* buffer, size_t size, int64_t value);
bool FormatDouble(char* buffer, size_t size, double value);
// The shortest text that reads back as exactly the same double, in plain
// decimal or exponent notation ("0.1", "1e-09", "123456.789012345"), which
// ParseDouble reads; "inf", "-inf" and "nan" for the special values.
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
