// What the camera knows about one frame: the caller's record, the
// producer's buffer handle, whether it is queued, its callback and waiter.
// One per frame in the camera's frames map; recycled through the recycling
// registry under "cStreamBuffer", so that steady streaming allocates none.
// The registry keeps at most kRecycleLimit of them: a burst of frames does
// not leave its memory behind.
//
// The stream buffer is also the frame's callback job on the camera's
// callback thread: each delivery with a callback submits it once (with a
// reference), and the job's end gives that reference back. A stream buffer
// goes back for recycling only when it left the map and no job holds it.
//
// Every field is guarded by the owning cCameraAcquisition's lock.
#pragma once
#include <cstdint>

#include "KeltraC.h"
#include "gentl/GenTL.h"
#include "llk/core/pObject.h"
#include "llk/runtime/Runable.h"

namespace llk {
class cSemaphore;
}

namespace ktr {

class cCameraAcquisition;

class cStreamBuffer final : public llk::pObject, public llk::Runable {
 public:
  static constexpr uint32_t kKind = 0x20000014;
  // The thread marker while a frame callback runs.
  static constexpr uint64_t kCallbackMarker = 0xf00d0002;
  // Spare stream buffers the recycling registry keeps.
  static constexpr uint32_t kRecycleLimit = 64;

  // A recycled or new stream buffer, reset; the caller owns one reference.
  // Null when memory runs out.
  static cStreamBuffer* Take();
  // Offers it to the recycling registry (which takes its own reference
  // unless it is full).
  static void Recycle(cStreamBuffer* buffer);

  cStreamBuffer() = default;
  ~cStreamBuffer() override;
  llk::Status Init() override { return llk::kOk; }
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cStreamBuffer"; }
  // Clears the flags, the frame, the handle, the waiter and the callback.
  void Reset();

  // The callback job.
  void Run() override;
  void Dispose() override;

  uint8_t autoAnnounced = 0;  // announced by queueing, for one fill
  uint8_t queued = 0;         // with the producer, not yet delivered
  KtrFrame* frame = nullptr;  // the key of the frames map
  KtrFrameCallback callback = nullptr;
  BUFFER_HANDLE bufferHandle = nullptr;  // null once an auto-announced fill is revoked
  llk::cSemaphore* waiter = nullptr;     // retained
  bool filled = false;           // delivered since it was last queued
  bool callbackPending = false;  // delivered, its callback not started yet
  bool callbackRunning = false;  // its callback reads the frame right now
  bool inMap = false;
  uint32_t jobs = 0;             // submitted callback jobs not yet disposed of
  cCameraAcquisition* owner = nullptr;
  // The owner's list of spent auto-announced entries, oldest first.
  bool spent = false;
  cStreamBuffer* spentPrev = nullptr;
  cStreamBuffer* spentNext = nullptr;
};

}  // namespace ktr
