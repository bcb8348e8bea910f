/*
 * Represents one GenTL interface of a producer as a pair: a proxy that callers use and an actor
 * that holds the producer's handle. Proxy calls pack their arguments into a payload, send it as a
 * request, and copy the answer out once the request returns; OnRequest picks the work by kind and
 * tag. The interface handle is opened while the proxy is initialised and closed in Detach, so
 * devices can be listed before the feature bridge is loaded by an open request. Discovery settings
 * go through that bridge once it is ready and straight to the port's registers until then. Device
 * events from the producer are decoded and posted on as camera discovery messages.
 */
#include "ktr/devices/cInterfaceProxy.h"

#include <cstring>

#include "ktr/ProductStatus.h"
#include "ktr/actors/DiscoveryMessages.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/ModuleRequests.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/cProducer.h"
#include "ktr/devices/cAggregate.h"
#include "ktr/devices/cDirectPort.h"
#include "llk/containers/cData.h"
#include "llk/runtime/cMessage.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/Trace.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

constexpr size_t kRecordTextCapacity = 512;
constexpr size_t kInterfaceTextCapacity = 128;
constexpr size_t kEventIdCapacity = 256;

// Indexed by the numeric discovery mode, so the order is fixed: 0 is "Off", 1 is "Auto", 2 is
// "Once". SetDiscovery rejects a mode above 2 before it uses the table; a new symbol needs that
// limit raised too.
const char* const kDiscoveryModeSymbols[] = {"Off", "Auto", "Once"};

cGlobal* GlobalOf(const pActor* actor) { return actor->Environment()->Global(); }

// Entries of this table can be null: IFGetNumDevices and IFUpdateDeviceList are tested before they
// are called.
const cGenTLFunctions& Fn(const pActor* actor) {
  return actor->Environment()->Producer()->Fn();
}

}  // namespace

// ---- proxy ----

cInterfaceProxy* cInterfaceProxy::Create(pProxy* parent, llk::cString* producerId,
                                         llk::cString* id, cAggregate* environment,
                                         uint32_t discoveryMode, llk::Status* status) {
  // Allocation failure shows up as a null proxy and becomes kNoMemory, so one path handles both
  // that and a failed Init. The status pointer is optional and is written on success as well.
  auto* proxy = new (std::nothrow) cInterfaceProxy();
  const llk::Status result =
      proxy ? proxy->Init(parent, producerId, id, environment, discoveryMode) : llk::kNoMemory;
  if (status) *status = result;
  if (result != llk::kOk) {
    // Init may have failed halfway; dropping the reference also takes down an actor that was
    // already attached.
    if (proxy) proxy->Release();
    return nullptr;
  }
  return llk::Autoreleased(proxy);
}

llk::Status cInterfaceProxy::Init(pProxy* parent, llk::cString* producerId, llk::cString* id,
                                  cAggregate* environment, uint32_t discoveryMode) {
  if (!producerId || !id || !environment || !environment->Producer()) return llk::kNoMemory;
  Setup(parent, id, environment);
  producerId_ = producerId;
  llk::Ref<cInterfaceActor> actor =
      llk::CreateAutoreleased<cInterfaceActor>(static_cast<pProxy*>(this), environment);
  if (!actor) return llk::kNoMemory;
  // Registration comes before SetActor: if it fails, the proxy holds no actor and the local
  // reference is the one that lets it go.
  llk::Status status = environment->Helper()->Register(actor.get(), 0);
  if (status != llk::kOk) return status;
  // From here on the proxy's destruction closes and unregisters the actor.
  SetActor(actor.get());
  // Called directly on the actor rather than as a request, so an interface that does not open
  // makes Create return null. The transport kind can be copied only after this, since opening is
  // what determines it.
  status = actor->OpenGenTLInterface(producerId->Text(), discoveryMode);
  if (status != llk::kOk) return status;
  transportKind_ = actor->TransportKind();
  environment->NoteInterfaceKind(transportKind_);
  return llk::kOk;
}

// Callers pass payloads that live on their own stack and read them right after this returns, so
// the request must be finished by then.
llk::Status cInterfaceProxy::Send(uint32_t kind, uint32_t tag, void* payload) {
  return Request(kind, tag, payload, kUrgentPriority);
}

llk::Status cInterfaceProxy::GetInterfaceInfo(KtrInterfaceInfo* record) {
  cInterfaceInfoPayload payload{};
  const llk::Status status = Send(kInterfaceInfoRequest, 0, &payload);
  if (status != llk::kOk) return status;
  // The id and transport kind come from the proxy's own copies; just the two texts need the actor.
  // Either text may be null when the producer did not supply it.
  record->id = Id()->Text();
  record->transportKind = transportKind_;
  record->displayText = payload.displayName;
  record->customText = payload.infoText;
  record->accessModes = KtrAccessControl;
  return llk::kOk;
}

llk::Status cInterfaceProxy::UpdateDeviceList() {
  return Send(kInterfaceDevices, kTagUpdateDevices, nullptr);
}

llk::Status cInterfaceProxy::GetDeviceCount(uint32_t* count) {
  cDevicePayload payload{};
  const llk::Status status = Send(kInterfaceDevices, kTagDeviceCount, &payload);
  if (status == llk::kOk) *count = payload.count;
  return status;
}

llk::Status cInterfaceProxy::ListDevices(KtrCameraInfo* records, uint32_t start,
                                         uint32_t* capacity) {
  // The count field goes in as the capacity and comes back as the number of records filled. The
  // caller's capacity is overwritten with it even when the call fails partway.
  cDevicePayload payload{nullptr, records, start, *capacity, nullptr};
  const llk::Status status = Send(kInterfaceDevices, kTagListDevices, &payload);
  *capacity = payload.count;
  if (status == llk::kOk) {
    // The actor leaves interfaceId null, and it is filled in here from the proxy's id. After a
    // failure this is skipped, so records filled before the error keep a null interfaceId.
    for (uint32_t i = 0; i < payload.count; ++i) records[i].interfaceId = Id()->Text();
  }
  return status;
}

llk::Status cInterfaceProxy::GetDeviceInfo(const char* id, KtrCameraInfo* record,
                                           IF_HANDLE* interfaceHandle) {
  void* handle = nullptr;
  // The actor hands out the interface handle only when it gets a place to put it, so a null
  // argument simply means the caller does not want it.
  cDevicePayload payload{id, record, 0, 1, interfaceHandle ? &handle : nullptr};
  const llk::Status status = Send(kInterfaceDevices, kTagDeviceById, &payload);
  if (status == llk::kOk) {
    record->interfaceId = Id()->Text();
    if (interfaceHandle) *interfaceHandle = handle;
  }
  return status;
}

llk::Status cInterfaceProxy::GetTransportHandle(IF_HANDLE* interfaceHandle) {
  void* handle = nullptr;
  cDevicePayload payload{nullptr, nullptr, 0, 0, &handle};
  const llk::Status status = Send(kInterfaceDevices, kTagInterfaceHandle, &payload);
  if (status == llk::kOk) *interfaceHandle = handle;
  return status;
}

llk::Status cInterfaceProxy::OpenInterface() { return Send(kInterfaceOpenRequest, 0, nullptr); }

llk::Status cInterfaceProxy::CloseInterface() { return Send(kInterfaceCloseRequest, 0, nullptr); }

// ---- actor ----

cInterfaceActor::~cInterfaceActor() = default;

llk::Status cInterfaceActor::OpenGenTLInterface(const char* id, uint32_t discoveryMode) {
  // A second call is a no-op that succeeds; its discovery mode is ignored.
  if (interface_) return llk::kOk;
  cAggregate* environment = Environment();
  cProducer* producer = environment->Producer();
  const cGenTLFunctions& fn = producer->Fn();
  IF_HANDLE handle = nullptr;
  const GC_ERROR opened = fn.TLOpenInterface(producer->SystemHandle(), id, &handle);
  if (opened != GC_ERR_SUCCESS || !handle) {
    llk::TraceError("cInterfaceActor - cannot open the interface '%s' (%d)", id, opened);
    // A producer that reports success but gives no handle is treated as a refusal, so interface_
    // is never set to null by a successful open.
    return opened != GC_ERR_SUCCESS ? FromSigned(opened) : llk::kRefused;
  }
  interface_ = handle;
  transportKind_ = environment->InterfaceTransportKind(handle);
  discoveryMode_ = discoveryMode;
  port_ = cDirectPort::Create(producer, handle, false);
  if (!port_) {
    // Without a port the interface is of no use, so the handle is closed and cleared at once;
    // Detach then finds nothing to close.
    fn.IFClose(interface_);
    interface_ = nullptr;
    return llk::kNoMemory;
  }
  // Mode 0 is not written, which leaves the register as the producer has it. The write goes to the
  // port because the feature bridge does not exist yet at this point.
  if (TransportKind() == kTransportGigEVision && discoveryMode != 0) {
    // The register is ours: a producer without it still shows the interface.
    uint64_t done = 0;
    const llk::Status written = port_->Write(kDiscoveryModeAddress, 4, &discoveryMode, &done);
    if (written != llk::kOk) {
      llk::Trace("cInterfaceActor - '%s' takes no discovery mode (%d)", id, AsSigned(written));
    }
  }
  EVENT_HANDLE event = nullptr;
  // Discovery events are optional: if registering or subscribing fails, the interface still opens
  // and just posts no events. The event is unregistered again when nobody listens, so event_ is
  // set only together with subscribed_.
  if (fn.GCRegisterEvent(interface_, KELTRA_EVENT_DEVICE_DISCOVERY, &event) == GC_ERR_SUCCESS &&
      event) {
    event_ = event;
    pListener* listener = environment->Helper()->Listener();
    if (listener && listener->Subscribe(this, kDiscoveryEventId, event_) == llk::kOk) {
      subscribed_ = true;
    } else {
      fn.GCUnregisterEvent(interface_, KELTRA_EVENT_DEVICE_DISCOVERY);
      event_ = nullptr;
    }
  }
  return llk::kOk;
}

// Tears down in the reverse order of opening. The listener lets go of the event before the event
// is unregistered, and the devices are announced before IFClose because reading their ids needs
// the open handle. Clearing interface_ makes a second call return early and later device requests
// answer kClosed.
void cInterfaceActor::Detach() {
  pActor::Detach();
  if (!interface_) return;
  cAggregate* environment = Environment();
  const cGenTLFunctions& fn = environment->Producer()->Fn();
  if (subscribed_) {
    if (pListener* listener = environment->Helper()->Listener()) {
      listener->Unsubscribe(this, kDiscoveryEventId);
    }
    subscribed_ = false;
  }
  if (event_) {
    fn.GCUnregisterEvent(interface_, KELTRA_EVENT_DEVICE_DISCOVERY);
    event_ = nullptr;
  }
  AnnounceLostDevices();
  fn.IFClose(interface_);
  interface_ = nullptr;
}

// Gives the number of devices to look at, never more than kMaxDevices, which bounds the loops that
// call the producer per index. On an error the count is not to be used. The trace about a capped
// list appears once per actor, since this runs on each listing.
GC_ERROR cInterfaceActor::DeviceCount(uint32_t* count) {
  *count = 0;
  const cGenTLFunctions& fn = Fn(this);
  if (!fn.IFGetNumDevices) return GC_ERR_NOT_IMPLEMENTED;
  const GC_ERROR status = fn.IFGetNumDevices(interface_, count);
  if (status != GC_ERR_SUCCESS) return status;
  if (*count > kMaxDevices) {
    if (!countCapped_) {
      llk::Trace("cInterfaceActor - '%s' reports %u devices; only the first %u are looked at",
                 OwnerProxy()->Id()->Text(), *count, kMaxDevices);
      countCapped_ = true;
    }
    *count = kMaxDevices;
  }
  return GC_ERR_SUCCESS;
}

// Posts a presence message with zero data for each device still listed, in the same form
// OnListenerEvent uses for the producer's own events. It works on the list as the producer has it
// now and does not refresh it.
void cInterfaceActor::AnnounceLostDevices() {
  const cGenTLFunctions& fn = Fn(this);
  uint32_t count = 0;
  if (DeviceCount(&count) != GC_ERR_SUCCESS) return;
  for (uint32_t i = 0; i < count; ++i) {
    char id[kRecordTextCapacity] = {};
    size_t size = sizeof(id);
    // The list ends at the first id the producer cannot give.
    if (fn.IFGetDeviceID(interface_, i, id, &size) != GC_ERR_SUCCESS) break;
    id[sizeof(id) - 1] = '\0';
    PostCameraDiscovery(GlobalOf(this), id, KELTRA_DISCOVERY_WHAT_PRESENCE, 0);
  }
}

// The event arrives as the raw bytes of a cData, and the producer decodes them field by field. All
// three fields are needed: if one cannot be read, the event is dropped. The size is set anew
// before each query because the call may change it.
void cInterfaceActor::OnListenerEvent(uint64_t id, llk::pObject* event) {
  if (id != kDiscoveryEventId || !event_ || !event) return;
  auto* data = static_cast<llk::cData*>(event);
  const cGenTLFunctions& fn = Fn(this);
  char deviceId[kEventIdCapacity] = {};
  uint32_t what = 0;
  uint32_t bits = 0;
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  size_t size = sizeof(deviceId);
  if (fn.EventGetDataInfo(event_, data->Bytes(), data->Used(), KELTRA_EVENT_DATA_DEVICE_ID, &type,
                          deviceId, &size) != GC_ERR_SUCCESS) {
    return;
  }
  deviceId[sizeof(deviceId) - 1] = '\0';
  size = sizeof(what);
  if (fn.EventGetDataInfo(event_, data->Bytes(), data->Used(), KELTRA_EVENT_DATA_WHAT, &type,
                          &what, &size) != GC_ERR_SUCCESS) {
    return;
  }
  size = sizeof(bits);
  if (fn.EventGetDataInfo(event_, data->Bytes(), data->Used(), KELTRA_EVENT_DATA_DATA, &type,
                          &bits, &size) != GC_ERR_SUCCESS) {
    return;
  }
  PostCameraDiscovery(GlobalOf(this), deviceId, what, bits);
}

void cInterfaceActor::ReadTexts() {
  if (textsRead_ || !interface_) return;
  // Set before the reads, so a text the producer refuses stays null for good and is not asked for
  // again with each info request.
  textsRead_ = true;
  const cGenTLFunctions& fn = Fn(this);
  auto read = [&](INTERFACE_INFO_CMD info) -> llk::cString* {
    char text[kInterfaceTextCapacity] = {};
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof(text);
    if (fn.IFGetInfo(interface_, info, &type, text, &size) != GC_ERR_SUCCESS ||
        type != INFO_DATATYPE_STRING) {
      return nullptr;
    }
    text[sizeof(text) - 1] = '\0';
    return GlobalOf(this)->Intern(text);
  };
  displayName_ = read(INTERFACE_INFO_DISPLAYNAME);
  infoText_ = read(KELTRA_INTERFACE_INFO_TEXT);
}

llk::Status cInterfaceActor::Open() {
  if (features_) {
    // Closing only clears open_ and keeps the bridge, so opening again costs no new load of the
    // description.
    open_ = true;
    return llk::kOk;
  }
  // The port stays when an open fails: discovery settings still use it,
  // and a later open tries again.
  if (!port_) return llk::kClosed;
  // The bridge is built in a local reference and stored in features_ only after Finalize succeeds.
  // A failed open therefore drops it, and the rest of the actor never sees a half-loaded one.
  // BeginLoading must come first, as LoadFromPort answers 4 outside the Loading state.
  llk::Ref<cFeatures> features = cFeatures::Create();
  if (!features) return llk::kNoMemory;
  features->SetDelegate(this);
  llk::Status status = features->BeginLoading();
  if (status == llk::kOk) {
    status = features->LoadFromPort("InterfacePort", port_.get(), true, nullptr, nullptr);
  }
  if (status == llk::kOk) {
    features->Runtime()->HideCategory("/InterfaceModule");
    status = features->Finalize();
  }
  if (status != llk::kOk) {
    llk::TraceError("cInterfaceActor - the features of '%s' do not load (%d)",
                    OwnerProxy()->Id()->Text(), AsSigned(status));
    return status;
  }
  features_ = features;
  open_ = true;
  return llk::kOk;
}

// Describes one device, named either by id or, when id is null, by its index; with an id the index
// is ignored. The record's texts point to strings interned in the global object, not to the local
// buffers, so they outlive this call. The record is written only after all queries have succeeded.
llk::Status cInterfaceActor::FillRecord(uint32_t index, const char* id, KtrCameraInfo* record) {
  const cGenTLFunctions& fn = Fn(this);
  cGlobal* global = GlobalOf(this);
  char text[kRecordTextCapacity];
  size_t size = sizeof(text);
  char given[kRecordTextCapacity];
  if (!id) {
    GC_ERROR status = fn.IFGetDeviceID(interface_, index, given, &size);
    if (status != GC_ERR_SUCCESS) return FromSigned(status);
    given[sizeof(given) - 1] = '\0';
    // The id now points into the local buffer, which stays in place for all the queries below.
    id = given;
  }
  // Texts end inside the buffer whatever size the producer reports.
  auto info = [&](DEVICE_INFO_CMD command, llk::cString** out) -> GC_ERROR {
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // The size is shared by the queries and must be restored to the full capacity each time, or a
    // short answer would shrink the room for the next one.
    size = sizeof(text);
    text[0] = '\0';
    const GC_ERROR status = fn.IFGetDeviceInfo(interface_, id, command, &type, text, &size);
    if (status != GC_ERR_SUCCESS) return status;
    text[sizeof(text) - 1] = '\0';
    *out = global->Intern(text);
    return *out ? GC_ERR_SUCCESS : GC_ERR_RESOURCE_EXHAUSTED;
  };
  llk::cString* canonical = nullptr;
  llk::cString* display = nullptr;
  llk::cString* model = nullptr;
  llk::cString* serial = nullptr;
  GC_ERROR status = info(DEVICE_INFO_ID, &canonical);
  if (status == GC_ERR_SUCCESS) status = info(DEVICE_INFO_DISPLAYNAME, &display);
  if (status == GC_ERR_SUCCESS) status = info(DEVICE_INFO_MODEL, &model);
  if (status == GC_ERR_SUCCESS) {
    status = info(KELTRA_DEVICE_INFO_SERIAL, &serial);
    // The serial is our extension: a producer may not know it.
    if (status == GC_ERR_NOT_IMPLEMENTED || status == GC_ERR_NOT_AVAILABLE ||
        status == GC_ERR_INVALID_PARAMETER) {
      serial = global->Intern("N/A");
      status = GC_ERR_SUCCESS;
    }
  }
  int32_t access = 0;
  if (status == GC_ERR_SUCCESS) {
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size = sizeof(access);
    status = fn.IFGetDeviceInfo(interface_, id, DEVICE_INFO_ACCESS_STATUS, &type, &access, &size);
  }
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  record->id = canonical->Text();
  record->displayText = display->Text();
  record->model = model->Text();
  record->serialNumber = serial ? serial->Text() : nullptr;
  // Read-write gives 15 on GigE Vision and 11 elsewhere; the difference is 4, the value a
  // configuration-only device gets. An access status not listed here yields 0, so the device is
  // still listed but offers no access mode.
  switch (access) {
    case DEVICE_ACCESS_STATUS_READWRITE:
      record->accessModes = TransportKind() == kTransportGigEVision ? 15 : 11;
      break;
    case DEVICE_ACCESS_STATUS_READONLY:
      record->accessModes = 2;
      break;
    case KELTRA_DEVICE_ACCESS_CONFIGURATION:
      record->accessModes = 4;
      break;
    default:
      record->accessModes = 0;
      break;
  }
  record->interfaceId = nullptr;
  return llk::kOk;
}

// Fills records from the start index until the list or the capacity ends. With 5 devices, start 3
// and capacity 4 it writes indexes 3 and 4 and returns a count of 2. A start at or past the end is
// kOutOfRange, which includes start 0 on an empty list. When a device fails, the loop stops and
// the count covers the records completed before it.
llk::Status cInterfaceActor::ListDevices(void* data) {
  auto* payload = static_cast<cDevicePayload*>(data);
  const uint32_t capacity = payload->count;
  payload->count = 0;
  uint32_t devices = 0;
  if (DeviceCount(&devices) != GC_ERR_SUCCESS) return llk::kRefused;
  if (payload->start >= devices) return llk::kOutOfRange;
  llk::Status status = llk::kOk;
  for (uint32_t index = payload->start; index < devices && payload->count < capacity; ++index) {
    status = FillRecord(index, nullptr, &payload->records[payload->count]);
    if (status != llk::kOk) break;
    ++payload->count;
  }
  return status;
}

// Returns false when the setting cannot be handled now because a write delivery is still pending;
// nothing has been changed then. True means it was dealt with, and *status tells how. Both
// requests and messages come through here.
bool cInterfaceActor::SetDiscovery(uint32_t kind, uint64_t value, llk::Status* status) {
  *status = llk::kOk;
  const bool mode = kind == kInterfaceDiscoveryMode;
  if (features_ && WriteDeliveryPending()) return false;
  // Other transports have no such setting: the value is accepted with kOk and dropped, not
  // remembered.
  if (TransportKind() != kTransportGigEVision) return true;
  if (mode && value > 2) {
    *status = llk::kOutOfRange;
    return true;
  }
  // With a ready bridge the write goes through the feature, so its write protocol reports the
  // touched features to the delegate. Writing the register behind its back would skip that.
  if (features_ && features_->State() == cFeatures::kReady) {
    *status = mode ? features_->SetEnum("DiscoveryMode", kDiscoveryModeSymbols[value])
                   : features_->SetInt("DiscoveryDuration", static_cast<int64_t>(value));
  } else if (port_) {
    uint64_t done = 0;
    if (mode) {
      const uint32_t word = static_cast<uint32_t>(value);
      *status = port_->Write(kDiscoveryModeAddress, 4, &word, &done);
    } else {
      *status = port_->Write(kDiscoveryDurationAddress, 8, &value, &done);
    }
  } else {
    *status = llk::kClosed;
  }
  // Only a value that was accepted is remembered; after a failure the members keep the previous
  // setting.
  if (*status == llk::kOk) {
    if (mode) {
      discoveryMode_ = static_cast<uint32_t>(value);
    } else {
      discoveryDuration_ = static_cast<int64_t>(value);
    }
  }
  return true;
}

// Reads the registers directly even when the bridge is loaded. The payload must have room for 4
// bytes for the mode and 8 for the duration. On other transports it is left untouched and the
// answer is still kOk.
llk::Status cInterfaceActor::GetDiscovery(uint32_t kind, void* payload) {
  if (TransportKind() != kTransportGigEVision) return llk::kOk;
  if (!port_) return llk::kClosed;
  uint64_t done = 0;
  return kind == kInterfaceDiscoveryMode ? port_->Read(kDiscoveryModeAddress, 4, payload, &done)
                                         : port_->Read(kDiscoveryDurationAddress, 8, payload, &done);
}

// Runs the work and stores its status as the request's result. False is returned without a result
// when SetDiscovery cannot proceed yet; unknown kinds go to the base class.
bool cInterfaceActor::OnRequest(llk::cRequest* request) {
  const cGenTLFunctions& fn = Fn(this);
  void* payload = request->Payload();
  llk::Status status = llk::kOk;
  switch (request->Kind()) {
    case kInterfaceInfoRequest: {
      ReadTexts();
      auto* info = static_cast<cInterfaceInfoPayload*>(payload);
      info->displayName = displayName_ ? displayName_->Text() : nullptr;
      info->infoText = infoText_ ? infoText_->Text() : nullptr;
      break;
    }
    case kInterfaceOpenRequest:
      status = Open();
      break;
    case kInterfaceCloseRequest:
      if (!open_) {
        status = llk::kAlreadyRegistered;
      } else {
        open_ = false;
      }
      break;
    case kInterfaceDevices: {
      auto* devices = static_cast<cDevicePayload*>(payload);
      if (!interface_) {
        status = llk::kClosed;
        break;
      }
      switch (request->Tag()) {
        case kTagUpdateDevices: {
          bool8_t changed = 0;
          // A producer without this function counts as up to date. The changed flag is not passed
          // on, and the timeout of 0 asks the producer not to wait.
          status = fn.IFUpdateDeviceList
                       ? FromSigned(fn.IFUpdateDeviceList(interface_, &changed, 0))
                       : llk::kOk;
          break;
        }
        case kTagDeviceCount: {
          uint32_t count = 0;
          // A producer that cannot count devices answers 0 with kOk here, while ListDevices
          // refuses for the same producer.
          status = fn.IFGetNumDevices ? FromSigned(DeviceCount(&count)) : llk::kOk;
          devices->count = count;
          break;
        }
        case kTagListDevices:
          status = ListDevices(payload);
          break;
        case kTagDeviceById:
          status = FillRecord(0, devices->id, devices->records);
          if (status == llk::kOk && devices->interfaceHandle) *devices->interfaceHandle = interface_;
          break;
        case kTagInterfaceHandle:
          if (devices->interfaceHandle) *devices->interfaceHandle = interface_;
          break;
        default:
          status = llk::kNotSupported;
          break;
      }
      break;
    }
    case kInterfaceDiscoveryMode:
    case kInterfaceDiscoveryDuration:
      if (request->Tag() == kTagSetDiscovery) {
        // The payload's width depends on the kind: 32 bits for the mode, signed 64 bits for the
        // duration. A negative duration survives the trip through uint64_t, because SetDiscovery
        // casts it back: -1 becomes the largest unsigned value and then -1 again.
        const uint64_t value =
            request->Kind() == kInterfaceDiscoveryMode
                ? *static_cast<const uint32_t*>(payload)
                : static_cast<uint64_t>(*static_cast<const int64_t*>(payload));
        if (!SetDiscovery(request->Kind(), value, &status)) return false;
      } else if (request->Tag() == kTagGetDiscovery) {
        status = GetDiscovery(request->Kind(), payload);
      } else {
        status = llk::kNotSupported;
      }
      break;
    default:
      return pActor::OnRequest(request);
  }
  request->SetResult(status);
  return true;
}

// The message form of setting discovery, with the message's tag in the role of the request kind.
// Other tags and messages without a value are consumed with no effect. No status goes back to a
// sender, so a failure is only traced; false is returned while a write delivery is pending, as in
// OnRequest.
bool cInterfaceActor::OnMessage(llk::cMessage* message) {
  const uint32_t tag = message->Tag();
  if (tag != kInterfaceDiscoveryMode && tag != kInterfaceDiscoveryDuration) return true;
  uint64_t value = 0;
  if (!message->GetUInt64(kKeyValue, &value)) return true;
  llk::Status status = llk::kOk;
  if (!SetDiscovery(tag, value, &status)) return false;
  if (status != llk::kOk) {
    llk::Trace("cInterfaceActor - '%s' keeps its discovery setting (%d)",
               OwnerProxy()->Id()->Text(), AsSigned(status));
  }
  return true;
}

}  // namespace ktr
