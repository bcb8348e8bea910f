#include "llk/system/SystemStatus.h"

#include <cerrno>

#include "llk/platform/SystemError.h"

namespace llk {

Status StatusFromSystemError(int error) {
  switch (error) {
    case 0:
      return kOk;
#if defined(_WIN32)
    // The system's error numbers, grouped by what they tell the caller.
    case 1:     // invalid function
    case 5:     // access denied
    case 31:    // device not functioning
    case 87:    // invalid parameter
    case 122:   // buffer too small
    case 170:   // resource busy
    case 1117:  // device I/O error
    case 1617:  // device removed
    case 1784:  // invalid user buffer
      return kRejected;
    case 2:  // file not found
    case 3:  // path not found
      return kNotFound;
    case 8:  // not enough memory
      return kNoMemory;
    case 22:   // device does not understand the command
    case 32:   // file in use by another process
    case 998:  // invalid access to memory
      return kClosed;
    case 995:  // operation aborted
      return kAborted;
    case 997:  // I/O pending
      return kPending;
    case 1450:  // insufficient system resources
      return kNoResources;
#else
    // The same grouping over errno values of the same meaning.
    case EPERM:
    case EACCES:
    case ENOSYS:
    case EOPNOTSUPP:
    case EINVAL:
    case ERANGE:
    case EBUSY:
    case EIO:
    case ENODEV:
    case ENXIO:
      return kRejected;
    case ENOENT:
    case ENOTDIR:
      return kNotFound;
    case ENOMEM:
      return kNoMemory;
    case EFAULT:
    case ETXTBSY:
    case EROFS:
      return kClosed;
    case ECANCELED:
    case EINTR:
      return kAborted;
    case EINPROGRESS:
      return kPending;
    case EAGAIN:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
      return kNoResources;
    case ETIMEDOUT:
      return kTimedOut;
#endif
    default:
      return kFailure;
  }
}

Status LastSystemStatus() { return StatusFromSystemError(platform::LastSystemError()); }

}  // namespace llk
