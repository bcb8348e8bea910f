// The system, interface and device modules of the simulated producer, and the
// remote port that reaches a camera's registers.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cSimCamera.h"
#include "cSimModule.h"
#include "cSimStream.h"
#include "cSimWorld.h"

namespace sim {

// Declared ahead because each parent refers to its child class before that class is defined.
class cSimInterface;
class cSimDevice;

// Root of the tree. It must be owned by a shared_ptr, since OpenInterface passes a weak reference
// to itself down to each interface.
class cSimSystem : public cSimModule, public std::enable_shared_from_this<cSimSystem> {
public:
  cSimSystem();
  GC_ERROR WritePort(uint64_t address, const void *buffer, size_t *size) override;
  bool AcceptsEvent(EVENT_TYPE type) const override;

  // Replaces the list that the count, id, info and open calls work on; changed may be null.
  GC_ERROR UpdateInterfaceList(bool8_t *changed);
  GC_ERROR GetNumInterfaces(uint32_t *count);
  GC_ERROR GetInterfaceID(uint32_t index, char *id, size_t *size);
  GC_ERROR GetInterfaceInfo(const char *id, INTERFACE_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *size);
  // Repeated opens of the same id yield the same handle and are not counted, so a single close
  // ends it for all holders.
  GC_ERROR OpenInterface(const char *id, IF_HANDLE *handle);
  void InterfaceClosed(const std::string &id);
  // Null when that interface is not open.
  std::shared_ptr<cSimInterface> OpenInterfaceModule(const std::string &id);
  // Closes every open interface (and below), then this module's events.
  void CloseAll();

protected:
  // InterfaceSelector / InterfaceID and the InterfaceUpdateList command.
  void RefreshLocked() override;
  // Runs with the module lock already held, so it must use the Locked helpers.
  GC_ERROR AfterWriteLocked(uint64_t address, size_t size) override;

private:
  std::vector<std::string> mVisible; // the list as of the last update
  // Owns the open interfaces, keyed by id.
  std::map<std::string, std::shared_ptr<cSimInterface>> mOpen;
  // Guards mVisible and mOpen. The module lock may be held when this one is taken, not the
  // reverse.
  std::mutex mListLock;
};

GC_ERROR InterfaceInfo(const cSimInterfaceSlot &slot, INTERFACE_INFO_CMD cmd, INFO_DATATYPE *type, void *out,
                       size_t *size);
GC_ERROR DeviceInfo(const cSimCamera &camera, const std::string &tlType, DEVICE_INFO_CMD cmd, INFO_DATATYPE *type,
                    void *out, size_t *size);

// Lists the cameras of one slot and opens them as devices. Like the system, it must be owned by a
// shared_ptr.
class cSimInterface : public cSimModule, public std::enable_shared_from_this<cSimInterface> {
public:
  cSimInterface(std::shared_ptr<cSimInterfaceSlot> slot, std::weak_ptr<cSimSystem> system);
  bool AcceptsEvent(EVENT_TYPE type) const override;

  const std::string &Id() const { return mSlot->config.id; }
  // Null once the system is gone, so callers must test the result.
  std::shared_ptr<cSimSystem> System() const { return mSystem.lock(); }
  GC_ERROR GetInfo(INTERFACE_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *size);
  GC_ERROR UpdateDeviceList(bool8_t *changed);
  GC_ERROR GetNumDevices(uint32_t *count);
  GC_ERROR GetDeviceID(uint32_t index, char *id, size_t *size);
  GC_ERROR GetDeviceInfo(const char *id, DEVICE_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *size);
  // Unlike OpenInterface, a second open of the same camera fails with GC_ERR_RESOURCE_IN_USE.
  GC_ERROR OpenDevice(const char *id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE *handle);
  // Drops the map entry only; the camera's open flags are cleared by cSimDevice::CloseAll.
  void DeviceClosed(const std::string &id);
  std::shared_ptr<cSimDevice> OpenDeviceModule(const std::string &id);
  void CloseAll();
  // A discovery entry: what, data bits, device id.
  void FireDiscovery(uint32_t what, uint32_t data, const std::string &deviceId);

protected:
  void RefreshLocked() override;
  GC_ERROR AfterWriteLocked(uint64_t address, size_t size) override; // DeviceUpdateList

private:
  std::shared_ptr<cSimInterfaceSlot> mSlot;
  // Weak, because the system already owns its interfaces and a strong reference back would keep
  // both alive forever.
  std::weak_ptr<cSimSystem> mSystem;
  std::mutex mListLock;
  // Cameras plugged at the last update; one may have been unplugged since, which OpenDevice checks
  // again.
  std::vector<std::shared_ptr<cSimCamera>> mVisible;
  std::map<std::string, std::shared_ptr<cSimDevice>> mOpen;
};

// Passes register access through to the camera, while the base class supplies identity and URLs.
class cSimRemotePort : public cSimModule {
public:
  cSimRemotePort(std::shared_ptr<cSimCamera> camera, bool readOnly, const std::string &tlType);
  GC_ERROR ReadPort(uint64_t address, void *buffer, size_t *size) override;
  GC_ERROR WritePort(uint64_t address, const void *buffer, size_t *size) override;
  // Camera events are registered on cSimDevice, which accepts EVENT_REMOTE_DEVICE.
  bool AcceptsEvent(EVENT_TYPE) const override { return false; }

private:
  std::shared_ptr<cSimCamera> mCamera;
  bool mReadOnly;
};

// An opened camera. It holds the camera's claim, set by OpenDevice, until CloseAll gives it back.
class cSimDevice : public cSimModule, public std::enable_shared_from_this<cSimDevice> {
public:
  cSimDevice(std::shared_ptr<cSimCamera> camera, std::weak_ptr<cSimInterface> parent, const std::string &tlType,
             bool readOnly);
  void Setup(); // after construction: the remote port
  bool AcceptsEvent(EVENT_TYPE type) const override;

  std::shared_ptr<cSimCamera> Camera() const { return mCamera; }
  std::shared_ptr<cSimInterface> Parent() const { return mParent.lock(); }
  // Borrowed pointer, owned by this device; null before Setup.
  cSimRemotePort *RemotePort() const { return mRemote.get(); }
  GC_ERROR GetInfo(DEVICE_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *size);
  GC_ERROR GetNumDataStreams(uint32_t *count);
  GC_ERROR GetDataStreamID(uint32_t index, char *id, size_t *size);
  GC_ERROR OpenDataStream(const char *id, DS_HANDLE *handle);
  // Lets the device forget its stream so that OpenDataStream works again; it does not close the
  // stream itself.
  void StreamClosed();
  std::shared_ptr<cSimStream> Stream();
  void CloseAll();
  GC_ERROR FireRemoteEvent(uint16_t eventId, uint16_t blockId, uint64_t timestamp, const void *data, size_t size);

protected:
  // The locked flag: 1 while the camera streams or is open read-only.
  void RefreshLocked() override;

private:
  std::shared_ptr<cSimCamera> mCamera;
  // Weak for the same reason as the interface's link to its system.
  std::weak_ptr<cSimInterface> mParent;
  std::string mTlType;
  bool mReadOnly;
  std::shared_ptr<cSimRemotePort> mRemote;
  // Guards mStream only.
  std::mutex mStreamLock;
  // Null while no stream is open, which is what OpenDataStream tests.
  std::shared_ptr<cSimStream> mStream;
};

} // namespace sim
