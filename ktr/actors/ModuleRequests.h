// The module requests the system, supervisor and interface modules exchange
// (besides the feature requests of FeatureRequest.h), their payload records,
// and the discovery messages interface and system modules post to the
// supervisor.
#pragma once
#include <cstddef>
#include <cstdint>

#include "KeltraC.h"

namespace ktr {

// ---- the supervisor ----
// Sent once by the start, after the first enumerations: presence (with the
// kinds of the interfaces found), default selector, system features.
inline constexpr uint32_t kSupervisorStartRequest = 0x60186;

// Discovery messages to the supervisor's actor, priority 0.
// Camera event: "duid" (cString: the camera id), "what" and "data" (UInt32).
inline constexpr uint32_t kCameraDiscoveryMessage = 257;
// Interface event: "duid" (cString: the interface id), "data" (boolean:
// available).
inline constexpr uint32_t kInterfaceDiscoveryMessage = 258;
inline constexpr const char* kKeyDeviceId = "duid";
inline constexpr const char* kKeyWhat = "what";
inline constexpr const char* kKeyData = "data";

// ---- system modules (kind, tag) ----
inline constexpr uint32_t kSystemDiscoveryMode = 241;      // tag 0 set (UInt32), 1 get
inline constexpr uint32_t kSystemEnumerated = 242;         // tag 0: uint8_t out, 1 once enumerated
inline constexpr uint32_t kSystemForceIpB = 243;           // cForceIpRecord
inline constexpr uint32_t kSystemDiscoveryDuration = 244;  // tag 0 set (UInt64), 1 get
inline constexpr uint32_t kSystemActionCommand = 245;      // cActionRecord
inline constexpr uint32_t kSystemForceIpA = 246;           // cForceIpRecord
inline constexpr uint32_t kSystemForceIpPending = 247;     // uint8_t out, 1 while pending
// Our own: enumerate the interfaces again (for producers without the
// interface-list event). No payload.
inline constexpr uint32_t kSystemRefreshInterfaces = 248;

struct cForceIpRecord {
  uint64_t mac;
  uint32_t ip;
  uint32_t subnetMask;
  uint32_t gateway;
};
static_assert(offsetof(cForceIpRecord, ip) == 8 && offsetof(cForceIpRecord, gateway) == 16);

struct cActionRecord {
  uint32_t deviceKey;
  uint32_t groupKey;
  uint32_t groupMask;
  uint32_t scheduledTimeEnable;
  uint64_t scheduledTime;
  uint32_t destinationIp;
};
static_assert(offsetof(cActionRecord, scheduledTime) == 16 &&
              offsetof(cActionRecord, destinationIp) == 24);

// ---- interface modules (kind, tag) ----
inline constexpr uint32_t kInterfaceInfoRequest = 241;   // cInterfaceInfoPayload
inline constexpr uint32_t kInterfaceOpenRequest = 242;
inline constexpr uint32_t kInterfaceCloseRequest = 243;
inline constexpr uint32_t kInterfaceDevices = 244;       // tags below, cDevicePayload
inline constexpr uint32_t kTagUpdateDevices = 1;
inline constexpr uint32_t kTagDeviceCount = 2;
inline constexpr uint32_t kTagListDevices = 3;
inline constexpr uint32_t kTagDeviceById = 4;
// The GenTL interface handle into *interfaceHandle (for a device id the
// interface does not list, which its producer may still open).
inline constexpr uint32_t kTagInterfaceHandle = 7;
inline constexpr uint32_t kInterfaceDiscoveryMode = 245;      // tag 5 set (UInt32), 6 get
inline constexpr uint32_t kInterfaceDiscoveryDuration = 246;  // tag 5 set (Int64), 6 get
inline constexpr uint32_t kTagSetDiscovery = 5;
inline constexpr uint32_t kTagGetDiscovery = 6;
// The system module forwards discovery settings to its interfaces as
// messages (tag = the request kind, "value" UInt64), so that it never waits
// for an interface: such a chain could close into a cycle.
inline constexpr const char* kKeyValue = "value";

struct cInterfaceInfoPayload {
  void* reserved[2];
  const char* displayName;  // out
  const char* infoText;     // out
};
static_assert(offsetof(cInterfaceInfoPayload, displayName) == 16 &&
              offsetof(cInterfaceInfoPayload, infoText) == 24);

struct cDevicePayload {
  const char* id;            // +0: the device id (by id)
  KtrCameraInfo* records;    // +8
  uint32_t start;            // +16: first index
  uint32_t count;            // +20: in capacity, out filled (or the device count)
  void** interfaceHandle;    // +24: by id, when given: receives the GenTL interface handle
};
static_assert(offsetof(cDevicePayload, start) == 16 && offsetof(cDevicePayload, count) == 20 &&
              offsetof(cDevicePayload, interfaceHandle) == 24);

}  // namespace ktr
