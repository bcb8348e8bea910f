#include "ktr/settings/SettingsText.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "llk/text/TextNumbers.h"

namespace ktr {
namespace {

// Numbers in settings files are read and written with std::from_chars and
// std::to_chars: they never follow the process locale (a decimal comma).

const char* const kTypeTexts[] = {"Unknown", "Integer", "Float",   "Enumeration", "String",
                                  "Boolean", "Command", "Raw",     "None"};

// A fixed set instead of std::isspace, which depends on the locale and is undefined for negative
// char values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text without the white space around it.
std::string_view Trimmed(const char* text) {
  std::string_view view(text);
  while (!view.empty() && IsSpace(view.front())) view.remove_prefix(1);
  while (!view.empty() && IsSpace(view.back())) view.remove_suffix(1);
  return view;
}

// A '+' in front of a number is allowed, as the C library reads it.
std::string_view WithoutPlus(std::string_view text) {
  if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

bool ParseInteger(std::string_view text, int64_t* value) {
  const char* end = text.data() + text.size();
  if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
    // Hexadecimal: the 64 bits as they are.
    uint64_t bits = 0;
    const std::from_chars_result read = std::from_chars(text.data() + 2, end, bits, 16);
    if (read.ec != std::errc() || read.ptr != end) return false;
    *value = static_cast<int64_t>(bits);
    return true;
  }
  text = WithoutPlus(text);
  int64_t v = 0;
  const std::from_chars_result read = std::from_chars(text.data(), end, v, 10);
  if (read.ec != std::errc() || read.ptr != end) return false;
  *value = v;
  return true;
}

// The whole text as one double, read as the C library reads it in the "C"
// locale (beyond the range: the nearest of zero and infinity).
bool ParseReal(std::string_view text, double* value) {
  const char* end = text.data() + text.size();
  double v = 0.0;
  if (text.empty() || IsSpace(text.front()) || llk::ReadDouble(text.data(), end, &v) != end) return false;
  *value = v;
  return true;
}

}  // namespace

const char* const kMaxIterationsDescription =
    "How often implementation shall try to write values to specific feature (due to complex "
    "feature dependencies, multiple write operations are sometimes necessary)";
const char* const kLoggingFileDescription = "Name and/or path for logging file";

// Works on a copy, so the caller's record stays as it was. A record of {7, 12, 0} comes back as
// {KtrPersistNoLUT, 5, 4}, while fields within range are kept.
KtrCameraSettingsRecord CorrectedSettings(const KtrCameraSettingsRecord* record) {
  KtrCameraSettingsRecord corrected{KtrPersistNoLUT, 5, 4};
  if (!record) return corrected;
  corrected = *record;
  if (corrected.persistType >= 3) corrected.persistType = KtrPersistNoLUT;
  if (corrected.maxIterations == 0 || corrected.maxIterations >= 10) corrected.maxIterations = 5;
  if (corrected.loggingLevel == 0 || corrected.loggingLevel >= 5) corrected.loggingLevel = 4;
  return corrected;
}

const char* TypeText(uint32_t type) { return type <= 8 ? kTypeTexts[type] : kTypeTexts[0]; }

uint32_t TypeFromText(const char* text) {
  if (!text) return 0;
  // Starts at 1 because "Unknown" needs no search: it falls through to the same 0 as unrecognised
  // text.
  for (uint32_t type = 1; type <= 8; ++type) {
    if (std::strcmp(text, kTypeTexts[type]) == 0) return type;
  }
  return 0;
}

const char* AccessText(bool readable, bool writable) {
  if (readable) return writable ? "R/W" : "R";
  return writable ? "W" : "None";
}

const char* PersistDescription(uint32_t persistType) {
  switch (persistType) {
    case KtrPersistAll: return "Persist all features";
    case KtrPersistStreamable: return "Persist streamable only features";
    default: return "Persist all features except LUTs";
  }
}

const char* LoggingDescription(uint32_t loggingLevel) {
  switch (loggingLevel) {
    case 0: return "Only messages marked with Info will be logged";
    case 1: return "Only messages marked with Info and Error will be logged";
    case 2: return "Only messages marked with Info, Error and Warning will be logged";
    case 3: return "Only messages marked with Info, Error, Warning and Debug will be logged";
    default: return "All messages will be logged (Info, Error, Warning, Debug, Trace)";
  }
}

std::string FormatValue(uint32_t type, const cFeatureValue& value) {
  char buffer[64];
  switch (type) {
    case KtrTypeInteger: {
      const std::to_chars_result made = std::to_chars(buffer, buffer + sizeof buffer, value.integer);
      return std::string(buffer, made.ptr);
    }
    case KtrTypeFloat: {
      if (std::isnan(value.real)) return "nan";
      // The shortest text that reads back as the same double.
      const std::to_chars_result made = std::to_chars(buffer, buffer + sizeof buffer, value.real);
      return std::string(buffer, made.ptr);
    }
    case KtrTypeEnumeration:
    case KtrTypeString:
      return value.text;
    case KtrTypeBoolean:
      return value.flag ? "True" : "False";
    default:
      return std::string();
  }
}

bool ParseValue(uint32_t type, const char* text, cFeatureValue* value) {
  if (!text || !value) return false;
  if (type == KtrTypeString) {
    value->text = text;
    return true;
  }
  const std::string_view trimmed = Trimmed(text);
  switch (type) {
    case KtrTypeInteger:
      return !trimmed.empty() && ParseInteger(trimmed, &value->integer);
    case KtrTypeFloat:
      return !trimmed.empty() && ParseReal(trimmed, &value->real);
    case KtrTypeEnumeration:
      if (trimmed.empty()) return false;
      value->text = trimmed;
      return true;
    case KtrTypeBoolean:
      value->flag = trimmed == "true" || trimmed == "True" || trimmed == "TRUE";
      return true;
    default:
      return false;
  }
}

// The tolerance grows with the larger magnitude: near 1000 it is about 0.00012, so 1000.0 and
// 1000.0001 are equal. Against exactly zero only zero is equal, as the difference is then the
// whole scale.
bool FloatsEqual(double a, double b) {
  if (a == b) return true;
  // NaN never equals itself under ==, so without this a stored NaN would always seem changed.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // Equal infinities have returned above. Past this point an infinite scale would make the
  // tolerance infinite and match any number.
  if (std::isinf(a) || std::isinf(b)) return false;
  // Single precision keeps 24 bits: values that far apart or closer are the
  // same value to a six-decimal writer and to the float-backed registers.
  const double scale = std::fmax(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= scale * FLT_EPSILON;
}

bool HasXmlExtension(const char* path, bool* hasDot) {
  const char* name = std::strrchr(path, '/');
  // Cuts off the directories first, so the dot in "/a.b/settings" is not taken for an extension.
  name = name ? name + 1 : path;
  const char* dot = std::strrchr(name, '.');
  if (hasDot) *hasDot = dot != nullptr;
  // Case-sensitive and a substring test: "cam.xmlx" passes, "cam.XML" and "cam.xml.bak" do not.
  return dot && std::strstr(dot + 1, "xml") != nullptr;
}

}  // namespace ktr
