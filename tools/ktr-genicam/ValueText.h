// How ktr-genicam writes a value it read: numbers in the same form in every
// locale, so that dumps compare byte for byte.
#pragma once
#include <string>

#include "gik/cValue.h"

namespace ktrtool {

// Floats with 17 significant digits (they read back as the same double),
// integers in decimal, booleans as 1 or 0, texts as they are.
std::string ValueText(const gik::cValue* value);

}  // namespace ktrtool
