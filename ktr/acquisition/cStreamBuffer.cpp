/*
 * Takes stream buffers from the recycling registry, or from the heap when it has none, and gives
 * them back cleared by Reset. As a callback job, Run and Dispose only forward to the owning
 * acquisition, so owner must stay set until the job is disposed of.
 */
#include "ktr/acquisition/cStreamBuffer.h"

#include <new>

#include "ktr/acquisition/cCameraAcquisition.h"
#include "ktr/actors/cGlobal.h"
#include "llk/system/cSemaphore.h"

namespace ktr {

namespace {
constexpr const char* kRecycleTag = "cStreamBuffer";
}

cStreamBuffer* cStreamBuffer::Take() {
  cGlobal* global = cGlobal::Instance();
  if (llk::pObject* recycled = global ? global->TakeRecycled(kRecycleTag) : nullptr) {
    // Adds the reference the caller owns, as a new buffer starts with one.
    auto* buffer = static_cast<cStreamBuffer*>(llk::Retained(recycled));
    buffer->Reset();
    return buffer;
  }
  return new (std::nothrow) cStreamBuffer();
}

void cStreamBuffer::Recycle(cStreamBuffer* buffer) {
  if (!buffer) return;
  buffer->Reset();
  if (cGlobal* global = cGlobal::Instance()) global->Recycle(kRecycleTag, buffer, kRecycleLimit);
}

cStreamBuffer::~cStreamBuffer() { Reset(); }

void cStreamBuffer::Reset() {
  autoAnnounced = 0;
  queued = 0;
  frame = nullptr;
  callback = nullptr;
  bufferHandle = nullptr;
  // Cleared after the release, so a second Reset, as in the destructor, releases nothing twice.
  if (waiter) waiter->Release();
  waiter = nullptr;
  filled = false;
  callbackPending = false;
  callbackRunning = false;
  inMap = false;
  jobs = 0;
  owner = nullptr;
  spent = false;
  spentPrev = nullptr;
  spentNext = nullptr;
}

void cStreamBuffer::Run() { owner->RunCallback(this); }

void cStreamBuffer::Dispose() { owner->CallbackDone(this); }

}  // namespace ktr
