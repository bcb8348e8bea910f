/*
 * Converts numbers to and from text with the C scanning and printing functions, and with to_chars
 * where a double must survive the round trip. Parsers scan into a local variable and store the
 * result only after one value was read. Formatters write into the caller's buffer and report
 * whether the text fitted. The shape tests look at bytes without converting them, and no state is
 * kept between calls.
 */
#include "llk/text/TextNumbers.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace llk {
namespace {

// Stops at the first mismatch, so "" and "0" are not read past their terminator. A bare "0x" fails
// here and goes to the decimal scan, which reads 0.
bool IsHexText(const char* text) {
  return text[0] == '0' && text[1] == 'x' && text[2] != 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// snprintf returns the length of the whole text without the terminator, so 5 characters need a
// size of at least 6.
bool Fitted(int written, size_t size) {
  return written >= 0 && static_cast<size_t>(written) < size;
}

}  // namespace

bool ParseUInt32(const char* text, uint32_t* value) {
  if (!text || !value) return false;
  unsigned int v = 0;
  const int n = IsHexText(text) ? std::sscanf(text, "0x%x", &v) : std::sscanf(text, "%u", &v);
  if (n != 1) return false;
  *value = v;
  return true;
}

bool ParseUInt64(const char* text, uint64_t* value) {
  if (!text || !value) return false;
  unsigned long long v = 0;
  const int n = IsHexText(text) ? std::sscanf(text, "0x%llx", &v) : std::sscanf(text, "%llu", &v);
  if (n != 1) return false;
  *value = v;
  return true;
}

bool ParseInt64(const char* text, int64_t* value) {
  if (!text || !value) return false;
  int n;
  int64_t v = 0;
  if (IsHexText(text)) {
    unsigned long long bits = 0;
    n = std::sscanf(text, "0x%llx", &bits);
    // Keeps the bit pattern, so "0xffffffffffffffff" gives -1.
    v = static_cast<int64_t>(bits);
  } else {
    n = std::sscanf(text, "%" SCNd64, &v);
  }
  if (n != 1) return false;
  *value = v;
  return true;
}

bool ParseDouble(const char* text, double* value) {
  if (!text || !value) return false;
  double v = 0;
  if (std::sscanf(text, "%lf", &v) != 1) return false;
  *value = v;
  return true;
}

bool FormatInt64(char* buffer, size_t size, int64_t value) {
  if (!buffer || size == 0) return false;
  return Fitted(std::snprintf(buffer, size, "%" PRId64, value), size);
}

bool FormatDouble(char* buffer, size_t size, double value) {
  if (!buffer || size == 0) return false;
  return Fitted(std::snprintf(buffer, size, "%lf", value), size);
}

bool FormatDoubleExact(char* buffer, size_t size, double value) {
  if (!buffer || size == 0) return false;
  if (std::isnan(value)) return Fitted(std::snprintf(buffer, size, "nan"), size);
  if (std::isinf(value)) return Fitted(std::snprintf(buffer, size, value < 0 ? "-inf" : "inf"), size);
  // to_chars writes no terminator, so one byte is held back for it; a size of 1 leaves no room and
  // fails.
  const std::to_chars_result result = std::to_chars(buffer, buffer + size - 1, value);
  if (result.ec != std::errc()) {
    buffer[0] = '\0';
    return false;
  }
  *result.ptr = '\0';
  return true;
}

bool LooksLikeFloat(const char* text) {
  if (!text || !*text) return false;
  int points = 0, signs = 0, exponents = 0;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (IsDigit(c)) continue;
    if (c == '.') {
      ++points;
    } else if (IsSign(c)) {
      ++signs;
    } else if (c == 'e' || c == 'E') {
      ++exponents;
    } else {
      return false;
    }
  }
  // "1.5e-3" counts 1, 1 and 1 and passes; "1e5" has no point and fails. The order of the
  // characters is not checked.
  return points == 1 && signs <= 1 && exponents <= 1;
}

bool LooksLikeInteger(const char* text) {
  if (!text) return false;
  const size_t length = std::strlen(text);
  if (length >= 3) {
    if (text[0] != '0' || text[1] != 'x') return true;
    for (const char* p = text + 2; *p; ++p) {
      if (!IsHexDigit(*p)) return false;
    }
    return true;
  }
  int signs = 0;
  for (const char* p = text; *p; ++p) {
    if (IsSign(*p)) {
      ++signs;
    } else if (!IsDigit(*p)) {
      return false;
    }
  }
  return signs <= 1;
}

}  // namespace llk
