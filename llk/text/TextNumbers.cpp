/*
 * Converts between text and numbers on top of std::from_chars and std::to_chars, which do not
 * consult the locale. The readers take a byte range, add the white space, sign and range handling
 * that from_chars lacks, and return where the number ended. The Parse functions wrap them for
 * NUL-terminated text: they measure it, choose hexadecimal or decimal, and turn a null end into
 * false. The formatters report through their result whether the text fitted. The functions share
 * no state, and an output value is stored only once a number has been read.
 */
#include "llk/text/TextNumbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace llk {
namespace {

bool IsHexText(const char* text) {
  // The tests run left to right and stop at the first mismatch, so a text shorter than three bytes
  // is never read past its NUL. Only a lower-case x counts, and "0x" alone is not hexadecimal
  // here.
  return text[0] == '0' && text[1] == 'x' && text[2] != 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }
bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }
// White space as the C library knows it in the "C" locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipSpace(const char* p, const char* last) {
  while (p < last && IsSpace(*p)) ++p;
  return p;
}

// Optional sign and decimal digits after white space; a magnitude beyond
// 64 bits gives 2^64 - 1 and sets overflow. Null when there is no digit.
const char* ReadSignedMagnitude(const char* first, const char* last, bool* negative,
                                uint64_t* magnitude, bool* overflow) {
  const char* p = SkipSpace(first, last);
  *negative = false;
  if (p < last && IsSign(*p)) {
    *negative = *p == '-';
    ++p;
  }
  if (p == last || !IsDigit(*p)) return nullptr;
  uint64_t v = 0;
  // On overflow from_chars leaves v alone but still moves its end pointer past the whole run of
  // digits, so the caller resumes after the number and not in the middle of it.
  const std::from_chars_result read = std::from_chars(p, last, v, 10);
  *overflow = read.ec == std::errc::result_out_of_range;
  if (*overflow) {
    v = std::numeric_limits<uint64_t>::max();
  } else if (read.ec != std::errc()) {
    return nullptr;
  }
  *magnitude = v;
  return read.ptr;
}

// Whether decimal digits (with a point and an exponent) that do not fit a
// double stand for a number too large for it rather than too small: the
// power of ten of the first significant digit decides. Such numbers lie
// beyond 1e308 or below 1e-324, so no precision is needed here.
bool DecimalTooLarge(const char* p, const char* end) {
  // Worked through: "123" gives 3 (0.123 times ten to the 3), "0.001" gives -2. With exponents,
  // "1e400" gives 1 + 400, too large, and "0.001e-400" gives -2 - 400, too small.
  int64_t magnitude = 0;  // the number is 0.d1d2... times ten to this
  bool significant = false;
  bool point = false;
  for (; p < end; ++p) {
    const char c = *p;
    if (c == '.') {
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    if (!significant) {
      if (c != '0') {
        significant = true;
        if (!point) magnitude = 1;
      } else if (point) {
        --magnitude;
      }
    } else if (!point) {
      ++magnitude;
    }
  }
  int64_t exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p < end && IsSign(*p)) negative = *p++ == '-';
    for (; p < end && IsDigit(*p); ++p) {
      // The digits are still consumed past this bound, but the exponent stops growing below 1e9,
      // so a very long one cannot overflow the sum.
      if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

// The same for hexadecimal digits: a binary exponent that is not negative
// makes a number too large.
bool HexTooLarge(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p == 'p' || *p == 'P') return !(p + 1 < end && p[1] == '-');
  }
  return true;
}

// Copies a formatted number into the caller's buffer, cut to size - 1
// bytes as snprintf cuts.
bool CopyOut(const char* text, size_t length, char* buffer, size_t size) {
  // Needs size to be at least 1, or size - 1 would wrap; the callers check that first. "12345"
  // into 4 bytes leaves "123" and answers false.
  const size_t kept = length < size ? length : size - 1;
  std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
  return kept == length;
}

}  // namespace

const char* ReadDouble(const char* first, const char* last, double* value) {
  if (!first || !last || !value || first >= last) return nullptr;
  const char* p = SkipSpace(first, last);
  bool negative = false;
  if (p < last && IsSign(*p)) {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes a '-' of its own; a second sign is no number.
  if (p == last || IsSign(*p)) return nullptr;
  // The sign is already taken off, so digits marks the unsigned number that from_chars reads and
  // that the range checks below scan again.
  const char* digits = p;
  std::chars_format format = std::chars_format::general;
  if (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    digits = p + 2;
    format = std::chars_format::hex;
  }
  double v = 0.0;
  std::from_chars_result read{digits, std::errc::invalid_argument};
  // In hexadecimal, from_chars is called only when something other than a sign follows the "0x";
  // otherwise "0x-1" would be read as -1. Skipping the call leaves the preset invalid_argument,
  // which leads to the plain 0 below.
  if (format == std::chars_format::general || (digits < last && !IsSign(*digits))) {
    read = std::from_chars(digits, last, v, format);
  }
  if (read.ec == std::errc::invalid_argument) {
    if (format != std::chars_format::hex) return nullptr;
    // "0x" without hexadecimal digits after it: the number is the 0.
    v = 0.0;
    // The end is the x itself, since only the 0 before it belongs to the number.
    read.ptr = p + 1;
  } else if (read.ec == std::errc::result_out_of_range) {
    // from_chars gives the same error for too large and too small and leaves v unset, so the text
    // itself has to decide between infinity and 0.
    const bool large = format == std::chars_format::hex ? HexTooLarge(digits, read.ptr)
                                                        : DecimalTooLarge(digits, read.ptr);
    v = large ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (read.ec != std::errc()) {
    return nullptr;
  }
  *value = negative ? -v : v;
  return read.ptr;
}

const char* ReadInt64(const char* first, const char* last, int64_t* value) {
  if (!first || !last || !value || first >= last) return nullptr;
  bool negative = false, overflow = false;
  uint64_t magnitude = 0;
  const char* end = ReadSignedMagnitude(first, last, &negative, &magnitude, &overflow);
  if (!end) return nullptr;
  constexpr uint64_t kMaxPositive = uint64_t(std::numeric_limits<int64_t>::max());
  // The overflow flag is not needed here, because its magnitude of 2^64 - 1 already exceeds both
  // limits. A magnitude of exactly 2^63 after a '-' takes the minimum directly, which is its exact
  // value and avoids negating a number int64_t cannot hold.
  if (negative) {
    *value = magnitude > kMaxPositive ? std::numeric_limits<int64_t>::min()
                                      : -int64_t(magnitude);
  } else {
    *value = magnitude > kMaxPositive ? std::numeric_limits<int64_t>::max() : int64_t(magnitude);
  }
  return end;
}

const char* ReadUInt64(const char* first, const char* last, uint64_t* value) {
  if (!first || !last || !value || first >= last) return nullptr;
  bool negative = false, overflow = false;
  uint64_t magnitude = 0;
  const char* end = ReadSignedMagnitude(first, last, &negative, &magnitude, &overflow);
  // "-1" wraps to 2^64 - 1. An overflowed magnitude is not negated, since that would turn 2^64 - 1
  // into 1.
  if (!end) return nullptr;
  *value = negative && !overflow ? uint64_t(0) - magnitude : magnitude;
  return end;
}

const char* ReadHex64(const char* first, const char* last, uint64_t* value) {
  if (!first || !last || !value || first >= last || !IsHexDigit(*first)) return nullptr;
  uint64_t v = 0;
  const std::from_chars_result read = std::from_chars(first, last, v, 16);
  if (read.ec == std::errc::result_out_of_range) {
    v = std::numeric_limits<uint64_t>::max();
  } else if (read.ec != std::errc()) {
    return nullptr;
  }
  *value = v;
  return read.ptr;
}

bool ParseUInt32(const char* text, uint32_t* value) {
  if (!text || !value) return false;
  const char* last = text + std::strlen(text);
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  // The prefix is tested at the very first byte, so " 0x10" or "-0x10" is read as decimal and
  // yields the 0 before the x.
  if (IsHexText(text)) {
    uint64_t v = 0;
    if (!ReadHex64(text + 2, last, &v)) return false;
    *value = v > kMax ? uint32_t(kMax) : uint32_t(v);
    return true;
  }
  bool negative = false, overflow = false;
  uint64_t magnitude = 0;
  if (!ReadSignedMagnitude(text, last, &negative, &magnitude, &overflow)) return false;
  // The limit applies to the magnitude before the sign: "-1" wraps to 4294967295, and
  // "-4294967296" gives 4294967295 because its magnitude is out of range.
  if (magnitude > kMax) {
    *value = uint32_t(kMax);
  } else {
    *value = negative ? uint32_t(0) - uint32_t(magnitude) : uint32_t(magnitude);
  }
  return true;
}

bool ParseUInt64(const char* text, uint64_t* value) {
  if (!text || !value) return false;
  const char* last = text + std::strlen(text);
  if (IsHexText(text)) return ReadHex64(text + 2, last, value) != nullptr;
  return ReadUInt64(text, last, value) != nullptr;
}

bool ParseInt64(const char* text, int64_t* value) {
  if (!text || !value) return false;
  const char* last = text + std::strlen(text);
  if (IsHexText(text)) {
    // Hexadecimal is the value's bit pattern.
    uint64_t bits = 0;
    // "0xFFFFFFFFFFFFFFFF" therefore gives -1.
    if (!ReadHex64(text + 2, last, &bits)) return false;
    *value = int64_t(bits);
    return true;
  }
  return ReadInt64(text, last, value) != nullptr;
}

bool ParseDouble(const char* text, double* value) {
  if (!text || !value) return false;
  // No prefix test is needed, as ReadDouble recognises "0x" itself, even after white space and a
  // sign: "-0x1.8p3" gives -12.
  return ReadDouble(text, text + std::strlen(text), value) != nullptr;
}

bool FormatInt64(char* buffer, size_t size, int64_t value) {
  if (!buffer || size == 0) return false;
  // The longest value, "-9223372036854775808", takes 20 bytes, so to_chars cannot run out of room.
  // It writes no NUL, hence the length taken from its end pointer.
  char text[24];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return CopyOut(text, size_t(result.ptr - text), buffer, size);
}

bool FormatDouble(char* buffer, size_t size, double value) {
  if (!buffer || size == 0) return false;
  // The largest double has 309 digits before the point.
  char text[336];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) {
    buffer[0] = '\0';
    return false;
  }
  return CopyOut(text, size_t(result.ptr - text), buffer, size);
}

bool FormatDoubleExact(char* buffer, size_t size, double value) {
  if (!buffer || size == 0) return false;
  // Handled before to_chars, which may write a sign for a NaN.
  if (std::isnan(value)) return CopyOut("nan", 3, buffer, size);
  if (std::isinf(value)) return value < 0 ? CopyOut("-inf", 4, buffer, size) : CopyOut("inf", 3, buffer, size);
  // Writes straight into the caller's buffer, keeping one byte for the NUL. A number that does not
  // fit leaves an empty text instead of a cut one, because cut digits would read back as another
  // value.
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
  // Only counts are checked, not order: "1.5e-3" passes, "-1.5e-3" has two signs and fails, "1e5"
  // has no point and fails, and a lone "." passes.
  return points == 1 && signs <= 1 && exponents <= 1;
}

bool LooksLikeInteger(const char* text) {
  if (!text) return false;
  const size_t length = std::strlen(text);
  if (length >= 3) {
    // A longer text without the prefix passes whatever it holds, even "abc", so true does not
    // promise that a number can be read.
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
