// The simulator's control interface (KeltraSim.h): changes to the simulated
// world that a real set-up would make by plugging cables or by the camera itself.
#include "KeltraSim.h"

#include <cstring>

#include "SimFunctions.h"
#include "cSimModules.h"
#include "cSimWorld.h"

// Gives each control function an unmangled name and default visibility, so that dlsym finds it by
// its plain name even when the rest of the library is built with hidden symbols. The return type
// is part of the macro.
#define KSIM_CONTROL extern "C" __attribute__((visibility("default"))) GC_ERROR

using namespace sim;

namespace {

cSimWorld &World() { return cSimWorld::Instance(); }

// Copies the shared pointer under the world lock, so the system module stays alive for the caller
// even if another thread closes it meanwhile. The lock is a plain std::mutex, so a caller must not
// already hold it.
std::shared_ptr<cSimSystem> OpenSystem() {
  std::lock_guard<std::mutex> lock(World().Lock());
  return World().system;
}

// The world lock is already released when the system module is asked for its interface. A null
// result covers a closed system as well, so callers that must tell an unknown id from a closed
// interface look the id up first.
std::shared_ptr<cSimInterface> OpenInterface(const std::string &id) {
  auto system = OpenSystem();
  return system ? system->OpenInterfaceModule(id) : nullptr;
}

// The camera, and its interface's id; null when unknown.
std::shared_ptr<cSimCamera> FindCamera(const char *id, std::string *interfaceId = nullptr) {
  // SetCameraPlugged relies on this test, because it calls here before it has checked its own
  // argument.
  if (!id)
    return nullptr;
  std::lock_guard<std::mutex> lock(World().Lock());
  std::shared_ptr<cSimInterfaceSlot> slot;
  auto camera = World().FindCameraLocked(id, &slot);
  // The interface id is copied while the lock is still held. When the camera is unknown the
  // caller's string stays as it was.
  if (camera && interfaceId)
    *interfaceId = slot->config.id;
  return camera;
}

// Applies `change` to the named camera (and the id of its interface).
template <class Change> GC_ERROR ChangeCamera(const char *cameraId, Change change) {
  if (!cameraId)
    return GC_ERR_INVALID_PARAMETER;
  std::string interfaceId;
  auto camera = FindCamera(cameraId, &interfaceId);
  if (!camera)
    return GC_ERR_INVALID_ID;
  // The change runs after FindCamera has released the world lock. It has to, because the
  // access-status change fires a discovery event, and that path takes the same lock again.
  change(*camera, interfaceId);
  return GC_ERR_SUCCESS;
}

// Walks from the camera id to its interface id, then to the open interface and on to the open
// device. A gap at any of these steps gives null, so the result alone does not say which one was
// missing.
std::shared_ptr<cSimDevice> OpenDevice(const std::string &cameraId) {
  std::string interfaceId;
  if (!FindCamera(cameraId.c_str(), &interfaceId))
    return nullptr;
  auto in = OpenInterface(interfaceId);
  return in ? in->OpenDeviceModule(cameraId) : nullptr;
}

// Sends through the open device of the camera: GC_ERR_INVALID_ID for an unknown camera,
// GC_ERR_NOT_AVAILABLE when it is not open.
template <class Send> GC_ERROR OnOpenDevice(const char *cameraId, Send send) {
  // This lookup only separates the two error statuses, and OpenDevice finds the camera again for
  // itself. The shared pointer below keeps the device alive while send runs, and the status of
  // send becomes the result.
  if (!FindCamera(cameraId))
    return GC_ERR_INVALID_ID;
  auto device = OpenDevice(cameraId);
  if (!device)
    return GC_ERR_NOT_AVAILABLE;
  return send(*device);
}

// Does nothing when the interface is not open. Plugging a camera therefore succeeds even if no
// client is listening.
void FireDiscovery(const std::string &interfaceId, uint32_t what, uint32_t data, const std::string &deviceId) {
  if (auto in = OpenInterface(interfaceId))
    in->FireDiscovery(what, data, deviceId);
}

// The extra byte is the terminating zero, so the event data is a complete C string: "GEV-0" is
// sent as 6 bytes.
void FireInterfaceListChanged(const std::string &interfaceId) {
  if (auto system = OpenSystem())
    system->Fire(KELTRA_EVENT_INTERFACE_LIST_CHANGED, interfaceId.c_str(), interfaceId.size() + 1);
}

// Every exported function runs its body through here, so an uninitialised producer is reported
// before any argument is checked.
template <typename Body> GC_ERROR Control(Body &&body) {
  if (!World().Initialised())
    return GC_ERR_NOT_INITIALIZED;
  return body();
}

GC_ERROR SetCameraPlugged(const char *cameraId, bool plugged) {
  return Control([&]() -> GC_ERROR {
    std::string interfaceId;
    auto camera = FindCamera(cameraId, &interfaceId);
    // This must come before the camera test. FindCamera also answers null for a null id, which
    // would otherwise be reported as an unknown camera.
    if (!cameraId)
      return GC_ERR_INVALID_PARAMETER;
    if (!camera)
      return GC_ERR_INVALID_ID;
    // The flag is set before the event goes out, so a client that reacts to the event at once
    // meets the new state. Plugging a camera that is already plugged fires the event again.
    camera->plugged = plugged;
    FireDiscovery(interfaceId, KELTRA_DISCOVERY_WHAT_PRESENCE, plugged ? 1 : 0, cameraId);
    return GC_ERR_SUCCESS;
  });
}

GC_ERROR SetInterfacePlugged(const char *interfaceId, bool plugged) {
  return Control([&]() -> GC_ERROR {
    if (!interfaceId)
      return GC_ERR_INVALID_PARAMETER;
    {
      // The inner scope ends the lock before the event is fired, since FireInterfaceListChanged
      // takes the same lock through OpenSystem.
      std::lock_guard<std::mutex> lock(World().Lock());
      auto slot = World().FindInterfaceLocked(interfaceId);
      if (!slot)
        return GC_ERR_INVALID_ID;
      slot->plugged = plugged;
    }
    FireInterfaceListChanged(interfaceId);
    return GC_ERR_SUCCESS;
  });
}

} // namespace

KSIM_CONTROL KSimPlugCamera(const char *cameraId) { return SetCameraPlugged(cameraId, true); }
KSIM_CONTROL KSimUnplugCamera(const char *cameraId) { return SetCameraPlugged(cameraId, false); }

KSIM_CONTROL KSimAddCamera(const char *interfaceId, const char *cameraId, const char *model, const char *serial) {
  return Control([&]() -> GC_ERROR {
    if (!interfaceId || !cameraId || !*cameraId)
      return GC_ERR_INVALID_PARAMETER;
    cSimWorld &world = World();
    std::shared_ptr<cSimCamera> camera;
    {
      // One lock covers the duplicate check, the numbering and the insertion, so two threads
      // cannot add the same camera id. Camera ids are looked up across all interfaces, not just
      // this one.
      std::lock_guard<std::mutex> lock(world.Lock());
      auto slot = world.FindInterfaceLocked(interfaceId);
      if (!slot)
        return GC_ERR_INVALID_ID;
      if (world.FindCameraLocked(cameraId))
        return GC_ERR_RESOURCE_IN_USE;
      // The number is one more than the count of cameras on all interfaces together. With the
      // three default cameras the next one gets 4.
      unsigned index = 1;
      for (auto &s : world.interfaces)
        index += static_cast<unsigned>(s->cameras.size());
      const std::string &tl = slot->config.tlType;
      // The second argument is true for every interface type except "U3V" and "USB3", so a "CL" or
      // "Custom" interface is treated like "GEV" here.
      cSimCameraConfig config = cSimConfig::MakeCamera(cameraId, tl != "U3V" && tl != "USB3", index);
      if (model && *model)
        config.model = model;
      if (serial && *serial)
        config.serial = serial;
      camera = std::make_shared<cSimCamera>(config, slot->config.id);
      std::string error;
      // Init comes before the insertion, so a camera that fails to start never appears in the
      // interface's list. The error text is dropped and the caller sees only the status.
      if (!camera->Init(world.Folder(), error))
        return GC_ERR_ERROR;
      slot->cameras.push_back(camera);
    }
    FireDiscovery(interfaceId, KELTRA_DISCOVERY_WHAT_PRESENCE, 1, cameraId);
    return GC_ERR_SUCCESS;
  });
}

KSIM_CONTROL KSimPlugInterface(const char *interfaceId) { return SetInterfacePlugged(interfaceId, true); }
KSIM_CONTROL KSimUnplugInterface(const char *interfaceId) { return SetInterfacePlugged(interfaceId, false); }

KSIM_CONTROL KSimAddInterface(const char *interfaceId, const char *tlType) {
  return Control([&]() -> GC_ERROR {
    // Any non-empty type is accepted as it stands, without comparing it with a list of known
    // types.
    if (!interfaceId || !*interfaceId || !tlType || !*tlType)
      return GC_ERR_INVALID_PARAMETER;
    {
      std::lock_guard<std::mutex> lock(World().Lock());
      if (World().FindInterfaceLocked(interfaceId))
        return GC_ERR_RESOURCE_IN_USE;
      auto slot = std::make_shared<cSimInterfaceSlot>();
      slot->config.id = interfaceId;
      slot->config.displayName = interfaceId;
      slot->config.tlType = tlType;
      slot->config.urlForm = eSimUrlForm::Local;
      World().interfaces.push_back(slot);
    }
    FireInterfaceListChanged(interfaceId);
    return GC_ERR_SUCCESS;
  });
}

KSIM_CONTROL KSimFireCameraEvent(const char *cameraId, uint16_t eventId, uint16_t blockId, uint64_t timestamp,
                                 const void *data, size_t size) {
  return Control([&]() -> GC_ERROR {
    // A null data pointer is fine as long as size is 0, which means an event without extra data.
    if (!cameraId || (size && !data))
      return GC_ERR_INVALID_PARAMETER;
    return OnOpenDevice(cameraId, [&](cSimDevice &device) {
      return device.FireRemoteEvent(eventId, blockId, timestamp, data, size);
    });
  });
}

KSIM_CONTROL KSimFireRawCameraEvent(const char *cameraId, const void *packet, size_t size) {
  return Control([&]() -> GC_ERROR {
    if (!cameraId || (size && !packet))
      return GC_ERR_INVALID_PARAMETER;
    return OnOpenDevice(cameraId, [&](cSimDevice &device) { return device.Fire(EVENT_REMOTE_DEVICE, packet, size); });
  });
}

KSIM_CONTROL KSimFireFeatureInvalidate(const char *cameraId, int onStream, const char *featureName) {
  return Control([&]() -> GC_ERROR {
    if (!cameraId || !featureName)
      return GC_ERR_INVALID_PARAMETER;
    return OnOpenDevice(cameraId, [&](cSimDevice &device) -> GC_ERROR {
      // The terminating zero is sent too, so "Width" travels as 6 bytes.
      const size_t size = std::strlen(featureName) + 1;
      if (!onStream)
        return device.Fire(EVENT_FEATURE_INVALIDATE, featureName, size);
      auto stream = device.Stream();
      if (!stream)
        return GC_ERR_NOT_AVAILABLE;
      return stream->Fire(EVENT_FEATURE_INVALIDATE, featureName, size);
    });
  });
}

KSIM_CONTROL KSimFireDiscovery(const char *interfaceId, uint32_t what, uint32_t data, const char *deviceId) {
  return Control([&]() -> GC_ERROR {
    if (!interfaceId || !deviceId)
      return GC_ERR_INVALID_PARAMETER;
    {
      std::lock_guard<std::mutex> lock(World().Lock());
      // Looked up only to answer an unknown id differently from an interface that exists but is
      // not open.
      if (!World().FindInterfaceLocked(interfaceId))
        return GC_ERR_INVALID_ID;
    }
    auto in = OpenInterface(interfaceId);
    // The registration is tested here because the result of FireDiscovery is not passed on, and
    // without the test an unregistered event would look like a success.
    if (!in || !in->FindEvent(KELTRA_EVENT_DEVICE_DISCOVERY))
      return GC_ERR_NOT_AVAILABLE;
    in->FireDiscovery(what, data, deviceId);
    return GC_ERR_SUCCESS;
  });
}

KSIM_CONTROL KSimFailNextCalls(const char *functionName, uint32_t count, GC_ERROR status) {
  // Arming also needs an initialised producer. To make GCInitLib itself fail, initialise, arm it,
  // close the library and initialise again.
  return Control([&]() -> GC_ERROR {
    if (!functionName)
      return GC_ERR_INVALID_PARAMETER;
    const int index = FunctionIndex(functionName);
    // The sign has to be tested before the cast, which would turn -1 into 4294967295.
    if (index < 0)
      return GC_ERR_INVALID_ID;
    World().FailNext(static_cast<uint32_t>(index), count, status);
    return GC_ERR_SUCCESS;
  });
}

KSIM_CONTROL KSimSetReportedCount(const char *functionName, int enable, uint32_t count) {
  return Control([&]() -> GC_ERROR {
    if (!functionName)
      return GC_ERR_INVALID_PARAMETER;
    const int index = FunctionIndex(functionName);
    if (index < 0 || !World().SetReportedCount(static_cast<uint32_t>(index), enable != 0, count))
      return GC_ERR_INVALID_ID;
    return GC_ERR_SUCCESS;
  });
}

KSIM_CONTROL KSimGetCallCount(const char *functionName, uint64_t *count) {
  return Control([&]() -> GC_ERROR {
    if (!functionName || !count)
      return GC_ERR_INVALID_PARAMETER;
    const int index = FunctionIndex(functionName);
    if (index < 0)
      return GC_ERR_INVALID_ID;
    *count = World().CallCount(static_cast<uint32_t>(index));
    return GC_ERR_SUCCESS;
  });
}

KSIM_CONTROL KSimResetCallCounts(void) {
  return Control([&]() -> GC_ERROR {
    World().ResetCounts();
    return GC_ERR_SUCCESS;
  });
}

KSIM_CONTROL KSimSetCameraTimeout(const char *cameraId, int timedOut) {
  return Control([&]() -> GC_ERROR {
    return ChangeCamera(cameraId, [&](cSimCamera &camera, const std::string &) { camera.timedOut = timedOut != 0; });
  });
}

KSIM_CONTROL KSimSetCameraAccessStatus(const char *cameraId, int32_t status) {
  return Control([&]() -> GC_ERROR {
    return ChangeCamera(cameraId, [&](cSimCamera &camera, const std::string &interfaceId) {
      camera.accessStatus = status;
      // Only read-write access counts as free to open, so a read-only status sends 0. The new
      // status is stored first, ahead of the event.
      FireDiscovery(interfaceId, KELTRA_DISCOVERY_WHAT_ACCESS, status == DEVICE_ACCESS_STATUS_READWRITE ? 1 : 0,
                    cameraId);
    });
  });
}

KSIM_CONTROL KSimSetCameraFreeRunning(const char *cameraId, int freeRunning) {
  return Control([&]() -> GC_ERROR {
    return ChangeCamera(cameraId, [&](cSimCamera &camera, const std::string &) { camera.freeRun = freeRunning != 0; });
  });
}

KSIM_CONTROL KSimInjectIncompleteFrames(const char *cameraId, uint32_t count) {
  return Control([&]() -> GC_ERROR {
    // The count replaces what is left of an earlier call and is not added to it: 5 followed by 2
    // leaves 2 frames to come.
    return ChangeCamera(cameraId, [&](cSimCamera &camera, const std::string &) { camera.incompleteFrames = count; });
  });
}

KSIM_CONTROL KSimGetPortRegister(int module, const char *id, uint64_t address, void *buffer, size_t size) {
  return Control([&]() -> GC_ERROR {
    if (!buffer)
      return GC_ERR_INVALID_PARAMETER;
    std::vector<uint8_t> value;
    // The system and interface cases fetch the whole register into value and share the copy at the
    // end. The camera case fills the caller's buffer itself and returns directly.
    switch (module) {
    case KSIM_MODULE_SYSTEM: {
      auto system = OpenSystem();
      if (!system)
        return GC_ERR_NOT_AVAILABLE;
      if (!system->SpecialRegister(address, value))
        return GC_ERR_INVALID_ADDRESS;
      break;
    }
    case KSIM_MODULE_INTERFACE: {
      if (!id)
        return GC_ERR_INVALID_PARAMETER;
      {
        std::lock_guard<std::mutex> lock(World().Lock());
        if (!World().FindInterfaceLocked(id))
          return GC_ERR_INVALID_ID;
      }
      auto in = OpenInterface(id);
      if (!in)
        return GC_ERR_NOT_AVAILABLE; // only an open interface has a port
      if (!in->SpecialRegister(address, value))
        return GC_ERR_INVALID_ADDRESS;
      break;
    }
    case KSIM_MODULE_CAMERA: {
      if (!id)
        return GC_ERR_INVALID_PARAMETER;
      auto camera = FindCamera(id);
      if (!camera)
        return GC_ERR_INVALID_ID;
      return camera->Peek(address, buffer, size);
    }
    default:
      return GC_ERR_INVALID_PARAMETER;
    }
    // A smaller size reads the leading bytes of the register. Asking for 8 bytes of a 4-byte
    // register is refused, which also keeps the copy inside value.
    if (size > value.size())
      return GC_ERR_INVALID_ADDRESS;
    std::memcpy(buffer, value.data(), size);
    return GC_ERR_SUCCESS;
  });
}
