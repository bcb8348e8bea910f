/*
 * Turns typed feature values into text and back, and supplies the fixed words and default settings
 * that go with them. FormatValue and ParseValue are counterparts that switch on the same type
 * code, and a caller keeps that code beside the value because cFeatureValue does not record which
 * member is in use. Type codes pass through one table in both directions, so a text made by
 * TypeText reads back through TypeFromText. The functions share no state beyond the constant
 * table, and the number parsers store a result only after the whole text has been accepted.
 */
#include "ktr/settings/SettingsText.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "llk/text/TextNumbers.h"

namespace ktr {
namespace {

// Indexed by type code, so the order is part of the format: "Float" at index 2 is both what code 2
// writes and what reads back as 2.
const char* const kTypeTexts[] = {"Unknown", "Integer", "Float",   "Enumeration", "String",
                                  "Boolean", "Command", "Raw",     "None"};

// A fixed set instead of std::isspace, which depends on the locale and is undefined for negative
// char values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// True for an empty rest too, so a number that ends the text passes.
bool OnlySpaceFrom(const char* p) {
  while (*p && IsSpace(*p)) ++p;
  return *p == '\0';
}

// Accepts decimal with a sign, or hexadecimal after a lower-case "0x". A leading zero does not
// mean octal: "010" is 10.
bool ParseInteger(const char* text, int64_t* value) {
  while (IsSpace(*text)) ++text;
  if (!*text) return false;
  char* end = nullptr;
  // The strto functions set errno on overflow but never clear it, so an old ERANGE would reject a
  // good number.
  errno = 0;
  int64_t v;
  if (text[0] == '0' && text[1] == 'x' && text[2]) {
    // Read as unsigned so that all 64 bits fit: "0xFFFFFFFFFFFFFFFF" becomes -1, where a signed
    // read would report overflow.
    const unsigned long long bits = std::strtoull(text + 2, &end, 16);
    v = static_cast<int64_t>(bits);
  } else {
    v = std::strtoll(text, &end, 10);
  }
  // Three refusals: no digits at all, a value beyond 64 bits, and trailing text such as the "abc"
  // in "12abc".
  if (end == text || errno == ERANGE || !OnlySpaceFrom(end)) return false;
  *value = v;
  return true;
}

bool ParseReal(const char* text, double* value) {
  while (IsSpace(*text)) ++text;
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  // strtod also takes "inf" and "nan", and expects the decimal point of the current C locale.
  const double v = std::strtod(text, &end);
  // Under- and overflow are kept (strtod gives the nearest value).
  if (end == text || !OnlySpaceFrom(end)) return false;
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
    case KtrTypeInteger:
      llk::FormatInt64(buffer, sizeof buffer, value.integer);
      return buffer;
    case KtrTypeFloat:
      llk::FormatDoubleExact(buffer, sizeof buffer, value.real);
      return buffer;
    case KtrTypeEnumeration:
    case KtrTypeString:
      return value.text;
    case KtrTypeBoolean:
      return value.flag ? "True" : "False";
    default:
      return std::string();
  }
}

// The result tells whether the text was usable. An empty text is a valid string but no enumeration
// symbol.
bool ParseValue(uint32_t type, const char* text, cFeatureValue* value) {
  if (!text || !value) return false;
  switch (type) {
    case KtrTypeInteger:
      return ParseInteger(text, &value->integer);
    case KtrTypeFloat:
      return ParseReal(text, &value->real);
    case KtrTypeEnumeration:
      if (!*text) return false;
      value->text = text;
      return true;
    case KtrTypeString:
      value->text = text;
      return true;
    case KtrTypeBoolean:
      // Any other text, even "1", is stored as false and still counts as a success.
      value->flag = std::strcmp(text, "true") == 0 || std::strcmp(text, "True") == 0 ||
                    std::strcmp(text, "TRUE") == 0;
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
