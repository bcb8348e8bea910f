#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ktrtool {

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Digits only, the whole text, in the base.
bool ParseDigits(std::string_view digits, int base, uint64_t* value, bool* outOfRange) {
  if (digits.empty()) return false;
  const char* end = digits.data() + digits.size();
  const auto [ptr, error] = std::from_chars(digits.data(), end, *value, base);
  if (ptr != end) return false;
  if (error == std::errc::result_out_of_range) {
    *outOfRange = true;
    return false;
  }
  return error == std::errc();
}

}  // namespace

std::string FloatText(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string FixedText(double value, int decimals) {
  // Room for the largest double in fixed notation and the decimals.
  char text[std::numeric_limits<double>::max_exponent10 + 64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return FloatText(value);
  return std::string(text, result.ptr);
}

bool ParseInteger(std::string_view text, int64_t* value, bool* outOfRange) {
  *outOfRange = false;
  text = Trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  if (!ParseDigits(text, base, &magnitude, outOfRange)) return false;
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  if (magnitude > limit) {
    *outOfRange = true;
    return false;
  }
  *value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  return true;
}

bool ParseUnsigned(std::string_view text, uint64_t* value) {
  bool outOfRange = false;
  return ParseDigits(Trimmed(text), 10, value, &outOfRange);
}

bool ParseFloat(std::string_view text, double* value) {
  text = Trimmed(text);
  // from_chars reads a minus sign only.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  const char* end = text.data() + text.size();
  double v = 0;
  const auto [ptr, error] = std::from_chars(text.data(), end, v, std::chars_format::general);
  if (ptr != end || error != std::errc() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace ktrtool
