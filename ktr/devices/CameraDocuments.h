// The register descriptions a camera's runtime gets beside its own: the
// names of the documents the library carries for cameras, and the two hooks
// that rewrite a GigE Vision camera's descriptions while they load (the
// camera's packet-size limits, a user-name register and one pair of event
// features per camera event in the device description; the packet-size
// limits as constants in the stream description).
#pragma once
#include <cstdint>

#include <pugixml.hpp>

#include "gik/EngineStatus.h"

namespace gik {
class cRuntime;
}

namespace ktr {

// Camera events with values kCameraEventBase .. kCameraEventBase + 31 get
// generated features; the value less the base is the event's slot.
inline constexpr uint32_t kCameraEventSlots = 32;
inline constexpr uint32_t kCameraEventBase = 40000;

// Names interned with gik::cRuntime::Intern; all null for an index without generated features.
struct cCameraEventNames {
  const char* eventNode;
  const char* timestampRegister;
  const char* frameIdRegister;
};

// Shared by the two hooks during one camera set-up: the device hook fills
// it, the stream hook reads the packet-size limits.
struct cCameraHookContext {
  cCameraEventNames* eventNames = nullptr;  // kCameraEventSlots entries, owned by the caller
  uint32_t packetSizeMin = 0;
  uint32_t packetSizeMax = 0;
};

// gik::cRuntime::DocumentHook signatures; context is a cCameraHookContext*.
//
// Device hook: reads the limits of GevSCPSPacketSize into the context, adds
// the register DeviceUserID to "Info" when the camera has none, and for each
// EventSelector entry with a value in the event range an Integer/IntReg pair
// for its timestamp and one for its frame id on "CameraPort", listed in the
// category EventData under EventControl. 2 when an element cannot be made.
gik::Status CameraDeviceHook(gik::cRuntime* runtime, pugi::xml_node registerDescription, void* context);
// Stream hook: with both limits known, GVSPPacketSizeMin and
// GVSPPacketSizeMax become constants holding them.
gik::Status CameraStreamHook(gik::cRuntime* runtime, pugi::xml_node registerDescription, void* context);
// True when the nodes the packet-size patch document refers to exist in the runtime
// (DeviceReadOnlyOrStreaming, GVSPPacketSizeMin, GVSPPacketSizeMax, RegGVSPPacketSize).
bool PacketSizePatchApplies(const gik::cRuntime* runtime);

// Embedded document names.
inline constexpr const char* kEventsDocument = "KeltraEvents";
inline constexpr const char* kIPConfigDocument = "KeltraGigEIPConfig";
inline constexpr const char* kIPConfigReadOnlyDocument = "KeltraGigEIPConfigReadOnly";
inline constexpr const char* kPacketSizePatchDocument = "TLPatch";
inline constexpr const char* kTLParamDocument = "TLParam";

}  // namespace ktr
