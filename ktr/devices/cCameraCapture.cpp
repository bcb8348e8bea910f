// The camera's capture requests on its actor (start and end of the
// acquisition, and the frame requests it hands to the acquisition), and the
// frame wait on the caller's thread.
#include <cstring>

#include "ktr/ProductStatus.h"
#include "ktr/acquisition/CaptureRequests.h"
#include "ktr/acquisition/cCameraAcquisition.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/cProducer.h"
#include "ktr/actors/pListener.h"
#include "ktr/devices/cAggregate.h"
#include "ktr/devices/cCameraProxy.h"
#include "ktr/devices/cFeatures.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/cSemaphore.h"
#include "llk/system/cWhistle.h"

namespace ktr {

namespace {

constexpr size_t kModelTextCapacity = 128;
constexpr const char* kSemaphoreTag = "cSemaphore";

llk::Ref<llk::cSemaphore> TakeSemaphore() {
  cGlobal* global = cGlobal::Instance();
  if (llk::pObject* recycled = global ? global->TakeRecycled(kSemaphoreTag) : nullptr) {
    return llk::Ref<llk::cSemaphore>(static_cast<llk::cSemaphore*>(recycled));
  }
  return llk::Ref<llk::cSemaphore>(llk::cSemaphore::Create());
}

void RecycleSemaphore(llk::cSemaphore* semaphore) {
  if (cGlobal* global = cGlobal::Instance()) global->Recycle(kSemaphoreTag, semaphore);
}

}  // namespace

// ---- actor ----

llk::Status cCameraActor::CaptureRequest(llk::cRequest* request) {
  // A camera without a stream has nothing to capture with.
  if (!stream_ || !acquisition_) return llk::kNotSupported;
  void* payload = request->Payload();
  switch (request->Kind()) {
    case kCaptureRequest:
      if (request->Tag() != kTagCapture || !payload) return llk::kNotSupported;
      return *static_cast<const uint8_t*>(payload) ? StartCapture() : EndCapture();
    case kFrameRequest: {
      auto* frame = payload ? static_cast<cFramePayload*>(payload)->frame : nullptr;
      if (request->Tag() == kTagAnnounce) {
        return frame ? acquisition_->Announce(frame) : kNullPointer;
      }
      if (request->Tag() == kTagRevoke) {
        return frame ? acquisition_->Revoke(frame) : acquisition_->RevokeAll();
      }
      return llk::kNotSupported;
    }
    case kQueueRequest:
      switch (request->Tag()) {
        case kTagQueue: {
          auto* queue = static_cast<cQueuePayload*>(payload);
          if (!queue || !queue->frame) return kNullPointer;
          return acquisition_->Queue(queue->frame, queue->callback);
        }
        case kTagFlush:
          return FlushQueue();
        case kTagWaiter: {
          auto* waiter = static_cast<cWaiterPayload*>(payload);
          if (!waiter || !waiter->frame) return kNullPointer;
          // Withdrawal works in every state; a new waiter needs a running
          // acquisition.
          if (!waiter->withdraw && !capturing_) return llk::kClosed;
          return acquisition_->Waiter(waiter);
        }
        default:
          return llk::kNotSupported;
      }
    default:
      return llk::kNotSupported;
  }
}

bool cCameraActor::IsClConfig() const {
  if (TransportKind() != kTransportCameraLink) return false;
  char model[kModelTextCapacity + 1] = {};
  size_t size = kModelTextCapacity;
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  if (Environment()->Producer()->Fn().GCGetInfo(TL_INFO_MODEL, &type, model, &size) !=
      GC_ERR_SUCCESS) {
    return false;
  }
  model[kModelTextCapacity] = '\0';
  return std::strstr(model, "CL Config") != nullptr;
}

void cCameraActor::LockTLParams(bool locked) {
  // Without a bridge (basic access, or features that failed to load) there
  // is no lock to set: the acquisition runs without it.
  if (features_) features_->SetTLParamsLocked(locked);
}

llk::Status cCameraActor::StartCapture() {
  if (capturing_) return llk::kAlreadyRegistered;
  if (IsClConfig()) {
    LockTLParams(true);
    capturing_ = true;
    return llk::kOk;
  }
  pListener* listener = Environment()->Helper()->Listener();
  if (!listener) return llk::kRejected;
  llk::Status status = listener->Subscribe(this, kNewBufferId, newBufferEvent_);
  if (status != llk::kOk) return status;
  if (features_) {
    status = features_->SetTLParamsLocked(true);
    if (status != llk::kOk) {
      listener->Unsubscribe(this, kNewBufferId);
      return status;
    }
  }
  const GC_ERROR started =
      Environment()->Producer()->Fn().DSStartAcquisition(stream_, ACQ_START_FLAGS_DEFAULT,
                                                         GENTL_INFINITE);
  if (started != GC_ERR_SUCCESS) {
    listener->Unsubscribe(this, kNewBufferId);
    LockTLParams(false);
    return FromSigned(started);
  }
  capturing_ = true;
  return llk::kOk;
}

llk::Status cCameraActor::EndCapture() {
  if (!capturing_) return llk::kAlreadyRegistered;
  if (IsClConfig()) {
    LockTLParams(false);
    capturing_ = false;
    return llk::kOk;
  }
  const GC_ERROR stopped =
      Environment()->Producer()->Fn().DSStopAcquisition(stream_, ACQ_STOP_FLAGS_KILL);
  if (stopped != GC_ERR_SUCCESS) return FromSigned(stopped);
  // Returns once a delivery that runs has ended.
  if (pListener* listener = Environment()->Helper()->Listener()) {
    listener->Unsubscribe(this, kNewBufferId);
  }
  LockTLParams(false);
  capturing_ = false;
  return llk::kOk;
}

llk::Status cCameraActor::FlushQueue() {
  // The buffer being filled is in neither of the producer's queues, so no
  // flush reaches it and the producer refuses to revoke it: a running
  // acquisition engine is stopped first, which gives that buffer back to
  // the input pool, and started again after the flush.
  const bool engine = capturing_ && !IsClConfig();
  const cGenTLFunctions& fn = Environment()->Producer()->Fn();
  if (engine) {
    const GC_ERROR stopped = fn.DSStopAcquisition(stream_, ACQ_STOP_FLAGS_KILL);
    if (stopped != GC_ERR_SUCCESS) return FromSigned(stopped);
  }
  llk::Status status = acquisition_->Flush();
  if (engine) {
    const GC_ERROR started =
        fn.DSStartAcquisition(stream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    if (started != GC_ERR_SUCCESS) {
      // The acquisition has ended, as an end request would have ended it.
      if (pListener* listener = Environment()->Helper()->Listener()) {
        listener->Unsubscribe(this, kNewBufferId);
      }
      LockTLParams(false);
      capturing_ = false;
      if (status == llk::kOk) status = FromSigned(started);
    }
  }
  return status;
}

void cCameraActor::StopCapture() {
  if (!capturing_) return;
  if (EndCapture() == llk::kOk) return;
  // The producer would not stop: no delivery may reach a closing camera.
  if (pListener* listener = Environment()->Helper()->Listener()) {
    listener->Unsubscribe(this, kNewBufferId);
  }
  capturing_ = false;
}

// ---- proxy ----

llk::Status cCameraProxy::WaitFrame(KtrFrame* frame, uint32_t timeout) {
  llk::Ref<llk::cSemaphore> semaphore = TakeSemaphore();
  if (!semaphore) return llk::kNoMemory;
  semaphore->SetState(kWaiterWaiting);
  cWaiterPayload payload{frame, semaphore.get(), false, false, kWaitKept};
  llk::Status status = Request(kQueueRequest, kTagWaiter, &payload, kCallerPriority);
  if (status != llk::kOk || payload.outcome != kWaitKept) {
    RecycleSemaphore(semaphore.get());
    if (status != llk::kOk) return status;
    return payload.outcome == kWaitFilled ? llk::kOk : llk::kClosed;
  }
  uint8_t state = kWaiterWaiting;
  status = semaphore->WaitForChange(kWaiterWaiting, timeout, &state);
  if (status != llk::kOk) {
    // Withdrawn, unless a delivery, flush or close took it first: each of
    // them sets the state before it lets go.
    payload.withdraw = true;
    // The camera closed meanwhile: the semaphore may still be held.
    if (Request(kQueueRequest, kTagWaiter, &payload, kCallerPriority) != llk::kOk) return status;
    if (payload.removed) {
      RecycleSemaphore(semaphore.get());
      return status;
    }
    state = semaphore->State();
  }
  RecycleSemaphore(semaphore.get());
  return state == kWaiterFilled ? llk::kOk : llk::kClosed;
}

}  // namespace ktr
