// The camera's capture requests (kind, tag) and their payloads, shared by
// the exports, the camera proxy and the camera actor.
#pragma once
#include <cstdint>

#include "KeltraC.h"

namespace llk {
class cSemaphore;
}

namespace ktr {

// 241 tag 0: start (payload byte 1) or end (0) the acquisition.
inline constexpr uint32_t kCaptureRequest = 241;
inline constexpr uint32_t kTagCapture = 0;
// 242: announce (tag 2) and revoke one or, with a null frame, all (tag 3).
inline constexpr uint32_t kFrameRequest = 242;
inline constexpr uint32_t kTagAnnounce = 2;
inline constexpr uint32_t kTagRevoke = 3;
// 243: queue (tag 4), flush (tag 5), frame waiter (tag 6).
inline constexpr uint32_t kQueueRequest = 243;
inline constexpr uint32_t kTagQueue = 4;
inline constexpr uint32_t kTagFlush = 5;
inline constexpr uint32_t kTagWaiter = 6;

struct cFramePayload {
  KtrFrame* frame;
};

struct cQueuePayload {
  KtrFrame* frame;
  KtrFrameCallback callback;
};

// What a waiter request found when it did not keep the semaphore.
enum eWaitOutcome : uint8_t {
  kWaitKept = 0,       // the frame is queued: the semaphore is its waiter
  kWaitFilled = 1,     // not queued, filled since it was last queued
  kWaitNotFilled = 2,  // not queued and not filled (never queued, or flushed)
};

// The states a waiter's semaphore is set to.
inline constexpr uint8_t kWaiterWaiting = 0;
inline constexpr uint8_t kWaiterFilled = 1;
inline constexpr uint8_t kWaiterReleased = 2;  // flushed or closed: no fill

struct cWaiterPayload {
  KtrFrame* frame;
  llk::cSemaphore* semaphore;
  // Withdrawal: removes the semaphore only when it is still the frame's
  // waiter; removed says whether it was.
  bool withdraw;
  bool removed;
  eWaitOutcome outcome;
};

}  // namespace ktr
