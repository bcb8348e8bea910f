// A camera's frames: the frames map (frame record -> stream buffer), the
// frame requests the camera actor serves (announce, revoke, queue, flush,
// waiter), the delivery of filled buffers and the frame callbacks.
//
// Three kinds of thread meet here: the actor (requests, one at a time),
// the listener's thread that delivers new buffers, and the camera's
// callback thread. One lock guards the map and every stream buffer field,
// held by a delivery from its look-up to its end. The actor changes the map
// only under it, but calls the producer without it: a delivery never waits
// for a producer call the actor makes.
//
// Only the actor adds map entries, and removes them but for spent ones. A
// delivery clears "queued", fills the record, marks the callback pending and
// signals the waiter last.
//
// A frame queueing announced is revoked with the read of its fill; its entry
// then only remembers the fill, for a wait after it. Once its callback has
// returned and it was not queued again the entry is spent: the camera keeps
// the last kSpentKept, and whoever spends one more (the actor, a delivery or
// the callback thread) drops the oldest. The actor never holds a spent entry
// outside the lock, and takes an entry out of the spent list before it
// lets go of the lock to work on it.
#pragma once
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "KeltraC.h"
#include "gentl/GenTL.h"
#include "ktr/acquisition/CaptureRequests.h"
#include "llk/core/Status.h"

namespace llk {
class cBufferProducer;
}

namespace ktr {

class cProducer;
class cStreamBuffer;

class cCameraAcquisition {
 public:
  // Spent entries kept for waits after their fill.
  static constexpr uint32_t kSpentKept = 256;

  // Both borrowed; the callback thread must outlive every submitted job.
  cCameraAcquisition(cProducer* producer, llk::cBufferProducer* callbackThread);
  ~cCameraAcquisition();
  cCameraAcquisition(const cCameraAcquisition&) = delete;
  cCameraAcquisition& operator=(const cCameraAcquisition&) = delete;

  void SetStream(DS_HANDLE stream);
  DS_HANDLE Stream() const { return stream_; }
  // The handle frame callbacks get.
  void SetCameraHandle(KtrHandle handle);

  // The actor's requests. Statuses: 17 known already / queued already,
  // 5 unknown, 13 queued (revoke), 2 no memory, kNullPointer for a frame
  // without buffer or size, the producer's failure.
  llk::Status Announce(KtrFrame* frame);
  llk::Status Revoke(KtrFrame* frame);
  // 13 when a frame stayed announced because it is queued.
  llk::Status RevokeAll();
  llk::Status Queue(KtrFrame* frame, KtrFrameCallback callback);
  // Empties the producer's queues and takes every frame back: no frame is
  // queued afterwards, and frames queueing announced are revoked. The
  // stream's acquisition engine must not run (it may fill a buffer that is
  // in neither queue). The producer's failure to flush changes nothing; a
  // frame queueing announced that the producer will not revoke stays
  // announced, not queued, and its failure is answered.
  llk::Status Flush();
  llk::Status Waiter(cWaiterPayload* payload);
  // Closing, first: every waiter wakes as closed. Nothing registers another
  // one afterwards, since the actor takes no more requests.
  void ReleaseWaiters();
  // Closing: the producer's queues flushed, every waiter released, every
  // buffer revoked, the map emptied. The acquisition must have ended.
  void Shutdown();
  // Entries of the frames map.
  size_t EntryCount() const;

  // A new-buffer event's data (buffer handle, user pointer), on the
  // listener's thread.
  void Deliver(const void* data, uint64_t size);

  // The callback job of a stream buffer, on the callback thread.
  void RunCallback(cStreamBuffer* buffer);
  void CallbackDone(cStreamBuffer* buffer);

 private:
  cStreamBuffer* Find(const KtrFrame* frame) const;
  // Enters a fresh stream buffer for the frame; null when memory runs out.
  cStreamBuffer* Enter(KtrFrame* frame);
  // Takes the entry out of the map and lets go of the map's reference.
  void RemoveLocked(cStreamBuffer* buffer);
  // The spent list: an entry whose fill and callback are over joins it at
  // the end (once), the oldest beyond kSpentKept leaving the map; queueing
  // or removing it takes it out.
  void SpendLocked(cStreamBuffer* buffer);
  void UnspendLocked(cStreamBuffer* buffer);
  // The fill of an auto-announced buffer ended: it is revoked with its read.
  bool ReadAndRevoke(cStreamBuffer* buffer, KELTRA_BUFFER_RECORD* record);
  bool Read(BUFFER_HANDLE handle, KELTRA_BUFFER_RECORD* record);
  // The entry is marked queued with its callback already.
  llk::Status AnnounceAndQueue(cStreamBuffer* buffer, KtrFrame* frame);

  cProducer* producer_;
  llk::cBufferProducer* callbackThread_;
  DS_HANDLE stream_ = nullptr;
  KtrHandle cameraHandle_ = nullptr;
  mutable std::mutex lock_;
  std::unordered_map<const KtrFrame*, cStreamBuffer*> frames_;
  cStreamBuffer* spentFirst_ = nullptr;  // the oldest
  cStreamBuffer* spentLast_ = nullptr;
  uint32_t spentCount_ = 0;
  // Info 1001 failed once on this stream: go straight to the standard infos.
  bool noRecord_ = false;
};

}  // namespace ktr
