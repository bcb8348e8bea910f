/*
 * Keeps one entry per caller frame and moves it through announcing, queueing, filling and removal
 * in step with the GenTL producer. Queue gives a buffer to the producer, Deliver turns the
 * producer's new-buffer event into the caller's frame record, and RunCallback and CallbackDone
 * carry out and end the job that Deliver submitted. An entry is held by one reference for the map
 * and one for each outstanding job. lock_ guards the map, the entries' marks and the list of spent
 * entries; announcing, queueing and flushing call the producer without it.
 */
#include "ktr/acquisition/cCameraAcquisition.h"

#include <cstring>
#include <new>
#include <vector>

#include "ktr/ProductStatus.h"
#include "ktr/acquisition/cStreamBuffer.h"
#include "ktr/actors/cProducer.h"
#include "llk/runtime/cBufferProducer.h"
#include "llk/system/Kernel.h"
#include "llk/system/cSemaphore.h"

namespace ktr {

namespace {

// The producer's record status that means its own error.
constexpr int32_t kRecordProducerError = -10001;

// The state is set while the reference is still held, and the pointer is nulled, so one waiter is
// answered once even when several paths come by.
void Release(llk::cSemaphore*& waiter, uint8_t state) {
  if (!waiter) return;
  waiter->SetState(state);
  waiter->Release();
  waiter = nullptr;
}

// An auto-announced buffer whose fill was delivered and revoked: the entry
// only remembers the delivery.
bool IsSpent(const cStreamBuffer* buffer) {
  return buffer->autoAnnounced && !buffer->queued && !buffer->bufferHandle;
}

// The caller's record from the producer's.
void FillFrame(KtrFrame* frame, const KELTRA_BUFFER_RECORD& record, bool read) {
  if (!read) {
    frame->status = KtrFrameStatusNoInformation;
    frame->validFields = 0;
    frame->imageSize = 0;
    frame->chunkDataSize = 0;
    return;
  }
  const uint64_t valid = record.validMask;
  uint32_t fields = 0;
  frame->frameId = record.frameId;
  if (valid & KELTRA_VALID_FRAMEID) fields |= KtrFrameValidFrameId;
  // Sizes and pixel format are copied whatever the mask says and get no bit in validFields.
  frame->imageSize = static_cast<uint32_t>(record.imageSize);
  frame->chunkDataSize = static_cast<uint32_t>(record.deliveredChunkPayload);
  frame->pixelFormat = static_cast<uint32_t>(record.pixelFormat);
  // Both or neither: with a valid width but no valid height the frame keeps its old dimensions and
  // the bit stays clear. The offsets follow the same rule.
  if ((valid & KELTRA_VALID_WIDTH) && (valid & KELTRA_VALID_HEIGHT)) {
    frame->width = static_cast<uint32_t>(record.width);
    frame->height = static_cast<uint32_t>(record.height);
    fields |= KtrFrameValidDimensions;
  }
  if ((valid & KELTRA_VALID_XOFFSET) && (valid & KELTRA_VALID_YOFFSET)) {
    frame->offsetX = static_cast<uint32_t>(record.xOffset);
    frame->offsetY = static_cast<uint32_t>(record.yOffset);
    fields |= KtrFrameValidOffsets;
  }
  if (valid & KELTRA_VALID_TIMESTAMP) {
    frame->timestamp = record.timestamp;
    fields |= KtrFrameValidTimestamp;
  }
  frame->validFields = fields;
  // 0 gives complete, -10001 a producer error, and any other value, say 5, incomplete.
  frame->status = record.status == 0                      ? KtrFrameStatusComplete
                  : record.status == kRecordProducerError ? KtrFrameStatusProducerError
                                                          : KtrFrameStatusIncomplete;
}

}  // namespace

cCameraAcquisition::cCameraAcquisition(cProducer* producer, llk::cBufferProducer* callbackThread)
    : producer_(producer), callbackThread_(callbackThread) {}

// Only empties the map and releases waiters; nothing is revoked at the producer here, which is
// Shutdown's part.
cCameraAcquisition::~cCameraAcquisition() {
  std::lock_guard<std::mutex> hold(lock_);
  while (!frames_.empty()) RemoveLocked(frames_.begin()->second);
}

// The methods that call the producer read stream_ without lock_, so it must not change while one
// of them runs. Clearing noRecord_ gives the new stream its own try at the one-call record.
void cCameraAcquisition::SetStream(DS_HANDLE stream) {
  std::lock_guard<std::mutex> hold(lock_);
  stream_ = stream;
  noRecord_ = false;
}

void cCameraAcquisition::SetCameraHandle(KtrHandle handle) {
  std::lock_guard<std::mutex> hold(lock_);
  cameraHandle_ = handle;
}

// The caller holds lock_. The frame's address is only looked up, not followed, so a stale pointer
// out of an event does no harm here.
cStreamBuffer* cCameraAcquisition::Find(const KtrFrame* frame) const {
  const auto found = frames_.find(frame);
  return found == frames_.end() ? nullptr : found->second;
}

// The caller holds lock_ and knows that the frame has no entry; emplace would keep an existing one
// and leave the new buffer outside the map. The reference from Take becomes the map's and is
// dropped by RemoveLocked.
cStreamBuffer* cCameraAcquisition::Enter(KtrFrame* frame) {
  cStreamBuffer* buffer = cStreamBuffer::Take();
  if (!buffer) return nullptr;
  buffer->frame = frame;
  buffer->owner = this;
  buffer->inMap = true;
  try {
    frames_.emplace(frame, buffer);
  } catch (const std::bad_alloc&) {
    buffer->inMap = false;
    cStreamBuffer::Recycle(buffer);
    buffer->Release();
    return nullptr;
  }
  return buffer;
}

// Ends an entry's time in the map; the caller holds lock_ and must not use the buffer afterwards
// unless it has a reference of its own. With jobs outstanding, the cleared inMap tells
// CallbackDone to do the recycling, so it happens once.
void cCameraAcquisition::RemoveLocked(cStreamBuffer* buffer) {
  UnspendLocked(buffer);
  frames_.erase(buffer->frame);
  buffer->inMap = false;
  Release(buffer->waiter, kWaiterReleased);
  // A job still holding it recycles it when it ends.
  if (buffer->jobs == 0) cStreamBuffer::Recycle(buffer);
  buffer->Release();
}

// Puts a delivered auto-announced entry at the end of the spent list and drops the oldest ones
// beyond kSpentKept, which bounds the map for callers that keep passing new frames. An entry that
// is queued again, still has a handle or has a callback outstanding is left alone, so this may be
// called after any delivery step.
void cCameraAcquisition::SpendLocked(cStreamBuffer* buffer) {
  if (buffer->spent || !buffer->inMap || !IsSpent(buffer) || buffer->callbackPending ||
      buffer->callbackRunning) {
    return;
  }
  buffer->spent = true;
  buffer->spentPrev = spentLast_;
  buffer->spentNext = nullptr;
  (spentLast_ ? spentLast_->spentNext : spentFirst_) = buffer;
  spentLast_ = buffer;
  ++spentCount_;
  while (spentCount_ > kSpentKept) RemoveLocked(spentFirst_);
}

// The list's ends stand in for a missing neighbour: taking A out of A, B makes B the first and
// sets its spentPrev to null.
void cCameraAcquisition::UnspendLocked(cStreamBuffer* buffer) {
  if (!buffer->spent) return;
  (buffer->spentPrev ? buffer->spentPrev->spentNext : spentFirst_) = buffer->spentNext;
  (buffer->spentNext ? buffer->spentNext->spentPrev : spentLast_) = buffer->spentPrev;
  buffer->spent = false;
  buffer->spentPrev = buffer->spentNext = nullptr;
  --spentCount_;
}

size_t cCameraAcquisition::EntryCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return frames_.size();
}

llk::Status cCameraAcquisition::Announce(KtrFrame* frame) {
  if (!frame->buffer || frame->bufferSize == 0) return kNullPointer;
  cStreamBuffer* buffer = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (cStreamBuffer* known = Find(frame)) {
      // A spent entry gives way to the new announcement. A callback still running does not prevent
      // that: its job keeps the old entry until CallbackDone.
      if (!IsSpent(known) || known->callbackPending) return llk::kAlreadyRegistered;
      RemoveLocked(known);
    }
    // Entered before the producer is asked, so a second Announce of the frame in the meantime is
    // refused.
    buffer = Enter(frame);
    if (!buffer) return llk::kNoMemory;
  }
  BUFFER_HANDLE handle = nullptr;
  // The frame travels as the user pointer, by which Deliver finds the entry again.
  const GC_ERROR status = producer_->Fn().DSAnnounceBuffer(stream_, frame->buffer,
                                                           frame->bufferSize, frame, &handle);
  std::lock_guard<std::mutex> hold(lock_);
  // Success without a handle counts as refused, because such an entry could be neither queued nor
  // revoked.
  if (status != GC_ERR_SUCCESS || !handle) {
    RemoveLocked(buffer);
    return status != GC_ERR_SUCCESS ? FromSigned(status) : llk::kRefused;
  }
  buffer->bufferHandle = handle;
  return llk::kOk;
}

llk::Status cCameraAcquisition::Revoke(KtrFrame* frame) {
  cStreamBuffer* buffer = nullptr;
  BUFFER_HANDLE handle = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    buffer = Find(frame);
    // The caller did not announce an auto-announced frame, so it is answered like an unknown one.
    if (!buffer || buffer->autoAnnounced) return llk::kNotFound;
    if (buffer->queued || buffer->callbackPending || buffer->callbackRunning) return llk::kKeyPresent;
    handle = buffer->bufferHandle;
  }
  // Nothing else changes an entry that is neither queued nor pending.
  const GC_ERROR status = producer_->Fn().DSRevokeBuffer(stream_, handle, nullptr, nullptr);
  // The entry stays with its handle, as the producer still has the buffer.
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  std::lock_guard<std::mutex> hold(lock_);
  RemoveLocked(buffer);
  return llk::kOk;
}

// Entries in use stay, spent ones are dropped at once, and the others are revoked one by one
// without the lock. The first producer error ends the pass and leaves the remaining entries in the
// map.
llk::Status cCameraAcquisition::RevokeAll() {
  std::vector<cStreamBuffer*> revocable;
  bool stayed = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Collected first, since RemoveLocked erases from the map that the loop below walks.
    std::vector<cStreamBuffer*> spent;
    try {
      // Room for the whole map in both lists: running out of memory shows here, before any entry
      // has changed.
      revocable.reserve(frames_.size());
      spent.reserve(frames_.size());
    } catch (const std::bad_alloc&) {
      return llk::kNoMemory;
    }
    for (const auto& entry : frames_) {
      cStreamBuffer* buffer = entry.second;
      if (buffer->queued) {
        stayed = true;
      } else if (buffer->callbackPending || buffer->callbackRunning) {
        // Its callback is still to read the frame, or reads it right now
        // (the pending mark goes as it starts, so that it may queue the
        // frame again): an announced one stays.
        if (!buffer->autoAnnounced) stayed = true;
      } else if (IsSpent(buffer)) {
        spent.push_back(buffer);  // nothing to revoke at the producer
      } else {
        // Also an auto-announced one that kept its handle: the producer
        // would not revoke it before.
        revocable.push_back(buffer);
      }
    }
    // Gone under this lock: spent entries may be dropped by any thread.
    for (cStreamBuffer* buffer : spent) RemoveLocked(buffer);
  }
  for (cStreamBuffer* buffer : revocable) {
    const GC_ERROR status =
        producer_->Fn().DSRevokeBuffer(stream_, buffer->bufferHandle, nullptr, nullptr);
    if (status != GC_ERR_SUCCESS) return FromSigned(status);
    std::lock_guard<std::mutex> hold(lock_);
    RemoveLocked(buffer);
  }
  return stayed ? llk::kKeyPresent : llk::kOk;
}

// A frame with a handle is simply queued. A spent or unknown one is announced first and marked
// autoAnnounced, which makes Deliver revoke it after the fill. A frame whose callback is pending
// is refused, but one whose callback already runs is accepted, so a callback can queue its own
// frame.
llk::Status cCameraAcquisition::Queue(KtrFrame* frame, KtrFrameCallback callback) {
  std::unique_lock<std::mutex> hold(lock_);
  cStreamBuffer* buffer = Find(frame);
  if (buffer && (buffer->queued || buffer->callbackPending)) return llk::kAlreadyRegistered;
  if (buffer && buffer->bufferHandle) {
    // Set before the producer has it: a fast fill is delivered at once.
    buffer->queued = 1;
    buffer->callback = callback;
    buffer->filled = false;
    const BUFFER_HANDLE handle = buffer->bufferHandle;
    hold.unlock();
    const GC_ERROR status = producer_->Fn().DSQueueBuffer(stream_, handle);
    if (status == GC_ERR_SUCCESS) return llk::kOk;
    hold.lock();
    // Taken back so that the frame can be queued or revoked again; filled stays false, so a waiter
    // asking now gets kWaitNotFilled.
    buffer->queued = 0;
    buffer->callback = nullptr;
    return FromSigned(status);
  }
  if (!frame->buffer || frame->bufferSize == 0) return kNullPointer;
  if (buffer) {
    // Off the list before the lock goes, or another delivery could drop it as the oldest spent
    // entry while it is being announced.
    UnspendLocked(buffer);
  } else {
    buffer = Enter(frame);
    if (!buffer) return llk::kNoMemory;
  }
  buffer->autoAnnounced = 1;
  // Queued from here on, so that it is never taken for a spent entry; a
  // delivery needs its handle, which it does not have yet.
  buffer->queued = 1;
  buffer->callback = callback;
  buffer->filled = false;
  hold.unlock();
  return AnnounceAndQueue(buffer, frame);
}

// Called without lock_ for an entry that Queue has already marked queued; each failure takes the
// entry out of the map again.
llk::Status cCameraAcquisition::AnnounceAndQueue(cStreamBuffer* buffer, KtrFrame* frame) {
  const cGenTLFunctions& fn = producer_->Fn();
  BUFFER_HANDLE handle = nullptr;
  GC_ERROR status = fn.DSAnnounceBuffer(stream_, frame->buffer, frame->bufferSize, frame, &handle);
  if (status != GC_ERR_SUCCESS || !handle) {
    std::lock_guard<std::mutex> hold(lock_);
    RemoveLocked(buffer);
    return status != GC_ERR_SUCCESS ? FromSigned(status) : llk::kRefused;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Stored before queueing, because a fill can arrive at once and Deliver ignores an event whose
    // handle differs from the entry's.
    buffer->bufferHandle = handle;
  }
  status = fn.DSQueueBuffer(stream_, handle);
  if (status == GC_ERR_SUCCESS) return llk::kOk;
  // Announced only for this queueing: the producer must not keep it.
  fn.DSRevokeBuffer(stream_, handle, nullptr, nullptr);
  std::lock_guard<std::mutex> hold(lock_);
  RemoveLocked(buffer);
  return FromSigned(status);
}

// The producer's queue is emptied first, and when that fails no entry changes. Auto-announced
// entries then leave altogether, since they were announced for one queueing only.
llk::Status cCameraAcquisition::Flush() {
  const cGenTLFunctions& fn = producer_->Fn();
  const GC_ERROR status = fn.DSFlushQueue(stream_, ACQ_QUEUE_ALL_DISCARD);
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  std::vector<cStreamBuffer*> revocable;
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<cStreamBuffer*> forgotten;
    try {
      revocable.reserve(frames_.size());
      forgotten.reserve(frames_.size());
    } catch (const std::bad_alloc&) {
      return llk::kNoMemory;
    }
    for (const auto& entry : frames_) {
      cStreamBuffer* buffer = entry.second;
      // From here on Deliver drops an event that was raised before the flush.
      buffer->queued = 0;
      buffer->filled = false;
      Release(buffer->waiter, kWaiterReleased);
      if (!buffer->autoAnnounced) continue;
      (buffer->bufferHandle ? revocable : forgotten).push_back(buffer);
    }
    // An entry whose callback job is outstanding goes too; the job's own reference keeps the
    // buffer until CallbackDone.
    for (cStreamBuffer* buffer : forgotten) RemoveLocked(buffer);
  }
  // Not queued any more: no delivery touches these entries meanwhile.
  llk::Status result = llk::kOk;
  // Unlike in RevokeAll, a failure does not stop the pass; the first one is answered at the end.
  for (cStreamBuffer* buffer : revocable) {
    const GC_ERROR revoked = fn.DSRevokeBuffer(stream_, buffer->bufferHandle, nullptr, nullptr);
    if (revoked != GC_ERR_SUCCESS) {
      // The producer keeps it announced: so does the map, until a queueing,
      // a revoke-all or the close.
      if (result == llk::kOk) result = FromSigned(revoked);
      continue;
    }
    std::lock_guard<std::mutex> hold(lock_);
    RemoveLocked(buffer);
  }
  return result;
}

llk::Status cCameraAcquisition::Waiter(cWaiterPayload* payload) {
  std::lock_guard<std::mutex> hold(lock_);
  cStreamBuffer* buffer = Find(payload->frame);
  if (payload->withdraw) {
    // The semaphore is compared, so a late withdrawal cannot remove another thread's waiter;
    // removed stays false when a fill or a flush has already taken this one.
    payload->removed = buffer && buffer->waiter && buffer->waiter == payload->semaphore;
    if (payload->removed) {
      buffer->waiter->Release();
      buffer->waiter = nullptr;
    }
    return llk::kOk;
  }
  if (!buffer) return llk::kNotFound;
  // Tested under the lock that Deliver holds while filling, so no fill slips between this test and
  // keeping the semaphore.
  if (!buffer->queued) {
    payload->outcome = buffer->filled ? kWaitFilled : kWaitNotFilled;
    return llk::kOk;
  }
  if (buffer->waiter) return llk::kAlreadyRegistered;
  buffer->waiter = llk::Retained(payload->semaphore);
  payload->outcome = kWaitKept;
  return llk::kOk;
}

// Entries stay queued: a later fill still reaches the frame and its callback.
void cCameraAcquisition::ReleaseWaiters() {
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& entry : frames_) Release(entry.second->waiter, kWaiterReleased);
}

// Flushes, empties the map under the lock and revokes afterwards without it. The handles are
// copied out first because RemoveLocked may recycle the entries; events that come later find no
// entry.
void cCameraAcquisition::Shutdown() {
  const cGenTLFunctions& fn = producer_->Fn();
  if (stream_) fn.DSFlushQueue(stream_, ACQ_QUEUE_ALL_DISCARD);
  std::vector<BUFFER_HANDLE> handles;
  {
    std::lock_guard<std::mutex> hold(lock_);
    try {
      handles.reserve(frames_.size());
    } catch (const std::bad_alloc&) {
      // The stream's close revokes what is left.
    }
    while (!frames_.empty()) {
      cStreamBuffer* buffer = frames_.begin()->second;
      // Staying below the capacity keeps push_back from allocating; after a failed reserve no
      // handle is collected.
      if (buffer->bufferHandle && handles.size() < handles.capacity()) {
        handles.push_back(buffer->bufferHandle);
      }
      RemoveLocked(buffer);
    }
  }
  if (stream_) {
    for (BUFFER_HANDLE handle : handles) fn.DSRevokeBuffer(stream_, handle, nullptr, nullptr);
  }
}

// Tries to get the whole record in one call. After the first failure or unexpected size, noRecord_
// skips that try until SetStream, and the record is assembled instead. False when it has no valid
// field.
bool cCameraAcquisition::Read(BUFFER_HANDLE handle, KELTRA_BUFFER_RECORD* record) {
  std::memset(record, 0, sizeof *record);
  if (!noRecord_) {
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof *record;
    if (producer_->Fn().DSGetBufferInfo(stream_, handle, KELTRA_BUFFER_INFO_RECORD, &type, record,
                                        &size) == GC_ERR_SUCCESS &&
        size == sizeof *record) {
      return true;
    }
    noRecord_ = true;
  }
  producer_->AssembleBufferInfo(stream_, handle, record);
  return record->validMask != 0;
}

// The result speaks only of the record; whether the buffer was revoked shows in bufferHandle, null
// if so. An entry that keeps its handle does not count as spent.
bool cCameraAcquisition::ReadAndRevoke(cStreamBuffer* buffer, KELTRA_BUFFER_RECORD* record) {
  const cGenTLFunctions& fn = producer_->Fn();
  const BUFFER_HANDLE handle = buffer->bufferHandle;
  std::memset(record, 0, sizeof *record);
  if (fn.DSGetBufferInfoAndRevoke &&
      fn.DSGetBufferInfoAndRevoke(stream_, handle, record) == GC_ERR_SUCCESS) {
    buffer->bufferHandle = nullptr;
    return true;
  }
  // Without the extension, or when it failed (and so revoked nothing): the
  // record is read on its own and the buffer revoked in any case, so that
  // the caller's memory never stays announced.
  const bool read = Read(handle, record);
  if (fn.DSRevokeBuffer(stream_, handle, nullptr, nullptr) == GC_ERR_SUCCESS) {
    buffer->bufferHandle = nullptr;
  }
  return read;
}

void cCameraAcquisition::Deliver(const void* data, uint64_t size) {
  EVENT_NEW_BUFFER_DATA entry;
  if (size != sizeof entry) return;
  std::memcpy(&entry, data, sizeof entry);
  // Submitted only after the lock is gone, as RunCallback and CallbackDone take it themselves.
  cStreamBuffer* job = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    cStreamBuffer* buffer = Find(static_cast<const KtrFrame*>(entry.pUserPointer));
    // A stale event (flushed, or of an earlier announcement) is not ours.
    if (!buffer || buffer->bufferHandle != entry.BufferHandle || !buffer->queued) return;
    KELTRA_BUFFER_RECORD record;
    const bool read = buffer->autoAnnounced ? ReadAndRevoke(buffer, &record)
                                            : Read(entry.BufferHandle, &record);
    FillFrame(buffer->frame, record, read);
    buffer->queued = 0;
    buffer->filled = true;
    if (buffer->callback) {
      // Set before the submission, so that Revoke and Queue refuse the frame until its callback
      // starts.
      buffer->callbackPending = true;
      ++buffer->jobs;
      job = llk::Retained(buffer);
    } else {
      SpendLocked(buffer);
    }
    // Comes after FillFrame, so the woken thread finds the finished record.
    Release(buffer->waiter, kWaiterFilled);
  }
  // The job owns a reference; a refused submission disposes of it at once.
  if (job) callbackThread_->Submit(job);
}

void cCameraAcquisition::RunCallback(cStreamBuffer* buffer) {
  KtrFrameCallback callback = nullptr;
  KtrFrame* frame = nullptr;
  KtrHandle camera = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Pending gives way to running under one hold of the lock, so Revoke sees one of the two marks
    // throughout.
    buffer->callbackPending = false;
    callback = buffer->callback;
    frame = buffer->frame;
    camera = cameraHandle_;
    buffer->callbackRunning = callback != nullptr;
    if (!callback) SpendLocked(buffer);
  }
  if (!callback) return;
  // The thread carries the marker only during the callback; its former value is put back
  // afterwards.
  const uint64_t previous = llk::GetThreadMarker();
  llk::SetThreadMarker(cStreamBuffer::kCallbackMarker);
  callback(camera, frame);
  llk::SetThreadMarker(previous);
  std::lock_guard<std::mutex> hold(lock_);
  // If a flush removed the entry meanwhile, inMap is false and SpendLocked leaves it alone.
  buffer->callbackRunning = false;
  // Unless the callback queued it again.
  SpendLocked(buffer);
}

// Gives back the count and the reference that Deliver took for the job. If Flush removed the entry
// during its callback, jobs goes from 1 to 0 here with inMap false, and the recycling that
// RemoveLocked left over is done now.
void cCameraAcquisition::CallbackDone(cStreamBuffer* buffer) {
  bool recycle = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    buffer->callbackPending = false;
    --buffer->jobs;
    recycle = !buffer->inMap && buffer->jobs == 0;
    if (recycle) cStreamBuffer::Recycle(buffer);
  }
  buffer->Release();
}

}  // namespace ktr
