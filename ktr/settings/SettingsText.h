// What the settings save and load share: the corrected settings record, the
// texts of types, access modes and descriptions in a settings document, and
// the value texts.
#pragma once
#include <cstdint>
#include <string>

#include "KeltraC.h"

namespace ktr {

// The record as used: null means {KtrPersistNoLUT, 5, 4}; a persist type of 3
// or more becomes KtrPersistNoLUT, a maxIterations of 0 or 10 or more 5, a
// logging level of 0 or 5 or more 4.
KtrCameraSettingsRecord CorrectedSettings(const KtrCameraSettingsRecord* record);

// "Integer" ... "None" for the codes 1 ... 8, "Unknown" for any other.
const char* TypeText(uint32_t type);
// The code of a type text; 0 for text it does not know (or null).
uint32_t TypeFromText(const char* text);
// Integer, Float, Enumeration, String and Boolean: the types with a value text.
inline bool HasValueText(uint32_t type) { return type >= KtrTypeInteger && type <= KtrTypeBoolean; }
// "R/W", "R", "W" or "None".
const char* AccessText(bool readable, bool writable);

const char* PersistDescription(uint32_t persistType);
const char* LoggingDescription(uint32_t loggingLevel);
extern const char* const kMaxIterationsDescription;
extern const char* const kLoggingFileDescription;

// One stored value; only the member of its type is used.
struct cFeatureValue {
  int64_t integer = 0;
  double real = 0.0;
  std::string text;  // enumeration symbol or string
  bool flag = false;
};

// The value's text: integers in decimal, floats in the shortest form that
// reads back as the same double ("inf", "-inf", "nan" for the special
// values), booleans "True" or "False". Numbers never follow the locale.
std::string FormatValue(uint32_t type, const cFeatureValue& value);
// Reads a value text of the type: false, and the value untouched, when the
// text is no value of that type. White space around the value is no part of
// it, except for strings, whose text is taken as it is. Numbers are read the
// same in every locale, with a '.' as the decimal point; integers may be "0x"
// hexadecimal, and a float beyond the double range reads as infinity or zero.
// Booleans read "true", "True" or "TRUE" as true and any other text as false.
bool ParseValue(uint32_t type, const char* text, cFeatureValue* value);

// Float equality for settings: equal within single precision, so values
// written by older writers with six decimals still compare equal.
bool FloatsEqual(double a, double b);

// True when the text after the file name's last '.' contains "xml"; *hasDot
// tells whether the name has a '.' at all.
bool HasXmlExtension(const char* path, bool* hasDot);

}  // namespace ktr
