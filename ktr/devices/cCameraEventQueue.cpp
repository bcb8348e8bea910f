/*
 * Keeps the waiting events in a ring: head_ is the oldest entry, and the count_ entries from there
 * on, wrapping at length_, are the ones that wait.
 */
#include "ktr/devices/cCameraEventQueue.h"

#include <algorithm>
#include <new>

#include "llk/system/cXMLBundle.h"

namespace ktr {

uint32_t cCameraEventQueue::LengthFrom(const llk::cXMLBundle* configuration) {
  uint32_t length = kDefaultLength;
  if (configuration) configuration->GetUInt32(kLengthKey, &length);
  return std::clamp(length, kMinimumLength, kMaximumLength);
}

bool cCameraEventQueue::Init(uint32_t length) {
  length = std::clamp(length, kMinimumLength, kMaximumLength);
  ring_.reset(new (std::nothrow) cEntry[length]);
  if (!ring_) return false;
  length_ = length;
  head_ = count_ = 0;
  return true;
}

bool cCameraEventQueue::Push(const cEntry& entry) {
  if (length_ == 0) {
    // Before Init there is no ring, so the new entry itself is lost and counted.
    ++lost_;
    return true;
  }
  bool dropped = false;
  if (count_ == length_) {
    head_ = (head_ + 1) % length_;
    --count_;
    ++lost_;
    dropped = true;
  }
  // With length_ 16, head_ 15 and count_ 3 the entry goes to slot 18 % 16 = 2.
  ring_[(head_ + count_) % length_] = entry;
  ++count_;
  return dropped;
}

bool cCameraEventQueue::Pop(cEntry* entry) {
  if (count_ == 0) return false;
  *entry = ring_[head_];
  head_ = (head_ + 1) % length_;
  --count_;
  return true;
}

void cCameraEventQueue::Clear() { head_ = count_ = 0; }

}  // namespace ktr
