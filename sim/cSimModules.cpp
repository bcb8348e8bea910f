/*
 * Builds a simulated GenTL module tree: the system lists and opens interfaces, an interface lists
 * and opens cameras, and an open device hands out a data stream and a remote port onto the
 * camera's registers. Plug state and access flags are shared through cSimWorld under its lock,
 * while the system and each interface keep a private snapshot of what was plugged at their last
 * update. Ids are looked up in that snapshot, so the system needs an update before an interface
 * can be opened. Handles are raw module pointers, entered in cSimHandles on opening and removed on
 * closing, children before parents.
 */
#include "cSimModules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "SimCameraRegisters.h"
#include "SimDescriptions.h"
#include "SimInfo.h"

namespace sim {

namespace {

// Each force-IP set starts with an 8-byte MAC, followed by address, mask and gateway of 4 bytes
// each at +8, +12 and +16. From this base they fall on 0xF0000124, 0xF0000128 and 0xF000012C. Both
// sets must keep this layout, because WritePort computes the offsets.
constexpr uint64_t kForceIpBase = 0xF000011CULL;
constexpr uint64_t kForceIpApply = 0xF0000130ULL;
// Trigger of the second set: writing 1 here takes the values from kForceIpBBase, where writing 1
// to kForceIpApply takes them from kForceIpBase.
constexpr uint64_t kForceIpPending = 0xF0000154ULL;
constexpr uint64_t kForceIpBBase = 0xF0000158ULL;

// Puts the first byte lowest, so {0x10, 0x20} gives 0x2010. Bytes past the eighth are ignored,
// since shifting a 64-bit value by 64 or more is undefined, and an empty vector gives 0.
uint64_t LittleValue(const std::vector<uint8_t> &bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes.size() && i < 8; ++i)
    v |= uint64_t(bytes[i]) << (8 * i);
  return v;
}

// The id getters have no type output, hence the null type passed on.
GC_ERROR CopyId(const std::string &id, char *out, size_t *size) { return InfoString(id, nullptr, out, size); }

bool IsGigE(const std::string &tlType) { return tlType == "GEV"; }

} // namespace

// ---- cSimSystem ----

cSimSystem::cSimSystem()
    : cSimModule(eSimKind::System, cSimPortIdentity{"KeltraSim", cSimWorld::Instance().Config().vendor,
                                                    cSimWorld::Instance().Config().model,
                                                    cSimWorld::Instance().Config().tlType, "TLSystem", "TLPort"}) {
  const cSimConfig &config = cSimWorld::Instance().Config();
  {
    // The Locked helpers leave locking to their caller, so even the constructor takes the module
    // lock around them.
    std::lock_guard<std::mutex> lock(mModuleLock);
    SetStringLocked(module_regs::kId, 64, "KeltraSim");
    SetStringLocked(module_regs::kName, 64, config.vendor);
    SetStringLocked(module_regs::kModel, 64, config.model);
    SetStringLocked(module_regs::kType, 16, config.tlType);
    // Force-IP (two command sets) and action-command registers.
    const std::pair<uint64_t, size_t> specials[] = {
        {0xF000011C, 8}, {0xF0000124, 4}, {0xF0000128, 4}, {0xF000012C, 4}, {0xF0000130, 4}, {0xF0000134, 4},
        {0xF0000138, 4}, {0xF000013C, 4}, {0xF0000140, 4}, {0xF0000148, 8}, {0xF0000150, 4}, {0xF0000154, 4},
        {0xF0000158, 8}, {0xF0000160, 4}, {0xF0000164, 4}, {0xF0000168, 4}};
    // WritePort fetches its operands through SpecialRegister, so the addresses it computes must be
    // in this table, for the second set 0xF0000158, 0xF0000160, 0xF0000164 and 0xF0000168.
    for (const auto &[address, length] : specials)
      AddSpecial(address, length);
  }
  SetDescription(BuildSystemDescription(config.vendor, config.model), "KeltraSimSystem", eSimUrlForm::Local,
                 cSimWorld::Instance().Folder());
}

bool cSimSystem::AcceptsEvent(EVENT_TYPE type) const {
  return type == KELTRA_EVENT_INTERFACE_LIST_CHANGED || cSimModule::AcceptsEvent(type);
}

// The base class stores the bytes first; a successful write to one of the two triggers then acts
// on what earlier writes left in that set. A consumer must therefore fill in MAC, address, mask
// and gateway before it writes the trigger.
GC_ERROR cSimSystem::WritePort(uint64_t address, const void *buffer, size_t *size) {
  const GC_ERROR status = cSimModule::WritePort(address, buffer, size);
  if (status != GC_ERR_SUCCESS || (address != kForceIpApply && address != kForceIpPending))
    return status;
  // Starting from 0 keeps the upper bytes defined when fewer than 4 bytes are written.
  uint32_t command = 0;
  std::memcpy(&command, buffer, std::min<size_t>(*size, 4));
  if (command != 1)
    return status;
  // Apply the force-IP command to the camera with that MAC address.
  const uint64_t base = address == kForceIpApply ? kForceIpBase : kForceIpBBase;
  // The operands are copied out before the world lock is taken, so no register access happens
  // under that lock and all cameras are compared with the same values.
  std::vector<uint8_t> mac, ip, mask, gateway;
  SpecialRegister(base, mac);
  SpecialRegister(base + 8, ip);
  SpecialRegister(base + 12, mask);
  SpecialRegister(base + 16, gateway);
  cSimWorld &world = cSimWorld::Instance();
  std::lock_guard<std::mutex> lock(world.Lock());
  for (auto &slot : world.interfaces)
    for (auto &camera : slot->cameras)
      if (camera->Config().mac == LittleValue(mac))
        camera->ForceIp(uint32_t(LittleValue(ip)), uint32_t(LittleValue(mask)), uint32_t(LittleValue(gateway)));
  return status;
}

// Rewrites the selected id before a read, so it follows both the selector and the latest list.
// With two interfaces, selector 1 shows the second id and selector 2 shows an empty text. The list
// lock is taken inside the module lock here; code holding the list lock must not ask for the
// module lock.
void cSimSystem::RefreshLocked() {
  std::lock_guard<std::mutex> lock(mListLock);
  const uint32_t selector = static_cast<uint32_t>(ValueLocked(module_regs::kSelector, 4));
  SetStringLocked(module_regs::kSelectedId, 64, selector < mVisible.size() ? mVisible[selector] : "");
}

GC_ERROR cSimSystem::AfterWriteLocked(uint64_t address, size_t) {
  if (address == module_regs::kUpdateList && ValueLocked(module_regs::kUpdateList, 4) != 0) {
    // Cleared before the update runs, so a later read shows 0 and the command counts as done.
    // Writing 0 never gets here.
    SetValueLocked(module_regs::kUpdateList, 0, 4); // self-clearing
    return UpdateInterfaceList(nullptr);
  }
  return GC_ERR_SUCCESS;
}

// Collects the plugged interfaces under the world lock, releases it, and only then swaps the
// result in under the list lock, so the two locks are never nested. The result may be null when
// the caller does not care about changes.
GC_ERROR cSimSystem::UpdateInterfaceList(bool8_t *changed) {
  std::vector<std::string> now;
  {
    cSimWorld &world = cSimWorld::Instance();
    std::lock_guard<std::mutex> lock(world.Lock());
    for (auto &slot : world.interfaces)
      if (slot->plugged)
        now.push_back(slot->config.id);
  }
  std::lock_guard<std::mutex> lock(mListLock);
  // The comparison must come before the swap. It is sensitive to order as well as content: {A, B}
  // against {B, A} counts as changed.
  if (changed)
    *changed = now != mVisible;
  mVisible.swap(now);
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimSystem::GetNumInterfaces(uint32_t *count) {
  if (!count)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mListLock);
  *count = static_cast<uint32_t>(mVisible.size());
  return GC_ERR_SUCCESS;
}

// The index refers to the snapshot, so an update between two calls can shift which id it yields;
// past the end it gives GC_ERR_INVALID_INDEX.
GC_ERROR cSimSystem::GetInterfaceID(uint32_t index, char *id, size_t *size) {
  if (!size)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mListLock);
  if (index >= mVisible.size())
    return GC_ERR_INVALID_INDEX;
  return CopyId(mVisible[index], id, size);
}

// Shared by the system's query by id and the open interface's own GetInfo, so both give the same
// answers.
GC_ERROR InterfaceInfo(const cSimInterfaceSlot &slot, INTERFACE_INFO_CMD cmd, INFO_DATATYPE *type, void *out,
                       size_t *size) {
  switch (cmd) {
  case INTERFACE_INFO_ID:
    return InfoString(slot.config.id, type, out, size);
  case INTERFACE_INFO_DISPLAYNAME:
    return InfoString(slot.config.displayName, type, out, size);
  case INTERFACE_INFO_TLTYPE:
    return InfoString(slot.config.tlType, type, out, size);
  case KELTRA_INTERFACE_INFO_TEXT:
    return InfoString(slot.config.infoText, type, out, size);
  default:
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

// The id must be in the snapshot and also be found in the world. The list lock is released between
// the two checks. Unlike OpenInterface, this does not test the plugged flag, so an interface
// pulled since the last update can still be described.
GC_ERROR cSimSystem::GetInterfaceInfo(const char *id, INTERFACE_INFO_CMD cmd, INFO_DATATYPE *type, void *out,
                                      size_t *size) {
  if (!id || !size)
    return GC_ERR_INVALID_PARAMETER;
  {
    std::lock_guard<std::mutex> lock(mListLock);
    if (std::find(mVisible.begin(), mVisible.end(), id) == mVisible.end())
      return GC_ERR_INVALID_ID;
  }
  cSimWorld &world = cSimWorld::Instance();
  std::lock_guard<std::mutex> lock(world.Lock());
  auto slot = world.FindInterfaceLocked(id);
  if (!slot)
    return GC_ERR_INVALID_ID;
  return InterfaceInfo(*slot, cmd, type, out, size);
}

// Works in stages so that no lock is held while the module is built: check the snapshot and the
// open modules, fetch the slot from the world, build, then look at the open modules again before
// publishing.
GC_ERROR cSimSystem::OpenInterface(const char *id, IF_HANDLE *handle) {
  if (!id || !handle)
    return GC_ERR_INVALID_PARAMETER;
  std::shared_ptr<cSimInterfaceSlot> slot;
  {
    std::lock_guard<std::mutex> lock(mListLock);
    if (std::find(mVisible.begin(), mVisible.end(), id) == mVisible.end())
      return GC_ERR_INVALID_ID;
    // Opening an open interface again hands out the same module.
    if (auto it = mOpen.find(id); it != mOpen.end()) {
      *handle = it->second.get();
      return GC_ERR_SUCCESS;
    }
  }
  {
    cSimWorld &world = cSimWorld::Instance();
    std::lock_guard<std::mutex> lock(world.Lock());
    slot = world.FindInterfaceLocked(id);
    // The snapshot may be older than the plug state, so an interface that is listed but has been
    // unplugged is refused here.
    if (!slot || !slot->plugged)
      return GC_ERR_INVALID_ID;
  }
  // weak_from_this yields a usable parent only while this system is owned by a shared_ptr.
  auto module = std::make_shared<cSimInterface>(slot, weak_from_this());
  // Fills the device list before anyone can see the module, so a fresh interface has its plugged
  // cameras without an explicit update.
  module->UpdateDeviceList(nullptr);
  {
    // Two threads may both pass the first lookup. The later one finds the other's module here,
    // returns that handle, and drops its own, which was never registered.
    std::lock_guard<std::mutex> lock(mListLock);
    if (auto it = mOpen.find(id); it != mOpen.end()) { // opened meanwhile by another thread
      *handle = it->second.get();
      return GC_ERR_SUCCESS;
    }
    mOpen[id] = module;
  }
  cSimHandles::Instance().Add(module);
  *handle = module.get();
  return GC_ERR_SUCCESS;
}

// Only forgets the module, so that the next OpenInterface builds a new one; it closes nothing and
// removes no handle.
void cSimSystem::InterfaceClosed(const std::string &id) {
  std::lock_guard<std::mutex> lock(mListLock);
  mOpen.erase(id);
}

std::shared_ptr<cSimInterface> cSimSystem::OpenInterfaceModule(const std::string &id) {
  std::lock_guard<std::mutex> lock(mListLock);
  auto it = mOpen.find(id);
  return it == mOpen.end() ? nullptr : it->second;
}

// The map is emptied under the lock and the modules are closed outside it. Lookups then find
// nothing open, and closing code can take the list lock, which is not recursive. This also removes
// the system's own handle, whereas an interface leaves its handle to the code that closes it.
void cSimSystem::CloseAll() {
  std::map<std::string, std::shared_ptr<cSimInterface>> open;
  {
    std::lock_guard<std::mutex> lock(mListLock);
    open.swap(mOpen);
  }
  for (auto &[id, module] : open) {
    module->CloseAll();
    cSimHandles::Instance().Remove(module.get());
  }
  CloseEvents();
  cSimHandles::Instance().Remove(this);
}

// ---- cSimInterface ----

cSimInterface::cSimInterface(std::shared_ptr<cSimInterfaceSlot> slot, std::weak_ptr<cSimSystem> system)
    : cSimModule(eSimKind::Interface, cSimPortIdentity{slot->config.id, "Tolvane", "KeltraSim", slot->config.tlType,
                                                       "TLInterface", "InterfacePort"}),
      mSlot(std::move(slot)), mSystem(std::move(system)) {
  // The base class was built from slot before slot was moved into mSlot, so from here on only
  // mSlot may be used.
  const bool gigE = IsGigE(mSlot->config.tlType);
  {
    std::lock_guard<std::mutex> lock(mModuleLock);
    SetStringLocked(module_regs::kId, 64, mSlot->config.id);
    SetStringLocked(module_regs::kName, 64, mSlot->config.displayName);
    SetStringLocked(module_regs::kType, 16, mSlot->config.tlType);
    // A consumer may set the discovery registers on every interface of a GigE
    // Vision producer, so they exist there even where the description has no features.
    if (gigE || cSimWorld::Instance().Config().tlType == "GEV") {
      AddSpecial(module_regs::kDiscoveryMode, 4);
      AddSpecial(module_regs::kDiscoveryDuration, 8);
    }
  }
  // One file per module: a file is never rewritten while another module's consumer reads it.
  SetDescription(BuildInterfaceDescription(gigE), "KeltraSimInterface_" + FileSafe(mSlot->config.id),
                 mSlot->config.urlForm,
                 cSimWorld::Instance().Folder());
}

bool cSimInterface::AcceptsEvent(EVENT_TYPE type) const {
  return type == KELTRA_EVENT_DEVICE_DISCOVERY || cSimModule::AcceptsEvent(type);
}

// Same scheme as the system's selector, but the snapshot holds cameras, so the id comes from the
// camera's configuration; a selector past the end gives an empty text.
void cSimInterface::RefreshLocked() {
  std::lock_guard<std::mutex> lock(mListLock);
  const uint32_t selector = static_cast<uint32_t>(ValueLocked(module_regs::kSelector, 4));
  SetStringLocked(module_regs::kSelectedId, 64, selector < mVisible.size() ? mVisible[selector]->Config().id : "");
}

GC_ERROR cSimInterface::AfterWriteLocked(uint64_t address, size_t) {
  if (address == module_regs::kUpdateList && ValueLocked(module_regs::kUpdateList, 4) != 0) {
    SetValueLocked(module_regs::kUpdateList, 0, 4); // self-clearing
    return UpdateDeviceList(nullptr);
  }
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimInterface::GetInfo(INTERFACE_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *size) {
  return InterfaceInfo(*mSlot, cmd, type, out, size);
}

// Takes the world lock and the list lock one after the other, like UpdateInterfaceList. The change
// test compares camera pointers, so it reports a different set or order of cameras, not a changed
// access status.
GC_ERROR cSimInterface::UpdateDeviceList(bool8_t *changed) {
  std::vector<std::shared_ptr<cSimCamera>> now;
  {
    cSimWorld &world = cSimWorld::Instance();
    std::lock_guard<std::mutex> lock(world.Lock());
    for (auto &camera : mSlot->cameras)
      if (camera->plugged)
        now.push_back(camera);
  }
  std::lock_guard<std::mutex> lock(mListLock);
  if (changed)
    *changed = now != mVisible;
  // The old list ends up in now, which is destroyed after the lock is released, so no camera
  // reference is dropped while the list is locked.
  mVisible.swap(now);
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimInterface::GetNumDevices(uint32_t *count) {
  if (!count)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mListLock);
  *count = static_cast<uint32_t>(mVisible.size());
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimInterface::GetDeviceID(uint32_t index, char *id, size_t *size) {
  if (!size)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mListLock);
  if (index >= mVisible.size())
    return GC_ERR_INVALID_INDEX;
  return CopyId(mVisible[index]->Config().id, id, size);
}

// The caller must hold the world lock, because openFlags and accessStatus are shared with
// OpenDevice and CloseAll.
GC_ERROR DeviceInfo(const cSimCamera &camera, const std::string &tlType, DEVICE_INFO_CMD cmd, INFO_DATATYPE *type,
                    void *out, size_t *size) {
  const cSimCameraConfig &c = camera.Config();
  switch (cmd) {
  case DEVICE_INFO_ID:
    return InfoString(c.id, type, out, size);
  case DEVICE_INFO_VENDOR:
    return InfoString(c.vendor, type, out, size);
  case DEVICE_INFO_MODEL:
    return InfoString(c.model, type, out, size);
  case DEVICE_INFO_TLTYPE:
    return InfoString(tlType, type, out, size);
  case DEVICE_INFO_DISPLAYNAME:
    return InfoString(c.vendor + " " + c.model + " (" + c.serial + ")", type, out, size);
  case DEVICE_INFO_ACCESS_STATUS: {
    // The configured status is the default. From minor version 5 on, an open camera reports how it
    // was opened instead: read-only flags give OPEN_READONLY, and other non-zero flags give
    // OPEN_READWRITE. With minor version 4 the same open camera still shows its configured status.
    int32_t status = camera.accessStatus;
    if (camera.openFlags != 0 && cSimWorld::Instance().Config().versionMinor >= 5)
      status = camera.openFlags == DEVICE_ACCESS_READONLY ? DEVICE_ACCESS_STATUS_OPEN_READONLY
                                                          : DEVICE_ACCESS_STATUS_OPEN_READWRITE;
    return InfoI32(status, type, out, size);
  }
  case DEVICE_INFO_USER_DEFINED_NAME:
    // The cast is needed because UserName is not a const method.
    return InfoString(const_cast<cSimCamera &>(camera).UserName(), type, out, size);
  case DEVICE_INFO_SERIAL_NUMBER:
  case KELTRA_DEVICE_INFO_SERIAL:
    return InfoString(c.serial, type, out, size);
  case DEVICE_INFO_VERSION:
    return InfoString(c.version, type, out, size);
  case DEVICE_INFO_TIMESTAMP_FREQUENCY:
    return InfoU64(1000000000ULL, type, out, size);
  default:
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

// Keeps a reference to the camera found in the snapshot, so the list lock can be released before
// the world lock is taken.
GC_ERROR cSimInterface::GetDeviceInfo(const char *id, DEVICE_INFO_CMD cmd, INFO_DATATYPE *type, void *out,
                                      size_t *size) {
  if (!id || !size)
    return GC_ERR_INVALID_PARAMETER;
  std::shared_ptr<cSimCamera> camera;
  {
    std::lock_guard<std::mutex> lock(mListLock);
    for (auto &c : mVisible)
      if (c->Config().id == id)
        camera = c;
  }
  if (!camera)
    return GC_ERR_INVALID_ID;
  std::lock_guard<std::mutex> lock(cSimWorld::Instance().Lock());
  return DeviceInfo(*camera, mSlot->config.tlType, cmd, type, out, size);
}

// Finds the camera by id or, on GigE, by address, checks the flags, then claims the camera in the
// world before building the device. The claim comes first so that of two concurrent callers only
// one gets past the openFlags test.
GC_ERROR cSimInterface::OpenDevice(const char *id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE *handle) {
  if (!id || !handle)
    return GC_ERR_INVALID_PARAMETER;
  std::shared_ptr<cSimCamera> camera;
  std::vector<std::shared_ptr<cSimCamera>> visible;
  {
    // A copy of the list lets the register reads below run without the list lock.
    std::lock_guard<std::mutex> lock(mListLock);
    visible = mVisible;
  }
  for (auto &c : visible)
    if (c->Config().id == id)
      camera = c;
  const bool gigE = IsGigE(mSlot->config.tlType);
  // A GigE Vision camera also opens by its current address ("a.b.c.d"), which the list never shows.
  for (size_t i = 0; !camera && gigE && i < visible.size(); ++i) {
    uint8_t ip[4] = {};
    size_t size = sizeof ip;
    if (visible[i]->Read(kRegCurrentIp, ip, &size) != GC_ERR_SUCCESS)
      continue;
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    if (std::strcmp(text, id) == 0)
      camera = visible[i];
  }
  if (!camera)
    return GC_ERR_INVALID_ID;
  // Configuration access exists only on GigE interfaces; elsewhere that flag gets the same error
  // as an unknown one.
  if (flags != DEVICE_ACCESS_READONLY && flags != DEVICE_ACCESS_CONTROL && flags != DEVICE_ACCESS_EXCLUSIVE &&
      !(flags == KELTRA_DEVICE_ACCESS_CONFIGURATION && gigE))
    return GC_ERR_NOT_IMPLEMENTED;
  {
    std::lock_guard<std::mutex> lock(cSimWorld::Instance().Lock());
    if (!camera->plugged)
      return GC_ERR_INVALID_ID;
    // A camera has one opener at a time, even if the second asks for read-only access.
    if (camera->openFlags != 0)
      return GC_ERR_RESOURCE_IN_USE;
    const int32_t status = camera->accessStatus;
    if (status == DEVICE_ACCESS_STATUS_NOACCESS)
      return GC_ERR_ACCESS_DENIED;
    // A read-only or busy camera can still be opened for reading: with status BUSY,
    // DEVICE_ACCESS_READONLY passes and DEVICE_ACCESS_CONTROL is denied.
    if ((status == DEVICE_ACCESS_STATUS_READONLY || status == DEVICE_ACCESS_STATUS_BUSY) &&
        flags != DEVICE_ACCESS_READONLY)
      return GC_ERR_ACCESS_DENIED;
    camera->openFlags = flags;
  }
  auto device = std::make_shared<cSimDevice>(camera, weak_from_this(), mSlot->config.tlType,
                                             flags == DEVICE_ACCESS_READONLY);
  // Must run before the device is published, or a caller could find it without its remote port.
  device->Setup();
  {
    std::lock_guard<std::mutex> lock(mListLock);
    // Keyed by the configured id and not by the argument, which may have been an address.
    // DeviceClosed and OpenDeviceModule need that same id.
    mOpen[camera->Config().id] = device;
  }
  cSimHandles::Instance().Add(device);
  *handle = device.get();
  return GC_ERR_SUCCESS;
}

void cSimInterface::DeviceClosed(const std::string &id) {
  std::lock_guard<std::mutex> lock(mListLock);
  mOpen.erase(id);
}

std::shared_ptr<cSimDevice> cSimInterface::OpenDeviceModule(const std::string &id) {
  std::lock_guard<std::mutex> lock(mListLock);
  auto it = mOpen.find(id);
  return it == mOpen.end() ? nullptr : it->second;
}

// Empties the map first and closes outside the lock, as the system does. Each device's CloseAll
// frees its camera, then its handle goes.
void cSimInterface::CloseAll() {
  std::map<std::string, std::shared_ptr<cSimDevice>> open;
  {
    std::lock_guard<std::mutex> lock(mListLock);
    open.swap(mOpen);
  }
  for (auto &[id, device] : open) {
    device->CloseAll();
    cSimHandles::Instance().Remove(device.get());
  }
  CloseEvents();
}

// Entry layout: what at 0, data at 4, then the id with a closing zero. Ids are cut to 254
// characters, so the longest entry is 8 + 254 + 1 = 263 bytes of the 264 reserved. An id of 5
// characters gives 14 bytes.
void cSimInterface::FireDiscovery(uint32_t what, uint32_t data, const std::string &deviceId) {
  uint8_t entry[8 + 256] = {};
  std::memcpy(entry, &what, 4);
  std::memcpy(entry + 4, &data, 4);
  const size_t n = std::min<size_t>(deviceId.size(), 254);
  std::memcpy(entry + 8, deviceId.data(), n);
  Fire(KELTRA_EVENT_DEVICE_DISCOVERY, entry, 8 + n + 1);
}

// ---- cSimRemotePort ----

cSimRemotePort::cSimRemotePort(std::shared_ptr<cSimCamera> camera, bool readOnly, const std::string &tlType)
    : cSimModule(eSimKind::RemotePort,
                 cSimPortIdentity{camera->Config().id, camera->Config().vendor, camera->Config().model, tlType,
                                  "Device", "Device", camera->Config().version, camera->BigEndian(), !readOnly}),
      mCamera(std::move(camera)), mReadOnly(readOnly) {
  // The camera's own description URLs are used, so this port needs no SetDescription call.
  mUrls = mCamera->Urls();
}

// Goes straight to the camera and bypasses the module memory and special registers of the base
// class.
GC_ERROR cSimRemotePort::ReadPort(uint64_t address, void *buffer, size_t *size) {
  return mCamera->Read(address, buffer, size);
}

// Access is decided by how the device was opened, so a read-only opening refuses the write before
// it reaches the camera.
GC_ERROR cSimRemotePort::WritePort(uint64_t address, const void *buffer, size_t *size) {
  if (mReadOnly)
    return GC_ERR_ACCESS_DENIED;
  return mCamera->Write(address, buffer, size);
}

// ---- cSimDevice ----

cSimDevice::cSimDevice(std::shared_ptr<cSimCamera> camera, std::weak_ptr<cSimInterface> parent,
                       const std::string &tlType, bool readOnly)
    : cSimModule(eSimKind::Device, cSimPortIdentity{camera->Config().id, "Tolvane", "KeltraSim", tlType, "TLDevice",
                                                    "DevicePort"}),
      mCamera(std::move(camera)), mParent(std::move(parent)), mTlType(tlType), mReadOnly(readOnly) {
  const bool gigE = IsGigE(tlType);
  {
    std::lock_guard<std::mutex> lock(mModuleLock);
    SetStringLocked(module_regs::kId, 64, mCamera->Config().id);
    SetStringLocked(module_regs::kName, 64, mCamera->Config().vendor);
    SetStringLocked(module_regs::kModel, 64, mCamera->Config().model);
    SetStringLocked(module_regs::kType, 16, tlType);
    SetValueLocked(module_regs::kValue0, mCamera->Config().mac, 8);
    // The same frequency that DeviceInfo reports for DEVICE_INFO_TIMESTAMP_FREQUENCY; the two must
    // stay equal.
    SetValueLocked(module_regs::kValue1, 1000000000ULL, 8);
    SetStringLocked(module_regs::kSelectedId, 64, "Stream0");
  }
  // The device module's description is always a file, so that path is exercised by default.
  SetDescription(BuildDeviceDescription(gigE), "KeltraSimDevice_" + FileSafe(mCamera->Config().id),
                 eSimUrlForm::File, cSimWorld::Instance().Folder());
}

// Until this has run, RemotePort returns null.
void cSimDevice::Setup() {
  mRemote = std::make_shared<cSimRemotePort>(mCamera, mReadOnly, mTlType);
  cSimHandles::Instance().Add(mRemote);
}

// Recomputed before a read because streaming can start or stop without any write to this module. A
// read-only device stays at 1 throughout.
void cSimDevice::RefreshLocked() {
  SetValueLocked(module_regs::kValue2, (mReadOnly || mCamera->Streaming()) ? 1 : 0, 4);
}

bool cSimDevice::AcceptsEvent(EVENT_TYPE type) const {
  return type == EVENT_REMOTE_DEVICE || cSimModule::AcceptsEvent(type);
}

GC_ERROR cSimDevice::GetInfo(DEVICE_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *size) {
  std::lock_guard<std::mutex> lock(cSimWorld::Instance().Lock());
  return DeviceInfo(*mCamera, mTlType, cmd, type, out, size);
}

GC_ERROR cSimDevice::GetNumDataStreams(uint32_t *count) {
  if (!count)
    return GC_ERR_INVALID_PARAMETER;
  *count = 1;
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimDevice::GetDataStreamID(uint32_t index, char *id, size_t *size) {
  if (!size)
    return GC_ERR_INVALID_PARAMETER;
  if (index != 0)
    return GC_ERR_INVALID_INDEX;
  return CopyId("Stream0", id, size);
}

// One stream may be open at a time. The lock is held from the test to the registration, so two
// callers cannot both create one; StreamClosed or CloseAll makes room for the next.
GC_ERROR cSimDevice::OpenDataStream(const char *id, DS_HANDLE *handle) {
  if (!id || !handle)
    return GC_ERR_INVALID_PARAMETER;
  if (std::strcmp(id, "Stream0") != 0)
    return GC_ERR_INVALID_ID;
  std::lock_guard<std::mutex> lock(mStreamLock);
  if (mStream)
    return GC_ERR_RESOURCE_IN_USE;
  mStream = std::make_shared<cSimStream>(mCamera, weak_from_this(), "Stream0", mTlType, cSimWorld::Instance().Folder(),
                                         cSimWorld::Instance().Config().versionMinor);
  cSimHandles::Instance().Add(mStream);
  *handle = mStream.get();
  return GC_ERR_SUCCESS;
}

std::shared_ptr<cSimStream> cSimDevice::Stream() {
  std::lock_guard<std::mutex> lock(mStreamLock);
  return mStream;
}

void cSimDevice::StreamClosed() {
  std::lock_guard<std::mutex> lock(mStreamLock);
  mStream.reset();
}

// The stream is taken out under the lock but closed outside it, since StreamClosed needs the same
// non-recursive lock.
void cSimDevice::CloseAll() {
  std::shared_ptr<cSimStream> stream;
  {
    std::lock_guard<std::mutex> lock(mStreamLock);
    stream.swap(mStream);
  }
  if (stream) {
    stream->CloseStream();
    cSimHandles::Instance().Remove(stream.get());
  }
  if (mRemote)
    cSimHandles::Instance().Remove(mRemote.get());
  CloseEvents();
  // The camera is released last, so nobody can open it again while its stream and remote port are
  // still being taken down.
  std::lock_guard<std::mutex> lock(cSimWorld::Instance().Lock());
  mCamera->openFlags = 0;
}

// The 16-byte header is followed by the data, so 4 data bytes make a 20-byte entry; data that
// would not fit in kSizeMax is refused, not cut. With size 0, data may be null.
GC_ERROR cSimDevice::FireRemoteEvent(uint16_t eventId, uint16_t blockId, uint64_t timestamp, const void *data,
                                     size_t size) {
  uint8_t packet[cSimEvent::kSizeMax] = {};
  if (size > sizeof packet - 16)
    return GC_ERR_INVALID_PARAMETER;
  // Event packet as the camera sends it, values little-endian: id at 2, block id at 6, time stamp at 8 (high, low).
  packet[2] = uint8_t(eventId), packet[3] = uint8_t(eventId >> 8);
  packet[6] = uint8_t(blockId), packet[7] = uint8_t(blockId >> 8);
  // The high half goes first although each half is stored in host order: time stamp 0x100000002
  // puts 1 at offset 8 and 2 at offset 12.
  const uint32_t high = uint32_t(timestamp >> 32), low = uint32_t(timestamp);
  std::memcpy(packet + 8, &high, 4);
  std::memcpy(packet + 12, &low, 4);
  if (size)
    std::memcpy(packet + 16, data, size);
  return Fire(EVENT_REMOTE_DEVICE, packet, 16 + size);
}

} // namespace sim
