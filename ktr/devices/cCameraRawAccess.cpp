// Raw access to a camera's memory: blocks of bytes and batches of 32-bit
// registers through the remote device port, one request each on the camera
// actor's thread, between its feature and capture requests. A write drops
// what the features cached of the bytes it reached.
#include "ktr/actors/FeatureRequest.h"
#include "ktr/devices/RawAccessRequests.h"
#include "ktr/devices/cCameraProxy.h"
#include "ktr/devices/cCameraRegisters.h"
#include "ktr/devices/cDelegatingPorts.h"
#include "ktr/devices/cDirectPort.h"
#include "ktr/devices/cFeatures.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/Trace.h"

namespace ktr {

namespace {

// A write the port refuses by itself (read-only camera, time-out latched)
// reaches no producer; any other may have changed bytes, even when the
// producer then failed.
bool ReachesProducer(const cDirectPort& port) { return !port.IsReadOnly() && !port.TimedOut(); }

}  // namespace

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

void cCameraActor::RawWritten(const uint64_t* addresses, uint32_t count, uint64_t length) {
  if (!features_ || features_->State() != cFeatures::kReady || count == 0 || length == 0) return;
  features_->Runtime()->ClearTouched();
  features_->InvalidateMemory(remotePort_.get(), addresses, count, length);
  if (cameraPort_) {
    // The camera's own registers that show parts of the camera's memory.
    bool shown[cCameraRegisters::kMappedRegions] = {};
    uint64_t bases[cCameraRegisters::kMappedRegions];
    for (uint32_t i = 0; i < count; ++i) {
      cCameraRegisters::RegionsReading(addresses[i], length, shown);
    }
    uint32_t mapped = 0;
    for (uint32_t j = 0; j < cCameraRegisters::kMappedRegions; ++j) {
      if (shown[j]) bases[mapped++] = cCameraRegisters::MappedRegion(j);
    }
    features_->InvalidateMemory(cameraPort_.get(), bases, mapped, 4);
  }
  features_->ReportTouched(false);
}

llk::Status cCameraActor::MemoryRequest(llk::cRequest* request) {
  auto* payload = static_cast<cMemoryPayload*>(request->Payload());
  if (!remotePort_) return llk::kClosed;
  uint64_t done = 0;
  llk::Status status;
  switch (request->Tag()) {
    case kTagRawRead:
      status = remotePort_->Read(payload->address, payload->size, payload->buffer, &done);
      break;
    case kTagRawWrite: {
      const bool reaches = ReachesProducer(*remotePort_);
      status = remotePort_->Write(payload->address, payload->size, payload->buffer, &done);
      if (reaches) RawWritten(&payload->address, 1, payload->size);
      break;
    }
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
    case kTagRawWrite: {
      const bool reaches = ReachesProducer(*remotePort_) && payload->addresses;
      const uint32_t count = payload->count;
      status = remotePort_->WriteStacked(payload->addresses, payload->data, payload->count,
                                         &payload->count);
      if (reaches) RawWritten(payload->addresses, count, 4);
      break;
    }
    default:
      llk::Trace("%s::OnRequest - unknown tag (%x) for request", ClassName(), request->Tag());
      return llk::kClosed;
  }
  return status;
}

}  // namespace ktr
