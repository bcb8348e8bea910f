// Kernel status codes. Every llk operation returns one of these (0 is success);
// the feature engine extends the numbering with its own codes above 100.
#pragma once
#include <cstdint>

namespace llk {

using Status = uint32_t;

enum : Status {
  kOk = 0,
  kFailure = 1,            // a system error with no closer mapping
  kNoMemory = 2,           // out of memory, or a required argument missing
  kNoResources = 3,        // no system resources
  kRejected = 4,           // a system call rejected the request
  kNotFound = 5,
  kTimedOut = 6,
  kRefused = 7,            // thread support unavailable, or a wait failed
  kNotSupported = 8,       // also the default Init()
  kLimitReached = 9,       // no spare place and growth not allowed
  kEmpty = 10,             // nothing to take
  kClosed = 11,            // target closed, or access denied by the system
  kNoMapping = 12,         // no mapping for the address, or no buffer
  kKeyPresent = 13,
  kWaitBusy = 14,          // an earlier signal is still being taken up
  kOutOfRange = 15,        // index out of range
  kAborted = 16,           // aborted, or the producer is stopping
  kAlreadyRegistered = 17,
  kNameTooLong = 18,       // a generated name could not be formed
  kPending = 19,
  kAddressOutOfRange = 21,
};

}  // namespace llk
