// An environment: what the modules of one producer share (the producer, its
// cHelper with scheduler and listener, the process-wide cGlobal and the
// producer's transport kind), or the supervisor's, which has no producer.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gentl/GenTL.h"
#include "llk/core/Ref.h"
#include "llk/core/pObject.h"

namespace ktr {

class cGlobal;
class cHelper;
class cProducer;
struct cProducerReport;

// The transport kinds of the public interface records.
enum eTransportKind : uint32_t {
  kTransportUnknown = 0,
  kTransportIIDC = 1,
  kTransportGigEVision = 2,
  kTransportUSB3Vision = 3,
  kTransportCameraLink = 4,
  kTransportCSI2 = 5,
};

class cAggregate final : public llk::pObject {
 public:
  // Autoreleased, or null when the helper cannot be made. producer may be
  // null (the supervisor's environment: transport kind 0); global must exist.
  static cAggregate* Create(cProducer* producer, cGlobal* global);
  // Loads the producer at the path, makes its helper and learns its
  // transport kind. Autoreleased, or null with *status (when given): 2 when
  // the producer does not load or the helper cannot be made, the producer's
  // code when a version or type query fails, -1003 for a GenTL major version
  // other than 1, 8 for a type text we do not know.
  // *report (when given) receives whether it loaded, why not, the type text
  // and the GenTL version learnt.
  static cAggregate* CreateWithProducer(const char* path, cGlobal* global,
                                        llk::Status* status = nullptr,
                                        cProducerReport* report = nullptr);

  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(cProducer* producer, cGlobal* global);
  const char* ClassName() const override { return "cAggregate"; }

  cProducer* Producer() const { return producer_.get(); }
  cHelper* Helper() const { return helper_.get(); }
  cGlobal* Global() const { return global_.get(); }
  // The producer's own kind: what its type text (GCGetInfo info 4) names;
  // 0 for a "Mixed" producer, whose interfaces tell their kinds themselves.
  uint32_t TransportKind() const { return transportKind_; }
  // Whether the producer's own kind or the kind of any of its interfaces
  // seen so far is the given one (kind 0 is never hosted).
  bool HostsTransportKind(uint32_t kind) const;
  // Adds an interface's kind to those HostsTransportKind answers.
  void NoteInterfaceKind(uint32_t kind);

  // The transport kind a producer reports: its type text (GCGetInfo info 4),
  // for "Custom" also its info 1000, judged by its GenTL version. "Mixed"
  // is kind 0 and success. *typeText (when given) receives the type text.
  static llk::Status LearnTransportKind(cProducer* producer, uint32_t* kind,
                                        std::string* typeText = nullptr,
                                        uint32_t* versionMajor = nullptr,
                                        uint32_t* versionMinor = nullptr);
  // The kind an interface type text names (INTERFACE_INFO_TLTYPE), or
  // fallback for a text that names no kind of ours ("Mixed", "Custom",
  // unknown texts, none). Both USB3 Vision spellings are taken: an interface
  // text only refines the producer's kind.
  static uint32_t InterfaceKindFromText(const char* text, uint32_t fallback);
  // The kind of an interface: its INTERFACE_INFO_TLTYPE read through the
  // open interface handle, else the producer's kind.
  uint32_t InterfaceTransportKind(IF_HANDLE interfaceHandle) const;

  // A device of the camera the producer failed to close: it stays open at
  // the producer, which then refuses to open the camera again. The next
  // open of the camera through the same interface closes it first
  // (CloseUnclosedDevices). At most kUnclosedLimit are kept.
  void KeepUnclosedDevice(IF_HANDLE interfaceHandle, const char* cameraId, DEV_HANDLE device);
  // Asks the producer again to close the devices kept for the camera; those
  // it still fails to close are kept.
  void CloseUnclosedDevices(IF_HANDLE interfaceHandle, const char* cameraId);

  static constexpr size_t kUnclosedLimit = 64;

 private:
  struct cUnclosedDevice {
    IF_HANDLE interfaceHandle;
    std::string cameraId;
    DEV_HANDLE device;
  };

  llk::Ref<cProducer> producer_;
  llk::Ref<cHelper> helper_;
  llk::Ref<cGlobal> global_;
  uint32_t transportKind_ = kTransportUnknown;
  std::atomic<uint32_t> hostedKinds_{0};  // bit n: kind n
  std::mutex unclosedLock_;
  std::vector<cUnclosedDevice> unclosed_;
};

}  // namespace ktr
