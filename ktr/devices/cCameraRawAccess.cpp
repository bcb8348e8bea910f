// Raw access to a camera's memory: blocks of bytes and batches of 32-bit
// registers through the remote device port, one request each on the camera
// actor's thread, between its feature and capture requests.
#include "ktr/actors/FeatureRequest.h"
#include "ktr/devices/RawAccessRequests.h"
#include "ktr/devices/cCameraProxy.h"
#include "ktr/devices/cDirectPort.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/Trace.h"

namespace ktr {

// ---- proxy ----

llk::Status cCameraProxy::Memory(uint32_t tag, uint64_t address, void* buffer, uint32_t* size) {
  cMemoryPayload payload{address, *size, buffer};
  const llk::Status status = Request(kMemoryRequest, tag, &payload, kCallerPriority);
  if (status == llk::kOk) *size = payload.size;
  return status;
}

llk::Status cCameraProxy::Registers(uint32_t tag, const uint64_t* addresses, uint64_t* data,
                                    uint32_t* count) {
  cRegistersPayload payload{addresses, data, *count};
  const llk::Status status = Request(kRegistersRequest, tag, &payload, kCallerPriority);
  if (status == llk::kOk) *count = payload.count;
  return status;
}

llk::Status cCameraProxy::MemoryRead(uint64_t address, void* buffer, uint32_t* size) {
  return Memory(kTagRawRead, address, buffer, size);
}

llk::Status cCameraProxy::MemoryWrite(uint64_t address, const void* buffer, uint32_t* size) {
  // The actor only reads the caller's buffer for a write.
  return Memory(kTagRawWrite, address, const_cast<void*>(buffer), size);
}

llk::Status cCameraProxy::RegistersRead(const uint64_t* addresses, uint64_t* data,
                                        uint32_t* count) {
  return Registers(kTagRawRead, addresses, data, count);
}

llk::Status cCameraProxy::RegistersWrite(const uint64_t* addresses, const uint64_t* data,
                                         uint32_t* count) {
  // The actor only reads the caller's slots for a write.
  return Registers(kTagRawWrite, addresses, const_cast<uint64_t*>(data), count);
}

// ---- actor ----

// A camera opened read-only has a read-only remote port, which refuses raw
// writes before they reach the producer.
llk::Status cCameraActor::MemoryRequest(llk::cRequest* request) {
  auto* payload = static_cast<cMemoryPayload*>(request->Payload());
  if (!remotePort_) return llk::kClosed;
  uint64_t done = 0;
  llk::Status status;
  switch (request->Tag()) {
    case kTagRawRead:
      status = remotePort_->Read(payload->address, payload->size, payload->buffer, &done);
      break;
    case kTagRawWrite:
      status = remotePort_->Write(payload->address, payload->size, payload->buffer, &done);
      break;
    default:
      llk::Trace("%s::OnRequest - unknown tag (%x) for request", ClassName(), request->Tag());
      return llk::kClosed;
  }
  // A producer never moves more than it was given.
  if (status == llk::kOk && done < payload->size) payload->size = static_cast<uint32_t>(done);
  return status;
}

llk::Status cCameraActor::RegistersRequest(llk::cRequest* request) {
  auto* payload = static_cast<cRegistersPayload*>(request->Payload());
  if (!remotePort_) return llk::kClosed;
  llk::Status status;
  switch (request->Tag()) {
    case kTagRawRead:
      status = remotePort_->ReadStacked(payload->addresses, payload->data, payload->count,
                                        &payload->count);
      break;
    case kTagRawWrite:
      status = remotePort_->WriteStacked(payload->addresses, payload->data, payload->count,
                                         &payload->count);
      break;
    default:
      llk::Trace("%s::OnRequest - unknown tag (%x) for request", ClassName(), request->Tag());
      return llk::kClosed;
  }
  return status;
}

}  // namespace ktr
