/*
 * Folds several internal number ranges into the public status codes, with the sign and size of the
 * value choosing the path. Zero is success, -1000 to -1 passes through unchanged, positive values
 * go through the first switch and values below -1000 through the second. Several inputs share one
 * result, so the mapping cannot be reversed.
 */
#include "PublicStatus.h"

namespace ktr {

KtrStatus ToPublicStatus(int64_t internal) {
  if (internal == 0) return KtrStatusOk;
  // Public codes stop here, so mapping a result twice is harmless: -14 stays -14. Without this
  // test they would reach the last switch and all become KtrStatusFailed.
  if (internal >= -1000 && internal <= -1) return static_cast<KtrStatus>(internal);
  if (internal > 0) {
    switch (internal) {
      case 2: case 3: return KtrStatusNoResources;
      case 4: case 12: return KtrStatusFault;
      case 5: return KtrStatusUnknownId;
      case 6: return KtrStatusTimedOut;
      case 8: return KtrStatusUnimplemented;
      case 9: case 10: case 15: return KtrStatusValueRejected;
      case 11: case 16: return KtrStatusIncomplete;
      case 18: return KtrStatusTruncated;
      case 105: return KtrStatusTypeMismatch;
      case 106: case 107: case 108: return KtrStatusAccessDenied;
      // A positive status without its own case, such as 1 or 7, ends here.
      default: return KtrStatusFailed;
    }
  }
  // GenTL codes: -1001 and below.
  switch (internal) {
    case -1002: case -1003: return KtrStatusFault;              // not initialised, not implemented
    case -1004: case -1005: case -1014: return KtrStatusAccessDenied;  // in use, denied, unavailable
    case -1006: return KtrStatusInvalidHandle;
    case -1007: return KtrStatusUnknownId;
    case -1009: case -1017: return KtrStatusNullPointer;        // invalid parameter, invalid index
    case -1010: return KtrStatusIoFailure;
    case -1011: return KtrStatusTimedOut;
    case -1012: case -10000: return KtrStatusIncomplete;         // abort, custom id
    case -1013: case -1016: return KtrStatusTruncated;           // invalid buffer, buffer too small
    case -1019: return KtrStatusValueRejected;
    case -1020: case -1021: return KtrStatusNoResources;
    default: return KtrStatusFailed;
  }
}

}  // namespace ktr
