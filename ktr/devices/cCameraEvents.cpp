// The camera actor's producer events: feature-invalidate events of the
// device and stream modules and the camera's own events wait in the camera's
// event queue, and a message to the actor itself handles them in order of
// arrival (new buffers go to the acquisition on the listener's thread).
// Handling a camera event stores its values in the camera register space and
// invalidates the features that show them, so that their callbacks read that
// event's values. The next event waits while those callbacks, or the
// callbacks of a write, are being delivered: they read what the event or the
// write left.
#include <cstring>

#include "ktr/acquisition/cCameraAcquisition.h"
#include "ktr/actors/DiscoveryMessages.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cProducer.h"
#include "ktr/devices/cAggregate.h"
#include "ktr/devices/cCameraEventQueue.h"
#include "ktr/devices/cCameraProxy.h"
#include "ktr/devices/cCameraRegisters.h"
#include "ktr/devices/cFeatures.h"
#include "llk/containers/cData.h"
#include "llk/runtime/cMessage.h"
#include "llk/system/Trace.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

constexpr size_t kFeatureNameCapacity = 128;
// A camera event packet: id, block id and time stamp in its first 16 bytes.
constexpr size_t kEventHeaderSize = 16;

uint16_t Little16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t Little32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Camera events 40000 … 40031 have their slots, then overflow and error.
constexpr int kOverflowSlot = kCameraEventSlots;
constexpr int kErrorSlot = kCameraEventSlots + 1;

// The slot of a camera event id, or -1 for ids the camera does not keep.
int EventSlot(uint32_t id) {
  if (id >= kCameraEventBase && id < kCameraEventBase + kCameraEventSlots) {
    return static_cast<int>(id - kCameraEventBase);
  }
  if (id == cCameraActor::kOverflowEvent) return kOverflowSlot;
  if (id == cCameraActor::kErrorEvent) return kErrorSlot;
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
  cCameraEventQueue::cEntry entry;
  entry.source = id;
  entry.name = Environment()->Global()->Intern(name);
  if (entry.name) QueueEvent(entry);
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
  cCameraEventQueue::cEntry entry;
  entry.source = kRemoteEventId;
  entry.id = Little16(eventData_ + 2);
  entry.frame = Little16(eventData_ + 6);
  entry.stamp = static_cast<uint64_t>(Little32(eventData_ + 8)) << 32 | Little32(eventData_ + 12);
  if (EventSlot(entry.id) >= 0) QueueEvent(entry);
}

void cCameraActor::QueueEvent(const cCameraEventQueue::cEntry& entry) {
  if (events_->Push(entry)) {
    registers_->SetEventsLost(events_->Lost());
    // Once per spell of a full queue; the count follows when it empties.
    if (events_->Lost() == eventsLostTraced_ + 1) {
      llk::Trace("cCameraActor - '%s': event queue full (%u events), dropping the oldest",
                 OwnerProxy()->Id()->Text(), events_->Length());
    }
  }
  if (eventsScheduled_) return;
  cGlobal* global = Environment()->Global();
  llk::cMessage* message = TakeMessage(global);
  if (!message) return;
  message->SetTag(kCameraEventMessage);
  eventsScheduled_ = PostOrRecycle(global, this, message, kUrgentPriority);
}

void cCameraActor::Invalidate(const char* const* names, uint32_t count) {
  features_->Runtime()->ClearTouched();
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i]) features_->InvalidateNode(names[i]);
  }
  features_->ReportTouched(false);
}

bool cCameraActor::OnMessage(llk::cMessage* message) {
  if (message->Tag() != kCameraEventMessage) return true;
  if (!HandleEvents()) return false;
  eventsScheduled_ = false;
  return true;
}

bool cCameraActor::HandleEvents() {
  const bool usable = enabled_ && features_ && features_->State() == cFeatures::kReady;
  if (!usable) {
    events_->Clear();
    return true;
  }
  cCameraEventQueue::cEntry entry;
  for (;;) {
    // Held back (the message is offered again when the delivery ends) while
    // callbacks run: they read what the write or the last event left.
    if (WriteDeliveryPending()) return false;
    if (!events_->Pop(&entry)) break;
    HandleEvent(entry);
  }
  if (events_->Lost() != eventsLostTraced_) {
    llk::Trace("cCameraActor - '%s': %llu events dropped while the event queue was full, "
               "%llu since the camera opened",
               OwnerProxy()->Id()->Text(),
               static_cast<unsigned long long>(events_->Lost() - eventsLostTraced_),
               static_cast<unsigned long long>(events_->Lost()));
    eventsLostTraced_ = events_->Lost();
  }
  return true;
}

void cCameraActor::HandleEvent(const cCameraEventQueue::cEntry& entry) {
  if (entry.source != kRemoteEventId) {
    const char* name = entry.name->Text();
    Invalidate(&name, 1);
    return;
  }
  const int slot = EventSlot(entry.id);
  if (slot == kOverflowSlot) {
    registers_->SetOverflow(entry.stamp, entry.frame);
    const char* names[] = {"EventOverflow", "RegEventOverflowTimestamp", "RegEventOverflowFrameID"};
    Invalidate(names, 3);
  } else if (slot == kErrorSlot) {
    registers_->SetError(entry.stamp, entry.frame);
    const char* names[] = {"EventError", "RegEventErrorTimestamp", "RegEventErrorFrameID"};
    Invalidate(names, 3);
  } else if (slot >= 0) {
    registers_->SetEvent(static_cast<uint32_t>(slot), entry.stamp, entry.frame);
    const cCameraEventNames& generated = eventNames_[slot];
    const char* names[] = {generated.eventNode, generated.timestampRegister,
                           generated.frameIdRegister};
    Invalidate(names, 3);
  }
}

}  // namespace ktr
