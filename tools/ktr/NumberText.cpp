/*
 * Converts numbers to text and back through to_chars and from_chars, with snprintf only for
 * integer forms, so the process locale has no say in the result. ParseDigits reads the digits for
 * all integer forms: ParseInteger first takes off blanks, sign and 0x, while the address parsers
 * split the text and hand over one piece at a time. ParseIntegerText joins these, trying a plain
 * integer before the address forms. Callers must go by the returned bool, since ParseUnsigned may
 * have stored the leading digits of a text it refuses.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace ktrtool {

namespace {

// Narrows the view without copying, so the result lives only as long as the caller's text.
std::string_view Trimmed(std::string_view text) {
  // A fixed set of blanks instead of isspace, whose answer depends on the locale.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Digits only, the whole text, in the base.
bool ParseDigits(std::string_view digits, int base, uint64_t* value, bool* outOfRange) {
  if (digits.empty()) return false;
  const char* end = digits.data() + digits.size();
  // For an unsigned target from_chars takes neither a sign nor a 0x prefix. That is why "--5"
  // fails once ParseInteger has taken off the first minus.
  const auto [ptr, error] = std::from_chars(digits.data(), end, *value, base);
  // Tested before the range error: from_chars runs past all matching digits even on overflow, so
  // twenty nines followed by an "x" count as no number, not as one out of range.
  if (ptr != end) return false;
  if (error == std::errc::result_out_of_range) {
    *outOfRange = true;
    return false;
  }
  return error == std::errc();
}

}  // namespace

std::string FloatText(double value) {
  // The shortest form of a double needs at most 24 characters, so the result is used without an
  // error check.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string FixedText(double value, int decimals) {
  // Room for the largest double in fixed notation and the decimals.
  char text[std::numeric_limits<double>::max_exponent10 + 64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // Reached when too many decimals are asked for: 1e308 has 309 digits, which with sign and point
  // leaves room for 61 decimals.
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
  // More than two characters are required, so a bare "0x" stays decimal and fails at the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  if (!ParseDigits(text, base, &magnitude, outOfRange)) return false;
  // The negative side reaches one further: -9223372036854775808 has the magnitude 2^63, which is
  // accepted with a minus and out of range without one. Reading the magnitude unsigned is what
  // lets it fit at all.
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  if (magnitude > limit) {
    *outOfRange = true;
    return false;
  }
  *value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  return true;
}

// Overflow and malformed text both end as plain false here.
bool ParseUnsigned(std::string_view text, uint64_t* value) {
  bool outOfRange = false;
  return ParseDigits(Trimmed(text), 10, value, &outOfRange);
}

namespace {

constexpr std::string_view kIPv4 = "IPV4Address";
constexpr std::string_view kMAC = "MACAddress";
constexpr std::string_view kHex = "HexNumber";

// Splits at the separator into exactly `parts` pieces.
bool SplitInto(std::string_view text, char separator, size_t parts, std::string_view* out) {
  for (size_t i = 0; i < parts; ++i) {
    // The last piece takes all that remains, including surplus separators: "1.2.3.4.5" leaves
    // "4.5" as the fourth piece, which ParseDigits then refuses.
    const size_t end = i + 1 < parts ? text.find(separator) : text.size();
    if (end == std::string_view::npos) return false;
    out[i] = text.substr(0, end);
    // Steps over the separator too, except at the end of the text, where there is none to remove.
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  return true;
}

bool ParseDottedQuad(std::string_view text, uint64_t* value) {
  std::string_view parts[4];
  if (text.find(':') != std::string_view::npos || !SplitInto(text, '.', 4, parts)) return false;
  uint64_t v = 0;
  for (const auto& part : parts) {
    uint64_t byte = 0;
    bool over = false;
    if (part.empty() || part.size() > 3 || !ParseDigits(part, 10, &byte, &over) || byte > 255) return false;
    v = (v << 8) | byte;
  }
  *value = v;
  return true;
}

bool ParseMac(std::string_view text, uint64_t* value) {
  // One colon anywhere settles the separator, so a text mixing ':' and '-' is refused.
  const char separator = text.find(':') != std::string_view::npos ? ':' : '-';
  std::string_view parts[6];
  if (!SplitInto(text, separator, 6, parts)) return false;
  uint64_t v = 0;
  for (const auto& part : parts) {
    uint64_t byte = 0;
    bool over = false;
    // Two hex digits cannot exceed 255, so no range check is needed as in the dotted quad.
    if (part.empty() || part.size() > 2 || !ParseDigits(part, 16, &byte, &over)) return false;
    v = (v << 8) | byte;
  }
  *value = v;
  return true;
}

}  // namespace

bool IsTextRepresentation(std::string_view representation) {
  return representation == kIPv4 || representation == kMAC || representation == kHex;
}

std::string IntegerText(int64_t value, std::string_view representation) {
  // Shifts work on the unsigned bits, so a negative value gives its two's complement bytes: -1 as
  // an IPv4 address is 255.255.255.255.
  const uint64_t bits = uint64_t(value);
  char text[32];
  if (representation == kIPv4) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(bits >> 24 & 255), unsigned(bits >> 16 & 255),
                  unsigned(bits >> 8 & 255), unsigned(bits & 255));
    return text;
  }
  if (representation == kMAC) {
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", unsigned(bits >> 40 & 255),
                  unsigned(bits >> 32 & 255), unsigned(bits >> 24 & 255), unsigned(bits >> 16 & 255),
                  unsigned(bits >> 8 & 255), unsigned(bits & 255));
    return text;
  }
  if (representation == kHex) {
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(bits));
    return text;
  }
  return std::to_string(value);
}

bool ParseIntegerText(std::string_view text, int64_t* value, bool* outOfRange) {
  if (ParseInteger(text, value, outOfRange)) return true;
  // A plain number that is too large is final. For other failures *outOfRange stays false while
  // the address forms are tried.
  if (*outOfRange) return false;
  text = Trimmed(text);
  uint64_t v = 0;
  if (ParseDottedQuad(text, &v) || ParseMac(text, &v)) {
    *value = int64_t(v);
    return true;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string HexBytesText(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

bool ParseFloat(std::string_view text, double* value) {
  text = Trimmed(text);
  // from_chars reads a minus sign only.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this, "+-5" would pass as -5 once the plus is gone.
    if (!text.empty() && text.front() == '-') return false;
  }
  const char* end = text.data() + text.size();
  double v = 0;
  const auto [ptr, error] = std::from_chars(text.data(), end, v, std::chars_format::general);
  // from_chars also accepts "inf" and "nan", hence the finite check; "1e999" fails by its range
  // error. *value is left alone on failure.
  if (ptr != end || error != std::errc() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace ktrtool
