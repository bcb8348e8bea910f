#pragma once
#include <cstdint>

#include "KeltraC.h"

namespace ktr {

// Maps any internal result (kernel and engine statuses, raw GenTL codes, or an
// already public code) to the public KtrStatus. Every export ends with it.
KtrStatus ToPublicStatus(int64_t internal);

}  // namespace ktr
