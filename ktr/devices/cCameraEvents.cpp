// The camera actor's producer events: feature-invalidate events of the
// device and stream modules and the camera's own events become messages to
// the actor itself (new buffers go to the acquisition on the listener's
// thread); handling a message stores the event's values in the
// camera register space and invalidates the features that show them, so that
// their callbacks read the event's values. Messages wait while the callbacks
// of a write are being delivered.
#include <cstring>

#include "ktr/acquisition/cCameraAcquisition.h"
#include "ktr/actors/DiscoveryMessages.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cProducer.h"
#include "ktr/devices/cAggregate.h"
#include "ktr/devices/cCameraMessageSlots.h"
#include "ktr/devices/cCameraProxy.h"
#include "ktr/devices/cCameraRegisters.h"
#include "ktr/devices/cFeatures.h"
#include "llk/containers/cData.h"
#include "llk/runtime/cMessage.h"
#include "llk/system/Trace.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

constexpr const char* kKeyName = "name";
constexpr const char* kKeyStamp = "stamp";
constexpr const char* kKeyFrame = "frame";
constexpr size_t kFeatureNameCapacity = 128;
// A camera event packet: id, block id and time stamp in its first 16 bytes.
constexpr size_t kEventHeaderSize = 16;

uint16_t Little16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t Little32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The slot of a camera event id, or -1 for ids the camera does not keep.
int EventSlot(uint32_t id) {
  if (id >= kCameraEventBase && id < kCameraEventBase + kCameraEventSlots) {
    return static_cast<int>(id - kCameraEventBase);
  }
  if (id == cCameraActor::kOverflowEvent) return cCameraMessageSlots::kOverflowSlot;
  if (id == cCameraActor::kErrorEvent) return cCameraMessageSlots::kErrorSlot;
  return -1;
}

}  // namespace

void cCameraActor::OnListenerEvent(uint64_t id, llk::pObject* event) {
  if (!enabled_ || !event || event->KindCode() != llk::cData::kKind) return;
  switch (id) {
    case kNewBufferId: {
      auto* data = static_cast<llk::cData*>(event);
      if (acquisition_) acquisition_->Deliver(data->Bytes(), data->Used());
      break;
    }
    case kRemoteEventId:
      OnRemoteEvent(event);
      break;
    case kStreamInvalidateId:
    case kDeviceInvalidateId:
      OnInvalidateEvent(id, event);
      break;
    default:
      break;
  }
}

void cCameraActor::OnInvalidateEvent(uint64_t id, llk::pObject* event) {
  EVENT_HANDLE handle = id == kStreamInvalidateId ? streamInvalidateEvent_ : deviceInvalidateEvent_;
  if (!handle || !features_) return;
  auto* data = static_cast<llk::cData*>(event);
  char name[kFeatureNameCapacity + 1] = {};
  size_t size = kFeatureNameCapacity;
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  const cGenTLFunctions& fn = Environment()->Producer()->Fn();
  if (fn.EventGetDataInfo(handle, data->Bytes(), data->Used(), EVENT_DATA_ID, &type, name,
                          &size) != GC_ERR_SUCCESS) {
    return;
  }
  name[kFeatureNameCapacity] = '\0';
  cGlobal* global = Environment()->Global();
  llk::cString* interned = global->Intern(name);
  if (!interned) return;
  auto& waiting = pending_->invalidations;
  if (waiting.count(interned)) return;  // the waiting message covers it
  if (waiting.size() >= cCameraMessageSlots::kMaxInvalidations) {
    llk::Trace("cCameraActor - invalidation of '%s' dropped: too many waiting", name);
    return;
  }
  llk::Ref<llk::cMessage> message = TakeMessage(global);
  if (!message) return;
  message->SetTag(static_cast<uint32_t>(id));
  const bool filled = message->SetObject(kKeyName, interned);
  if (PostOrRecycle(global, filled ? this : nullptr, message, kUrgentPriority)) {
    waiting.emplace(interned, std::move(message));
  }
}

void cCameraActor::OnRemoteEvent(llk::pObject* event) {
  auto* data = static_cast<llk::cData*>(event);
  if (!remoteDeviceEvent_ || data->Used() < kEventHeaderSize) return;
  // Zeroed first: a short answer must not leave the last event's bytes.
  std::memset(eventData_, 0, sizeof(eventData_));
  size_t size = sizeof(eventData_);
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  const cGenTLFunctions& fn = Environment()->Producer()->Fn();
  if (fn.EventGetDataInfo(remoteDeviceEvent_, data->Bytes(), data->Used(), EVENT_DATA_VALUE, &type,
                          eventData_, &size) != GC_ERR_SUCCESS ||
      size < kEventHeaderSize) {
    return;
  }
  const uint32_t id = Little16(eventData_ + 2);
  const uint16_t frame = Little16(eventData_ + 6);
  const uint64_t stamp = static_cast<uint64_t>(Little32(eventData_ + 8)) << 32 |
                         Little32(eventData_ + 12);
  const int slot = EventSlot(id);
  if (slot < 0) return;
  if (llk::cMessage* waiting = pending_->events[slot].get()) {
    waiting->SetUInt64(kKeyStamp, stamp);
    waiting->SetUInt16(kKeyFrame, frame);
    return;
  }
  cGlobal* global = Environment()->Global();
  llk::Ref<llk::cMessage> message = TakeMessage(global);
  if (!message) return;
  message->SetTag(kCameraEventMessage);
  message->SetArgument(id);
  const bool filled = message->SetUInt64(kKeyStamp, stamp) && message->SetUInt16(kKeyFrame, frame);
  if (PostOrRecycle(global, filled ? this : nullptr, message, kUrgentPriority)) {
    pending_->events[slot] = std::move(message);
  }
}

void cCameraActor::Invalidate(const char* const* names, uint32_t count) {
  features_->Runtime()->ClearTouched();
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i]) features_->InvalidateNode(names[i]);
  }
  features_->ReportTouched(false);
}

bool cCameraActor::OnMessage(llk::cMessage* message) {
  const uint32_t tag = message->Tag();
  const bool invalidation = tag == kStreamInvalidateId || tag == kDeviceInvalidateId;
  if (!invalidation && tag != kCameraEventMessage) return true;
  const bool usable = enabled_ && features_ && features_->State() == cFeatures::kReady;
  // Held back while the callbacks of a write run: they read what the write
  // left, and the event comes after them.
  if (usable && WriteDeliveryPending()) return false;
  llk::pObject* nameObject = nullptr;
  const int slot = invalidation ? -1 : EventSlot(message->Argument());
  if (invalidation) {
    if (message->GetObject(kKeyName, &nameObject)) {
      auto found = pending_->invalidations.find(static_cast<llk::cString*>(nameObject));
      if (found != pending_->invalidations.end() && found->second.get() == message) {
        pending_->invalidations.erase(found);
      }
    }
  } else if (slot >= 0 && pending_->events[slot].get() == message) {
    pending_->events[slot].Reset();
  }
  if (!usable) return true;
  if (invalidation) {
    if (!nameObject) return true;
    const char* name = static_cast<llk::cString*>(nameObject)->Text();
    Invalidate(&name, 1);
    return true;
  }
  if (slot < 0) return true;
  uint64_t stamp = 0;
  uint64_t frame = 0;
  message->GetUInt64(kKeyStamp, &stamp);
  message->GetUInt64(kKeyFrame, &frame);
  if (slot == static_cast<int>(cCameraMessageSlots::kOverflowSlot)) {
    registers_->SetOverflow(stamp, frame);
    const char* names[] = {"EventOverflow", "RegEventOverflowTimestamp", "RegEventOverflowFrameID"};
    Invalidate(names, 3);
  } else if (slot == static_cast<int>(cCameraMessageSlots::kErrorSlot)) {
    registers_->SetError(stamp, frame);
    const char* names[] = {"EventError", "RegEventErrorTimestamp", "RegEventErrorFrameID"};
    Invalidate(names, 3);
  } else {
    registers_->SetEvent(static_cast<uint32_t>(slot), stamp, frame);
    const cCameraEventNames& generated = eventNames_[slot];
    const char* names[] = {generated.eventNode, generated.timestampRegister,
                           generated.frameIdRegister};
    Invalidate(names, 3);
  }
  return true;
}

}  // namespace ktr
