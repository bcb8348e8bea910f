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

// Throws cToolError "<what>: <StatusText> (<status>)" unless status is 0.
void Check(KtrStatus status, const std::string& what);

}  // namespace ktrtool
