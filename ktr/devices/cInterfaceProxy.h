// An interface module (a network card, a USB host controller, a frame
// grabber of one producer): what an interface handle names. The proxy turns
// each operation into one request to its actor; the actor owns the GenTL
// interface handle, the interface's features, its device list and its
// discovery settings, and turns the producer's discovery events into
// messages to the supervisor.
//
// System modules create interface modules as the producer reports them;
// opening one loads its features and closing it only clears the open flag,
// so the handle stays the same for the module's whole life.
#pragma once
#include <cstdint>

#include "KeltraC.h"
#include "gentl/GenTL.h"
#include "ktr/actors/pActor.h"
#include "ktr/actors/pProxy.h"

namespace ktr {

class cDirectPort;
class cInterfaceActor;

class cInterfaceProxy final : public pProxy {
 public:
  static constexpr uint32_t kKind = kInterfaceKind;

  // Makes the actor on the environment's scheduler and opens the GenTL
  // interface (producerId, as the producer reports it) with the system's
  // discovery mode; callers know the module by id (Id()). Autoreleased, or
  // null with *status (when given): the producer's failure to open the
  // interface, 2 when memory runs out.
  static cInterfaceProxy* Create(pProxy* parent, llk::cString* producerId, llk::cString* id,
                                 cAggregate* environment, uint32_t discoveryMode,
                                 llk::Status* status = nullptr);

  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(pProxy* parent, llk::cString* producerId, llk::cString* id,
                   cAggregate* environment, uint32_t discoveryMode);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cInterfaceProxy"; }
  // The interface's id as its producer reports it; Id() is unique among
  // the interfaces of every producer.
  llk::cString* ProducerId() const { return producerId_.get(); }
  // The interface's own transport kind (its type text, else the
  // producer's); its cameras are of this kind. Fixed once set up.
  uint32_t TransportKind() const { return transportKind_; }

  // The public record: id, transport kind and access come from here, the
  // texts from the actor.
  llk::Status GetInterfaceInfo(KtrInterfaceInfo* record);
  llk::Status UpdateDeviceList();
  llk::Status GetDeviceCount(uint32_t* count);
  // Up to *capacity records from index start; *capacity receives the number
  // filled, up to the first device that cannot be read. 15 when start is at
  // or beyond the device count.
  llk::Status ListDevices(KtrCameraInfo* records, uint32_t start, uint32_t* capacity);
  // The record of the device the id names (any form the producer accepts),
  // and the GenTL interface handle (when asked for).
  llk::Status GetDeviceInfo(const char* id, KtrCameraInfo* record, IF_HANDLE* interfaceHandle);
  // The GenTL interface handle, for opening a device the interface does not
  // list.
  llk::Status GetTransportHandle(IF_HANDLE* interfaceHandle);
  llk::Status OpenInterface();
  // 17 when the interface is not open.
  llk::Status CloseInterface();

 private:
  llk::Status Send(uint32_t kind, uint32_t tag, void* payload);

  llk::Ref<llk::cString> producerId_;
  uint32_t transportKind_ = 0;
};

class cInterfaceActor final : public pActor {
 public:
  static constexpr uint32_t kKind = 0x20000009;
  static constexpr uint64_t kDiscoveryEventId = 10;
  // GigE Vision interface registers of the discovery settings.
  static constexpr uint64_t kDiscoveryModeAddress = 0xF000029C;
  static constexpr uint64_t kDiscoveryDurationAddress = 0xF00002C4;
  // More devices than any interface reaches: a count beyond it is the
  // producer's error and is cut there.
  static constexpr uint32_t kMaxDevices = 65536;

  cInterfaceActor() = default;
  ~cInterfaceActor() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cInterfaceActor"; }

  // Opens the GenTL interface once (nothing happens when it is open): the
  // port on it, the discovery mode of a GigE Vision interface, the discovery
  // event and its subscription. A failure after the open closes it again.
  llk::Status OpenGenTLInterface(const char* id, uint32_t discoveryMode);
  // The interface's kind, learnt when the GenTL interface opened.
  uint32_t TransportKind() const { return transportKind_; }

  void Detach() override;
  void* GetTransportHandle() override { return interface_; }
  cFeatures* GetFeatures() override { return features_.get(); }
  void OnListenerEvent(uint64_t id, llk::pObject* event) override;
  bool OnRequest(llk::cRequest* request) override;
  bool OnMessage(llk::cMessage* message) override;

 private:
  llk::Status Open();
  void ReadTexts();
  // One device's record, by index (id null) or by id.
  llk::Status FillRecord(uint32_t index, const char* id, KtrCameraInfo* record);
  llk::Status ListDevices(void* payload);
  // IFGetNumDevices, capped at kMaxDevices (traced once).
  GC_ERROR DeviceCount(uint32_t* count);
  // Set requests (and messages) of the discovery settings; false to hold one
  // back while a write delivery runs.
  bool SetDiscovery(uint32_t kind, uint64_t value, llk::Status* status);
  llk::Status GetDiscovery(uint32_t kind, void* payload);
  void AnnounceLostDevices();

  IF_HANDLE interface_ = nullptr;
  uint32_t transportKind_ = 0;
  EVENT_HANDLE event_ = nullptr;
  bool subscribed_ = false;
  llk::Ref<cDirectPort> port_;
  llk::Ref<cFeatures> features_;
  bool open_ = false;
  bool textsRead_ = false;
  bool countCapped_ = false;
  llk::cString* displayName_ = nullptr;  // interned: lives as long as cGlobal
  llk::cString* infoText_ = nullptr;
  uint32_t discoveryMode_ = 0;
  int64_t discoveryDuration_ = 0;
};

}  // namespace ktr
