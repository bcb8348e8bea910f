// The acquisition exports: frames announced, queued, waited for, revoked;
// the acquisition started, ended and its queue flushed. Each is one request
// to the camera's actor, except the wait, which blocks the caller's thread
// on a semaphore the actor signals.
#include <cstdint>

#include "CallFrame.h"
#include "CallLog.h"
#include "KeltraC.h"
#include "ktr/ProductStatus.h"
#include "ktr/acquisition/CaptureRequests.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/devices/cCameraProxy.h"

namespace ktr {
namespace {

// A function pointer does not convert implicitly to const void*, hence the cast; only its address
// is logged.
LogValue FunctionValue(KtrFrameCallback callback) {
  return LogValue::Pointer(reinterpret_cast<const void*>(callback));
}

// One request to the camera named by the handle: -5 when it names no open
// camera.
llk::Status CameraRequest(KtrHandle cameraHandle, uint32_t kind, uint32_t tag, void* payload) {
  // The reference is held across the request, so the module stays alive even if another thread
  // closes its handle meanwhile. It goes when this function returns, before the export finishes
  // its call.
  llk::Ref<pProxy> camera = FindModule(pProxy::kCameraKind, cameraHandle);
  if (!camera) return FromSigned(KtrStatusNotCamera);
  // The payload is a local of the calling export or null, so it is valid only until that export
  // returns.
  return camera->Request(kind, tag, payload, kCallerPriority);
}

}  // namespace
}  // namespace ktr

using namespace ktr;

KTR_API KtrStatus KTR_CALL KtrFrameAnnounce(KtrHandle cameraHandle, KtrFrame* pFrame,
                                            uint32_t sizeofFrame) try {
  cCallLogLines log("KtrFrameAnnounce");
  LogInputs(log, {{"cameraHandle", LogValue::Handle(cameraHandle)},
                  {"pFrame", LogValue::Pointer(pFrame)},
                  {"sizeofFrame", LogValue::UInt32(sizeofFrame)}});
  if (InCallback(kFrameCallbackMarker)) return Done(log, KtrStatusCallNotAllowed, {});
  if (!cameraHandle) return Done(log, KtrStatusInvalidHandle, {});
  if (!pFrame || sizeofFrame == 0) return Done(log, KtrStatusNullPointer, {});
  if (sizeofFrame != sizeof(KtrFrame)) return Done(log, KtrStatusSizeMismatch, {});
  if (!pFrame->buffer || pFrame->bufferSize == 0) return Done(log, KtrStatusNullPointer, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  cFramePayload payload{pFrame};
  const llk::Status status = CameraRequest(cameraHandle, kFrameRequest, kTagAnnounce, &payload);
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrFrameRevoke(KtrHandle cameraHandle, KtrFrame* pFrame) try {
  cCallLogLines log("KtrFrameRevoke");
  LogInputs(log, {{"cameraHandle", LogValue::Handle(cameraHandle)},
                  {"pFrame", LogValue::Pointer(pFrame)}});
  if (InCallback(kFrameCallbackMarker)) return Done(log, KtrStatusCallNotAllowed, {});
  if (!cameraHandle) return Done(log, KtrStatusInvalidHandle, {});
  if (!pFrame) return Done(log, KtrStatusNullPointer, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  cFramePayload payload{pFrame};
  const llk::Status status = CameraRequest(cameraHandle, kFrameRequest, kTagRevoke, &payload);
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrFrameRevokeAll(KtrHandle cameraHandle) try {
  cCallLogLines log("KtrFrameRevokeAll");
  LogInputs(log, {{"cameraHandle", LogValue::Handle(cameraHandle)}});
  if (InCallback(kFrameCallbackMarker)) return Done(log, KtrStatusCallNotAllowed, {});
  if (!cameraHandle) return Done(log, KtrStatusInvalidHandle, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  cFramePayload payload{nullptr};
  const llk::Status status = CameraRequest(cameraHandle, kFrameRequest, kTagRevoke, &payload);
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrCaptureStart(KtrHandle cameraHandle) try {
  cCallLogLines log("KtrCaptureStart");
  LogInputs(log, {{"cameraHandle", LogValue::Handle(cameraHandle)}});
  if (InCallback(kFrameCallbackMarker)) return Done(log, KtrStatusCallNotAllowed, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  llk::Status status = FromSigned(KtrStatusNotCamera);
  if (llk::Ref<pProxy> camera = FindModule(pProxy::kCameraKind, cameraHandle)) {
    uint8_t start = 1;
    status = camera->RequestCaptureStart(&start);
  }
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrCaptureEnd(KtrHandle cameraHandle) try {
  cCallLogLines log("KtrCaptureEnd");
  LogInputs(log, {{"cameraHandle", LogValue::Handle(cameraHandle)}});
  if (InCallback(kFrameCallbackMarker)) return Done(log, KtrStatusCallNotAllowed, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  uint8_t start = 0;
  const llk::Status status = CameraRequest(cameraHandle, kCaptureRequest, kTagCapture, &start);
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrCaptureFrameQueue(KtrHandle cameraHandle, KtrFrame* pFrame,
                                                KtrFrameCallback callback) try {
  cCallLogLines log("KtrCaptureFrameQueue");
  LogInputs(log, {{"cameraHandle", LogValue::Handle(cameraHandle)},
                  {"pFrame", LogValue::Pointer(pFrame)},
                  {"callback", FunctionValue(callback)}});
  if (!pFrame) return Done(log, KtrStatusNullPointer, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  cQueuePayload payload{pFrame, callback};
  const llk::Status status = CameraRequest(cameraHandle, kQueueRequest, kTagQueue, &payload);
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrCaptureFrameWait(KtrHandle cameraHandle, KtrFrame* pFrame,
                                               uint32_t timeout) try {
  cCallLogLines log("KtrCaptureFrameWait");
  LogInputs(log, {{"cameraHandle", LogValue::Handle(cameraHandle)},
                  {"pFrame", LogValue::Pointer(pFrame)},
                  {"timeout", LogValue::UInt32(timeout)}});
  if (!pFrame) return Done(log, KtrStatusNullPointer, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  llk::Status status = FromSigned(KtrStatusNotCamera);
  if (llk::Ref<pProxy> camera = FindModule(pProxy::kCameraKind, cameraHandle)) {
    status = static_cast<cCameraProxy*>(camera.get())->WaitFrame(pFrame, timeout);
  }
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrCaptureQueueFlush(KtrHandle cameraHandle) try {
  cCallLogLines log("KtrCaptureQueueFlush");
  LogInputs(log, {{"cameraHandle", LogValue::Handle(cameraHandle)}});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  const llk::Status status = CameraRequest(cameraHandle, kQueueRequest, kTagFlush, nullptr);
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}
