// The camera's messages to itself that wait to be handled, by what they are
// about. A new event about the same thing updates the waiting message
// instead of queueing another: while invalidation callbacks run (and hold
// the messages back) a burst of events costs one message per event kind or
// feature, and the callbacks then read the latest values.
//
// Touched only on the camera actor's turns.
#pragma once
#include <cstddef>
#include <unordered_map>

#include "llk/core/Ref.h"
#include "llk/runtime/cMessage.h"
#include "llk/text/cString.h"

namespace ktr {

struct cCameraMessageSlots {
  // Features with an invalidation waiting; a producer naming ever new ones
  // is cut off here.
  static constexpr size_t kMaxInvalidations = 1024;
  // Camera events 40000 … 40031, then overflow and error.
  static constexpr size_t kEventSlots = 34;
  static constexpr size_t kOverflowSlot = 32;
  static constexpr size_t kErrorSlot = 33;

  // Keyed by the interned name (one string per text).
  std::unordered_map<const llk::cString*, llk::Ref<llk::cMessage>> invalidations;
  llk::Ref<llk::cMessage> events[kEventSlots];
};

}  // namespace ktr
