// Library statuses in words, for messages that never show a bare number.
#pragma once
#include <string>

#include "KeltraC.h"

namespace ktrtool {

// "not writable now (access denied)"-style text of a status; generic wording.
const char* StatusText(KtrStatus status);

// The reason a feature call failed, worded for the feature: a read or a
// write (access denied means "not readable now" or "not writable now").
std::string FeatureStatusText(KtrStatus status, bool writing);

// The status's name ("KtrStatusUnknownId"), from the library's own table;
// "status <number>" for a value the library does not name.
std::string StatusName(KtrStatus status);

// Throws cToolError "<what>: <StatusText> (<StatusName>)" unless status is 0.
void Check(KtrStatus status, const std::string& what);

}  // namespace ktrtool
