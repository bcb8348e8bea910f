/*
 * Opens a camera at its producer, loads its features and takes both down again. The proxy creates
 * the actor, registers it with the environment's helper and passes calls on as requests; the actor
 * holds the device and stream handles, the events, the ports and the feature bridge. OpenDevice
 * sets these up by access mode and posts the feature load to the actor, which refuses ordinary
 * requests until it is enabled. On closing, Detach stops the capture and the callback thread
 * before CloseDevice lets go of the handles. A setup step that fails once the device is open is
 * undone by CloseDevice too.
 */
#include "ktr/devices/cCameraProxy.h"

#include <cstring>
#include <memory>
#include <new>

#include "ktr/EmbeddedDocuments.h"
#include "ktr/acquisition/CaptureRequests.h"
#include "ktr/acquisition/cCameraAcquisition.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/cProducer.h"
#include "ktr/devices/cAggregate.h"
#include "ktr/devices/cCameraEventQueue.h"
#include "ktr/devices/cCameraRegisters.h"
#include "ktr/devices/cDirectPort.h"
#include "ktr/devices/RawAccessRequests.h"
#include "ktr/devices/cFeatures.h"
#include "ktr/devices/cInterfaceProxy.h"
#include "llk/runtime/cBufferProducer.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/Trace.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

constexpr uint32_t kCameraPortId = 1;
// The first data stream's id; a longer one is taken as the producer's fault.
constexpr size_t kStreamIdLimit = 4096;

// Needs an environment with a producer; cCameraProxy::Open turns away one without.
const cGenTLFunctions& Fn(const pActor* actor) { return actor->Environment()->Producer()->Fn(); }

}  // namespace

// ---- proxy ----

cCameraProxy* cCameraProxy::Create(pProxy* parent, llk::cString* id, cAggregate* environment,
                                   IF_HANDLE interfaceHandle, uint32_t accessMode,
                                   llk::Status* status) {
  auto* proxy = new (std::nothrow) cCameraProxy();
  const llk::Status result = proxy ? proxy->Open(parent, id, environment, interfaceHandle, accessMode)
                                   : llk::kNoMemory;
  if (status) *status = result;
  // A proxy that failed to open is released here, so the caller gets null and finds the reason
  // only in *status.
  if (result != llk::kOk) {
    if (proxy) proxy->Release();
    return nullptr;
  }
  return llk::Autoreleased(proxy);
}

llk::Status cCameraProxy::Open(pProxy* parent, llk::cString* id, cAggregate* environment,
                               IF_HANDLE interfaceHandle, uint32_t accessMode) {
  // A missing argument or producer is answered with kNoMemory, the same code as a failed
  // allocation.
  if (!id || !environment || !environment->Producer() || !interfaceHandle) return llk::kNoMemory;
  Setup(parent, id, environment);
  parentRef_ = parent;
  llk::Ref<cCameraActor> actor =
      llk::CreateAutoreleased<cCameraActor>(static_cast<pProxy*>(this), environment);
  if (!actor) return llk::kNoMemory;
  // An actor that cannot be registered is never set on the proxy; it goes when its last reference
  // does.
  const llk::Status status = environment->Helper()->Register(actor.get(), 0);
  if (status != llk::kOk) return status;
  // From here on closing the proxy closes and unregisters the actor.
  SetActor(actor.get());
  // A camera is of its interface's kind: one producer may host several.
  actor->SetTransportKind(parent && parent->KindCode() == kInterfaceKind
                              ? static_cast<cInterfaceProxy*>(parent)->TransportKind()
                              : environment->TransportKind());
  // The transport kind has to be set by now: OpenDevice checks it for configuration access, and
  // LoadFeatures later chooses the GigE Vision documents by it.
  return actor->OpenDevice(interfaceHandle, id->Text(), accessMode);
}

llk::Status cCameraProxy::Enable() {
  return Request(kCameraEnableRequest, 0, nullptr, kCallerPriority);
}

llk::Status cCameraProxy::CloseCamera() {
  // The actor is disabled first, so that requests it handles afterwards are answered kClosed. The
  // reference taken next keeps the actor alive past CloseActor, because its close status is read
  // after that. A failed disable request is reported in place of the close status.
  const llk::Status status = Request(kCameraDisableRequest, 0, nullptr, kCallerPriority);
  llk::Ref<pActor> actor(GetActor());
  CloseActor();
  if (status != llk::kOk || !actor) return status;
  return static_cast<cCameraActor*>(actor.get())->CloseStatus();
}

// ---- actor: life ----

cCameraActor::~cCameraActor() {
  // Init starts the thread, so an actor dropped without a Detach, as when its registration fails,
  // still has to end it here.
  if (callbackThread_) callbackThread_->StopAndWait(0);
}

llk::Status cCameraActor::OpenDevice(IF_HANDLE interfaceHandle, const char* id,
                                     uint32_t accessMode) {
  // An open device is kept as it is; the id and access mode of the second call are not compared
  // with it.
  if (device_) return llk::kOk;
  uint32_t flag = 0;
  // Basic control opens the device just as full control does; the two differ only in the setup
  // that follows.
  switch (accessMode) {
    case KtrAccessControl:
    case KtrAccessBasicControl:
      flag = DEVICE_ACCESS_CONTROL;
      break;
    case KtrAccessReadOnly:
      flag = DEVICE_ACCESS_READONLY;
      break;
    case KtrAccessConfigOnly:
      // Configuration access is a GigE Vision producer's own mode.
      if (TransportKind() != kTransportGigEVision) return llk::kNotSupported;
      flag = KELTRA_DEVICE_ACCESS_CONFIGURATION;
      break;
    default:
      return llk::kNotSupported;
  }
  const cGenTLFunctions& fn = Fn(this);
  Environment()->CloseUnclosedDevices(interfaceHandle, id);
  DEV_HANDLE device = nullptr;
  GC_ERROR opened = fn.IFOpenDevice(interfaceHandle, id, flag, &device);
  // A producer without control access is asked for exclusive access instead. The other modes have
  // no such second try, and accessMode_ keeps what the caller asked for.
  if (opened == GC_ERR_NOT_IMPLEMENTED && flag == DEVICE_ACCESS_CONTROL) {
    opened = fn.IFOpenDevice(interfaceHandle, id, DEVICE_ACCESS_EXCLUSIVE, &device);
  }
  if (opened != GC_ERR_SUCCESS) return FromSigned(opened);
  if (!device) return llk::kRefused;
  // Stored before the setup runs: the setup steps work on device_, and CloseDevice does nothing
  // while it is null.
  interface_ = interfaceHandle;
  device_ = device;
  accessMode_ = accessMode;
  llk::Status status = llk::kOk;
  switch (accessMode) {
    case KtrAccessControl:
      status = FullSetup(false, false);
      break;
    case KtrAccessReadOnly:
      status = FullSetup(true, false);
      break;
    case KtrAccessConfigOnly:
      status = ConfigurationSetup();
      break;
    // Only basic control gets here, since the first switch has returned for unknown modes.
    default:
      status = FullSetup(false, true);
      break;
  }
  // The setup functions return at the first failure without cleaning up. CloseDevice undoes what
  // they reached, going by which handles are set.
  if (status != llk::kOk) {
    CloseDevice();
    return status;
  }
  // The features load on the actor itself, before any request it is sent.
  if (features_) {
    // Comes back to the actor as OnActivation12. Basic access has no bridge, so nothing is posted
    // for it.
    status = Environment()->Helper()->Scheduler()->Post(this, kFeatureSetup,
                                                        cHelper::kActivationServe, 0, nullptr,
                                                        kUrgentPriority);
    if (status != llk::kOk) {
      CloseDevice();
      return status;
    }
  }
  return llk::kOk;
}

// The event queue, the registers and the acquisition are used elsewhere without a null check, so
// an actor whose Init failed must not be opened.
llk::Status cCameraActor::Init(pProxy* ownerProxy, cAggregate* environment) {
  llk::Status status = pActor::Init(ownerProxy, environment);
  if (status != llk::kOk) return status;
  events_.reset(new (std::nothrow) cCameraEventQueue());
  if (!events_ ||
      !events_->Init(cCameraEventQueue::LengthFrom(environment->Global()->Configuration()))) {
    return llk::kNoMemory;
  }
  registers_ = cCameraRegisters::Create();
  callbackThread_ = llk::cBufferProducer::Create();
  if (!registers_ || !callbackThread_) return llk::kNoMemory;
  // The acquisition is handed a bare pointer to the callback thread, which the actor owns; Detach
  // stops the thread before it shuts the acquisition down.
  acquisition_.reset(new (std::nothrow)
                         cCameraAcquisition(environment->Producer(), callbackThread_.get()));
  if (!acquisition_) return llk::kNoMemory;
  return callbackThread_->Start() == llk::kOk ? llk::kOk : llk::kNoMemory;
}

// Writes *event only on success, so a caller's null handle keeps meaning that nothing is
// registered.
llk::Status cCameraActor::RegisterEvent(void* source, EVENT_TYPE type, EVENT_HANDLE* event) {
  EVENT_HANDLE handle = nullptr;
  const GC_ERROR status = Fn(this).GCRegisterEvent(source, type, &handle);
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  // The producer reported success without a handle: the registration is taken back, as no later
  // code would know of it.
  if (!handle) {
    Fn(this).GCUnregisterEvent(source, type);
    return llk::kRefused;
  }
  *event = handle;
  return llk::kOk;
}

llk::Status cCameraActor::OpenStream() {
  const cGenTLFunctions& fn = Fn(this);
  uint32_t streams = 0;
  GC_ERROR status = fn.DevGetNumDataStreams(device_, &streams);
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  // A camera without a stream still opens. stream_ stays null, and capture requests are then
  // answered kNotSupported.
  if (streams == 0) return llk::kOk;
  // The id's size first, then the id into a buffer with room for an end.
  size_t size = 0;
  status = fn.DevGetDataStreamID(device_, 0, nullptr, &size);
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  if (size == 0 || size > kStreamIdLimit) return FromSigned(GC_ERR_INVALID_ID);
  // For a reported size of 37 this allocates 38 zeroed bytes, so the text ends even if the
  // producer counts or writes no terminator.
  std::unique_ptr<char[]> streamId(new (std::nothrow) char[size + 1]);
  if (!streamId) return llk::kNoMemory;
  std::memset(streamId.get(), 0, size + 1);
  status = fn.DevGetDataStreamID(device_, 0, streamId.get(), &size);
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  DS_HANDLE stream = nullptr;
  status = fn.DevOpenDataStream(device_, streamId.get(), &stream);
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  if (!stream) return llk::kRefused;
  // Kept before the event is registered, so that CloseDevice closes the stream if the registration
  // fails. The listener subscribes to the new-buffer event only in StartCapture.
  stream_ = stream;
  acquisition_->SetStream(stream_);
  return RegisterEvent(stream_, EVENT_NEW_BUFFER, &newBufferEvent_);
}

// Invalidate events are optional: on failure the camera opens without them and *event stays null.
// It is set last, so a handle that is set means both registered and subscribed, which is what
// CloseDevice goes by when it undoes the two.
void cCameraActor::AddInvalidateEvent(void* source, uint64_t id, EVENT_HANDLE* event) {
  EVENT_HANDLE handle = nullptr;
  if (RegisterEvent(source, EVENT_FEATURE_INVALIDATE, &handle) != llk::kOk) return;
  pListener* listener = Environment()->Helper()->Listener();
  if (!listener || listener->Subscribe(this, id, handle) != llk::kOk) {
    Fn(this).GCUnregisterEvent(source, EVENT_FEATURE_INVALIDATE);
    return;
  }
  *event = handle;
}

llk::Status cCameraActor::MakeBridge() {
  llk::Ref<cFeatures> features = cFeatures::Create();
  if (!features) return llk::kNoMemory;
  features->SetDelegate(this);
  const llk::Status status = features->BeginLoading();
  if (status != llk::kOk) return status;
  // Set only once loading has begun, because OpenDevice takes a set features_ as the sign to post
  // the feature load.
  features_ = features;
  return llk::kOk;
}

// Sets up control, read-only and basic access, in the order stream, remote device event, ports,
// bridge, invalidate events. Each of these but the last must succeed.
llk::Status cCameraActor::FullSetup(bool readOnly, bool basic) {
  cAggregate* environment = Environment();
  cProducer* producer = environment->Producer();
  llk::Status status = OpenStream();
  if (status != llk::kOk) return status;
  status = RegisterEvent(device_, EVENT_REMOTE_DEVICE, &remoteDeviceEvent_);
  if (status != llk::kOk) return status;
  pListener* listener = environment->Helper()->Listener();
  if (!listener) return llk::kRejected;
  status = listener->Subscribe(this, kRemoteEventId, remoteDeviceEvent_);
  if (status != llk::kOk) return status;
  // remoteDeviceEvent_ is already set when Subscribe fails, so it cannot tell CloseDevice whether
  // there is a subscription to end; this flag does.
  remoteSubscribed_ = true;
  PORT_HANDLE remote = nullptr;
  const GC_ERROR port = producer->Fn().DevGetPort(device_, &remote);
  if (port != GC_ERR_SUCCESS) return FromSigned(port);
  if (!remote) return llk::kRefused;
  remotePort_ = cDirectPort::Create(producer, remote, readOnly && !basic);
  if (!remotePort_) return llk::kNoMemory;
  registers_->SetCamera(remotePort_.get());
  // Basic access stops at the remote port. Without features_ there is no parameter lock to set,
  // and invalidate events are ignored.
  if (!basic) {
    devicePort_ = cDirectPort::Create(producer, device_, readOnly);
    // The stream port gets false even for read-only access, unlike the device and remote ports.
    if (stream_) streamPort_ = cDirectPort::Create(producer, stream_, false);
    cameraPort_ = cPseudoPort::Create(kCameraPortId, this, true);
    if (!devicePort_ || (stream_ && !streamPort_) || !cameraPort_) return llk::kNoMemory;
    status = MakeBridge();
    if (status != llk::kOk) return status;
  }
  if (stream_) AddInvalidateEvent(stream_, kStreamInvalidateId, &streamInvalidateEvent_);
  AddInvalidateEvent(device_, kDeviceInvalidateId, &deviceInvalidateEvent_);
  return llk::kOk;
}

// Opens no stream and registers no events, so this mode cannot capture. The bridge is still made,
// and LoadFeatures puts a single document into it.
llk::Status cCameraActor::ConfigurationSetup() {
  cProducer* producer = Environment()->Producer();
  PORT_HANDLE remote = nullptr;
  const GC_ERROR port = producer->Fn().DevGetPort(device_, &remote);
  if (port != GC_ERR_SUCCESS) return FromSigned(port);
  if (!remote) return llk::kRefused;
  devicePort_ = cDirectPort::Create(producer, device_, false);
  remotePort_ = cDirectPort::Create(producer, remote, false);
  cameraPort_ = cPseudoPort::Create(kCameraPortId, this, false);
  if (!devicePort_ || !remotePort_ || !cameraPort_) return llk::kNoMemory;
  registers_->SetCamera(remotePort_.get());
  return MakeBridge();
}

// Works on a half-finished setup as well, since each part is undone only if it is there. The order
// matters: subscriptions end before their events are unregistered, the stream closes before its
// device, and the ports go last. The new-buffer subscription is not ended here; StopCapture has to
// have done that.
llk::Status cCameraActor::CloseDevice() {
  if (!device_) return llk::kOk;
  const cGenTLFunctions& fn = Fn(this);
  GC_ERROR failed = GC_ERR_SUCCESS;
  pListener* listener = Environment()->Helper()->Listener();
  if (listener) {
    if (remoteSubscribed_) listener->Unsubscribe(this, kRemoteEventId);
    if (streamInvalidateEvent_) listener->Unsubscribe(this, kStreamInvalidateId);
    if (deviceInvalidateEvent_) listener->Unsubscribe(this, kDeviceInvalidateId);
  }
  remoteSubscribed_ = false;
  if (remoteDeviceEvent_) fn.GCUnregisterEvent(device_, EVENT_REMOTE_DEVICE);
  if (deviceInvalidateEvent_) fn.GCUnregisterEvent(device_, EVENT_FEATURE_INVALIDATE);
  if (stream_) {
    if (newBufferEvent_) fn.GCUnregisterEvent(stream_, EVENT_NEW_BUFFER);
    if (streamInvalidateEvent_) fn.GCUnregisterEvent(stream_, EVENT_FEATURE_INVALIDATE);
    // The acquisition must let go of the stream handle before the producer closes it.
    acquisition_->SetStream(nullptr);
    // A failure is noted, but the device is closed all the same.
    failed = fn.DSClose(stream_);
    if (failed != GC_ERR_SUCCESS) {
      llk::Trace("cCameraActor - '%s': the producer failed to close the stream (%d)",
                 OwnerProxy()->Id()->Text(), failed);
    }
  }
  remoteDeviceEvent_ = deviceInvalidateEvent_ = newBufferEvent_ = streamInvalidateEvent_ = nullptr;
  stream_ = nullptr;
  // The registers were given the bare remote port, so they must lose it before remotePort_ is
  // released below.
  registers_->SetCamera(nullptr);
  const GC_ERROR closed = fn.DevClose(device_);
  if (closed != GC_ERR_SUCCESS) {
    llk::Trace("cCameraActor - '%s': the producer failed to close the device (%d)",
               OwnerProxy()->Id()->Text(), closed);
    // The producer still has it open: without another close it would refuse
    // every open of the camera.
    Environment()->KeepUnclosedDevice(interface_, OwnerProxy()->Id()->Text(), device_);
    // The first failure is the one reported: if both the stream and the device fail to close, the
    // caller gets the stream's code.
    if (failed == GC_ERR_SUCCESS) failed = closed;
  }
  // Cleared even when the producer failed to close it, so a second call returns at the top and
  // does not close the same handle twice.
  device_ = nullptr;
  interface_ = nullptr;
  // The bridge and the ports reach the closed handles: they go too.
  features_.Reset();
  cameraPort_.Reset();
  streamPort_.Reset();
  remotePort_.Reset();
  devicePort_.Reset();
  return failed == GC_ERR_SUCCESS ? llk::kOk : FromSigned(failed);
}

void cCameraActor::Detach() {
  pActor::Detach();
  // From here on OnListenerEvent drops what arrives, and event messages still waiting only clear
  // the queue.
  enabled_ = false;
  // No delivery runs once the acquisition ended. The waiters wake first: a
  // frame callback that waits would hold up the callback thread's end. Then
  // queued frame callbacks are dropped and one that runs is waited for, and
  // the producer lets go of every buffer.
  StopCapture();
  if (acquisition_) acquisition_->ReleaseWaiters();
  if (callbackThread_) callbackThread_->StopAndWait(0);
  if (acquisition_) acquisition_->Shutdown();
  // Comes last because stopping the acquisition and giving back its buffers need the stream still
  // open. CloseCamera picks the result up afterwards.
  closeStatus_ = CloseDevice();
}

// ---- actor: features ----

void cCameraActor::OnActivation12(uint64_t sub, llk::pObject*, uint64_t) {
  if (sub == kFeatureSetup) SetupFeatures();
}

void cCameraActor::SetupFeatures() {
  // The device may have closed before this turn, which leaves no bridge, and a bridge that is no
  // longer loading must not be loaded again.
  if (!features_ || features_->State() != cFeatures::kLoading) return;
  if (LoadFeatures(features_.get()) != llk::kOk) {
    llk::Trace("cCameraActor - failed to setup features");
    // The camera stays open without features: captures then run without the parameter lock, and
    // waiting camera events are thrown away unhandled.
    features_.Reset();
  }
}

// Loads the producer's device, camera and stream descriptions first and the embedded documents
// after them, because whether some of those are loaded depends on which nodes the descriptions
// brought. The first failure ends the load.
llk::Status cCameraActor::LoadFeatures(cFeatures* features) {
  gik::cRuntime* runtime = features->Runtime();
  // Loads an embedded document, bound to the name CameraPort when a port is given and to none
  // otherwise. A missing document counts as a failure, kNotFound.
  auto load = [&](const char* name, gik::pPort* port) -> llk::Status {
    if (features->State() != cFeatures::kLoading) return llk::kRejected;
    const char* text = EmbeddedDocument(name);
    if (!text) return llk::kNotFound;
    return features->LoadFromText(port ? "CameraPort" : nullptr, port, text);
  };
  if (accessMode_ == KtrAccessConfigOnly) {
    const llk::Status status = load(kIPConfigDocument, cameraPort_.get());
    if (status != llk::kOk) return status;
    return features->Finalize();
  }
  const bool gigE = TransportKind() == kTransportGigEVision;
  // Cleared first so that no name from an earlier load remains; the hooks reach the table through
  // the context. A slot left without names is harmless later, as Invalidate skips null names.
  for (auto& names : eventNames_) names = {};
  cCameraHookContext context;
  context.eventNames = eventNames_;
  // The camera's own description is the one KtrDescriptionGet hands out.
  features->KeepDescriptionOf("Device");
  llk::Status status = features->LoadFromPort("DevicePort", devicePort_.get(), true, nullptr, nullptr);
  if (status == llk::kOk) {
    status = features->LoadFromPort("Device", remotePort_.get(), true,
                                    gigE ? &CameraDeviceHook : nullptr, &context);
  }
  if (status == llk::kOk && streamPort_) {
    status = features->LoadFromPort("StreamPort", streamPort_.get(), false,
                                    gigE ? &CameraStreamHook : nullptr, &context);
  }
  if (status == llk::kOk && gigE) {
    // Slot 0 belongs to the first camera event id. If it has no node name once the descriptions
    // are in, the events document is left out.
    if (eventNames_[0].eventNode) status = load(kEventsDocument, cameraPort_.get());
    if (status == llk::kOk) status = load(kIPConfigReadOnlyDocument, cameraPort_.get());
    if (status == llk::kOk) {
      // The patch binds the camera's packet size to nodes of the producer's
      // descriptions; without them it would break every feature.
      if (PacketSizePatchApplies(runtime)) {
        status = load(kPacketSizePatchDocument, nullptr);
      } else {
        llk::Trace("cCameraActor - '%s' keeps its own packet size (no stream packet-size nodes)",
                   OwnerProxy()->Id()->Text());
      }
    }
  }
  // Looked up only after the descriptions are loaded: a producer that brings its own node keeps
  // it, and the embedded one fills in only where there is none.
  if (status == llk::kOk && !runtime->FindNode("TLParamsLocked")) {
    status = load(kTLParamDocument, nullptr);
  }
  if (status != llk::kOk) return status;
  if (gigE) runtime->SetCategory("GevDeviceMACAddress", "/Info");
  for (const char* hidden :
       {"/StreamModule", "/DeviceModule", "/DeviceInformation", "/StreamEnumeration"}) {
    runtime->HideCategory(hidden);
  }
  return features->Finalize();
}

// ---- actor: requests and the register space ----

bool cCameraActor::OnRequest(llk::cRequest* request) {
  // Enabling and disabling are answered in either state, which is why they are handled ahead of
  // the enabled_ check.
  switch (request->Kind()) {
    case kCameraEnableRequest:
      // The acquisition gets the public handle before enabled_ is set, as no buffer is delivered
      // to it until then.
      acquisition_->SetCameraHandle(
          reinterpret_cast<KtrHandle>(static_cast<uintptr_t>(OwnerProxy()->PublicHandle())));
      enabled_ = true;
      request->SetResult(llk::kOk);
      return true;
    case kCameraDisableRequest:
      // This only shuts the door: a running acquisition goes on at the producer until Detach stops
      // it, but its deliveries are dropped.
      enabled_ = false;
      request->SetResult(llk::kOk);
      return true;
    default:
      break;
  }
  if (!enabled_) {
    request->SetResult(llk::kClosed);
    return true;
  }
  switch (request->Kind()) {
    case kCaptureRequest:
    case kFrameRequest:
    case kQueueRequest:
      request->SetResult(CaptureRequest(request));
      return true;
    case kMemoryRequest:
      request->SetResult(MemoryRequest(request));
      return true;
    case kRegistersRequest:
      request->SetResult(RegistersRequest(request));
      return true;
    default:
      // Request kinds the camera does not handle itself go to the base class, also only while
      // enabled.
      return pActor::OnRequest(request);
  }
}

// Serves the pseudo port made in the setup, whose features thereby read the stored camera events.
// The port id is ignored, as a camera has just one such port. moved goes in as the wanted length
// and comes back as the length done: if the registers lower 8 to 4, *done is 4. It is written on
// failure too.
llk::Status cCameraActor::Read(uint32_t, uint64_t address, uint64_t length, void* buffer,
                               uint64_t* done) {
  uint64_t moved = length;
  const llk::Status status = registers_->Read(address, buffer, &moved);
  if (done) *done = moved;
  return status;
}

// Counterpart of Read, with the same handling of the port id and of *done.
llk::Status cCameraActor::Write(uint32_t, uint64_t address, uint64_t length, const void* buffer,
                                uint64_t* done) {
  uint64_t moved = length;
  const llk::Status status = registers_->Write(address, buffer, &moved);
  if (done) *done = moved;
  return status;
}

}  // namespace ktr
