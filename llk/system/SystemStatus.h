// Mapping of operating-system error numbers to kernel status codes.
#pragma once
#include "llk/core/Status.h"

namespace llk {

// The status of the same meaning as the system error number (0 gives 0; an
// error with no closer mapping gives kFailure).
Status StatusFromSystemError(int error);
// The same for the calling thread's last system error.
Status LastSystemStatus();

}  // namespace llk
