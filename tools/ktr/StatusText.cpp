/*
 * Turns library statuses into wording for people and into exceptions. StatusText is the base
 * table; FeatureStatusText replaces a few entries with feature wording and falls back to it for
 * the rest. Check joins StatusText with StatusName, so its message carries both the plain words
 * and the name to search for.
 */
#include "StatusText.h"

#include "cToolError.h"

namespace ktrtool {

// Returns string literals, so the pointer stays valid and needs no freeing. Statuses without a
// case share the default text.
const char* StatusText(KtrStatus status) {
  switch (status) {
    case KtrStatusOk: return "done";
    case KtrStatusFault: return "internal fault";
    case KtrStatusNotStarted: return "the library is not started";
    case KtrStatusUnknownId: return "not known";
    case KtrStatusInvalidHandle: return "the handle names nothing open";
    case KtrStatusNotCamera: return "not an open camera";
    case KtrStatusAccessDenied: return "access denied";
    case KtrStatusNullPointer: return "a required argument is missing";
    case KtrStatusSizeMismatch: return "record size mismatch";
    case KtrStatusTruncated: return "more exists than fits";
    case KtrStatusTypeMismatch: return "wrong data type";
    case KtrStatusValueRejected: return "value not accepted";
    case KtrStatusTimedOut: return "timed out";
    case KtrStatusFailed: return "failed";
    case KtrStatusNoResources: return "out of memory or system resources";
    case KtrStatusCallNotAllowed: return "not allowed now";
    case KtrStatusNoProducer: return "no GenTL producer found";
    case KtrStatusUnimplemented: return "not supported";
    case KtrStatusIncomplete: return "incomplete or not ready";
    case KtrStatusIoFailure: return "input/output error";
    default: return "unexpected failure";
  }
}

std::string FeatureStatusText(KtrStatus status, bool writing) {
  switch (status) {
    case KtrStatusUnknownId: return "no such feature";
    case KtrStatusAccessDenied: return writing ? "not writable now" : "not readable now";
    case KtrStatusValueRejected: return "value not accepted (out of range, off the increment or no such entry)";
    case KtrStatusTypeMismatch: return "the feature has another data type";
    case KtrStatusIncomplete: return "the camera's features are not available";
    default: return StatusText(status);
  }
}

std::string StatusName(KtrStatus status) {
  const std::string text = KtrStatusText(status);
  // The name is what stands before the first " (" in the library's text. Both tests must pass, the
  // prefix and the bracket, or the number is shown instead.
  const size_t cut = text.find(" (");
  if (text.rfind("KtrStatus", 0) != 0 || cut == std::string::npos)
    return "status " + std::to_string(status);
  return text.substr(0, cut);
}

// With status KtrStatusTimedOut and what "opening A", the message starts "opening A: timed out (".
void Check(KtrStatus status, const std::string& what) {
  if (status == KtrStatusOk) return;
  throw cToolError(what + ": " + StatusText(status) + " (" + StatusName(status) + ")");
}

}  // namespace ktrtool
