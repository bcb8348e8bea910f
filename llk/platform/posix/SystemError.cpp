/*
 * Reads and sets errno, which each thread has for itself.
 */
#include "llk/platform/SystemError.h"

#include <cerrno>

namespace llk::platform {

int LastSystemError() { return errno; }

void SetLastSystemError(int error) { errno = error; }

}  // namespace llk::platform
