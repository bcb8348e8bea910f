// A camera module: what a camera handle names. The proxy turns each
// operation into one request to its actor; the actor owns the GenTL device,
// its first data stream, the producer events the camera needs, the camera's
// ports, its feature bridge and its register space, and serves the camera's
// requests one at a time.
//
// Opening: the proxy opens the device through the interface it was found on
// and sets it up for the access mode (full, read-only, configuration or
// basic); the features load asynchronously on the actor itself, ahead of any
// request. The module accepts requests once enabled (244) and refuses them
// with 11 once disabled (245).
//
// Closing (CloseCamera) is complete when it returns: the device and its
// stream are closed and the callback thread stopped, whatever references to
// the proxy remain; requests through them answer 11. A device the producer
// would not close is left to the environment, whose next open of the camera
// asks the producer again.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "KeltraC.h"
#include "gentl/GenTL.h"
#include "ktr/actors/pActor.h"
#include "ktr/actors/pProxy.h"
#include "ktr/devices/CameraDocuments.h"
#include "ktr/devices/cCameraEventQueue.h"
#include "ktr/devices/cDelegatingPorts.h"

namespace llk {
class cBufferProducer;
}

namespace ktr {

class cCameraAcquisition;
class cCameraActor;
class cCameraRegisters;
class cDirectPort;

// The camera's requests (kind, tag) besides the feature requests.
inline constexpr uint32_t kCameraEnableRequest = 244;
inline constexpr uint32_t kCameraDisableRequest = 245;

class cCameraProxy final : public pProxy {
 public:
  static constexpr uint32_t kKind = kCameraKind;

  // Makes the actor on the environment's scheduler and opens the device with
  // the access mode. Autoreleased, or null with *status (when given): 8 for
  // an access mode the transport does not offer, the producer's failure, 2
  // when memory runs out. The parent (the interface the camera was found
  // on) is retained: a device closes before its interface.
  static cCameraProxy* Create(pProxy* parent, llk::cString* id, cAggregate* environment,
                              IF_HANDLE interfaceHandle, uint32_t accessMode,
                              llk::Status* status = nullptr);

  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Open(pProxy* parent, llk::cString* id, cAggregate* environment,
                   IF_HANDLE interfaceHandle, uint32_t accessMode);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cCameraProxy"; }

  llk::Status Enable();
  // Disables the module, then closes it at once (device, stream, callback
  // thread). The status is the disable request's, else the producer's
  // failure to close the stream or the device (closed for the module all
  // the same).
  llk::Status CloseCamera();

  // Waits on the caller's thread until the queued frame is filled: 0 when
  // it was (or had been filled and not queued again), 6 when the time ran
  // out (the waiter is withdrawn), 11 when the camera does not capture, the
  // frame was not filled or was flushed or closed meanwhile, 5 for an
  // unknown frame, 17 when another waiter waits for it, 2 without memory.
  llk::Status WaitFrame(KtrFrame* frame, uint32_t timeout);

  // Raw access: one request each (kinds 11 and 12) through the camera's
  // remote device port on the actor's thread.
  llk::Status MemoryRead(uint64_t address, void* buffer, uint32_t* size) override;
  llk::Status MemoryWrite(uint64_t address, const void* buffer, uint32_t* size) override;
  llk::Status RegistersRead(const uint64_t* addresses, uint64_t* data, uint32_t* count) override;
  llk::Status RegistersWrite(const uint64_t* addresses, const uint64_t* data,
                             uint32_t* count) override;

 private:
  llk::Status Memory(uint32_t tag, uint64_t address, void* buffer, uint32_t* size);
  llk::Status Registers(uint32_t tag, const uint64_t* addresses, uint64_t* data, uint32_t* count);

  llk::Ref<pProxy> parentRef_;
};

class cCameraActor final : public pActor, public cPseudoPort::pDelegate {
 public:
  static constexpr uint32_t kKind = 0x20000011;
  // Listener subscriptions: remote device events, stream and device
  // feature-invalidate events.
  static constexpr uint64_t kRemoteEventId = 12;
  static constexpr uint64_t kStreamInvalidateId = 13;
  static constexpr uint64_t kDeviceInvalidateId = 14;
  // The stream's new-buffer events, delivered on the listener's thread.
  static constexpr uint64_t kNewBufferId = 11;
  // Own activation {10, 12, 0}: the feature set-up.
  static constexpr uint64_t kFeatureSetup = 10;
  // Message to itself: the event queue has entries to handle.
  static constexpr uint32_t kCameraEventMessage = 259;
  // Camera event ids besides 40000 + n.
  static constexpr uint32_t kOverflowEvent = 65534;
  static constexpr uint32_t kErrorEvent = 65535;
  // Size of the remote device event record kept per event.
  static constexpr size_t kEventDataSize = 176;

  cCameraActor() = default;
  ~cCameraActor() override;
  llk::Status Init() override { return llk::kNotSupported; }
  // 2 when a part cannot be made or the callback thread does not start.
  llk::Status Init(pProxy* ownerProxy, cAggregate* environment);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cCameraActor"; }

  // Opens the device once and sets it up for the access mode; a failure is
  // undone completely. Called once, after the actor is registered. A device
  // of the camera that an earlier close left open is closed first.
  llk::Status OpenDevice(IF_HANDLE interfaceHandle, const char* id, uint32_t accessMode);

  void Detach() override;
  // What closing the device answered: 0, or the producer's first failure.
  llk::Status CloseStatus() const { return closeStatus_; }
  // The camera's frames (borrowed).
  const cCameraAcquisition* Acquisition() const { return acquisition_.get(); }
  void* GetTransportHandle() override { return device_; }
  cFeatures* GetFeatures() override { return features_.get(); }
  void OnListenerEvent(uint64_t id, llk::pObject* event) override;
  void OnActivation12(uint64_t sub, llk::pObject* object, uint64_t argument) override;
  bool OnRequest(llk::cRequest* request) override;
  bool OnMessage(llk::cMessage* message) override;

  // cPseudoPort::pDelegate: the camera register space.
  llk::Status Read(uint32_t portId, uint64_t address, uint64_t length, void* buffer,
                   uint64_t* done) override;
  llk::Status Write(uint32_t portId, uint64_t address, uint64_t length, const void* buffer,
                    uint64_t* done) override;

  // The camera's transport kind, its interface's; set before OpenDevice.
  void SetTransportKind(uint32_t kind) { transportKind_ = kind; }

 private:
  uint32_t TransportKind() const { return transportKind_; }
  llk::Status FullSetup(bool readOnly, bool basic);
  llk::Status ConfigurationSetup();
  llk::Status OpenStream();
  llk::Status RegisterEvent(void* source, EVENT_TYPE type, EVENT_HANDLE* event);
  // Registers an optional invalidate event and subscribes it; a failure
  // leaves nothing behind and is no error.
  void AddInvalidateEvent(void* source, uint64_t id, EVENT_HANDLE* event);
  llk::Status MakeBridge();
  // Undoes everything the set-ups did, in reverse: subscriptions, event
  // registrations, the stream, then the device. 0, or the producer's first
  // failure to close the stream or the device; the handles are let go of in
  // any case, and a device the producer keeps open is left to the
  // environment.
  llk::Status CloseDevice();
  void SetupFeatures();
  llk::Status LoadFeatures(cFeatures* features);

  // The raw access requests 11 and 12.
  llk::Status MemoryRequest(llk::cRequest* request);
  llk::Status RegistersRequest(llk::cRequest* request);
  // After a raw write reached the producer: what the features cached of the
  // memory written (one block of `length` bytes at each of `count`
  // addresses) is gone, and their callbacks run as after a feature write.
  void RawWritten(const uint64_t* addresses, uint32_t count, uint64_t length);

  // The capture requests 241, 242 and 243.
  llk::Status CaptureRequest(llk::cRequest* request);
  llk::Status StartCapture();
  llk::Status EndCapture();
  // Flushes with the acquisition engine stopped (and started again).
  llk::Status FlushQueue();
  // Closing: ends a running acquisition whatever the producer answers.
  void StopCapture();
  // Camera Link producers whose model says "CL Config" capture by locking
  // the transport-layer parameters only.
  bool IsClConfig() const;
  void LockTLParams(bool locked);

  void OnInvalidateEvent(uint64_t id, llk::pObject* event);
  void OnRemoteEvent(llk::pObject* event);
  // Queues the event and makes sure a message will handle the queue.
  void QueueEvent(const cCameraEventQueue::cEntry& entry);
  // Handles queued events, oldest first, until the queue is empty (true)
  // or the callbacks of a write or of the last event are pending (false).
  bool HandleEvents();
  void HandleEvent(const cCameraEventQueue::cEntry& entry);
  void Invalidate(const char* const* names, uint32_t count);

  uint32_t transportKind_ = 0;
  IF_HANDLE interface_ = nullptr;
  DEV_HANDLE device_ = nullptr;
  DS_HANDLE stream_ = nullptr;
  llk::Status closeStatus_ = llk::kOk;
  EVENT_HANDLE newBufferEvent_ = nullptr;
  EVENT_HANDLE remoteDeviceEvent_ = nullptr;
  EVENT_HANDLE streamInvalidateEvent_ = nullptr;
  EVENT_HANDLE deviceInvalidateEvent_ = nullptr;
  bool remoteSubscribed_ = false;
  llk::Ref<cDirectPort> devicePort_;
  llk::Ref<cDirectPort> remotePort_;
  llk::Ref<cDirectPort> streamPort_;
  llk::Ref<cPseudoPort> cameraPort_;
  uint32_t accessMode_ = 0;
  llk::Ref<cFeatures> features_;
  llk::Ref<cCameraRegisters> registers_;
  llk::Ref<llk::cBufferProducer> callbackThread_;
  // Read by deliveries on the listener's thread.
  std::atomic<bool> enabled_{false};
  bool capturing_ = false;
  std::unique_ptr<cCameraAcquisition> acquisition_;
  uint8_t eventData_[kEventDataSize] = {};
  cCameraEventNames eventNames_[kCameraEventSlots] = {};
  std::unique_ptr<cCameraEventQueue> events_;
  // A message to handle the queue is posted or held back.
  bool eventsScheduled_ = false;
  // Drops already written to the trace.
  uint64_t eventsLostTraced_ = 0;
};

}  // namespace ktr
