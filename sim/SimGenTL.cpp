// The exported GenTL functions: handle validation, initialisation checks, call
// counting and failure injection, then the call goes to the module object.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "SimFunctions.h"
#include "SimInfo.h"
#include "cSimModules.h"
#include "cSimWorld.h"

// C linkage keeps the plain function names, so a client can look them up with dlsym, and default
// visibility exports them even when the library is built with hidden symbols.
#define KSIM_API extern "C" __attribute__((visibility("default"))) GC_ERROR GC_CALLTYPE

using namespace sim;

namespace {

// Besides giving short access to the shared world, this function's address is what LibraryPath
// uses to locate the library on disk.
cSimWorld &World() { return cSimWorld::Instance(); }

// Counts the call, checks initialisation and injected failures, runs the body
// and records a failure as the thread's last error.
template <typename Body> GC_ERROR Run(uint32_t function, Body &&body) {
  cSimWorld &world = World();
  // Counting comes first, so calls refused for missing initialisation or an injected failure are
  // counted too.
  world.Count(function);
  // The initialisation check wins over injection: before initialisation the world is not asked for
  // an injected failure, so the caller sees GC_ERR_NOT_INITIALIZED.
  GC_ERROR status = world.Initialised() ? world.Injected(function) : GC_ERR_NOT_INITIALIZED;
  // An injected failure replaces the body instead of following it. The module object is not
  // touched, so the call fails without side effects there.
  if (status == GC_ERR_SUCCESS)
    status = body();
  // Success leaves the previous last error in place. Any other status is recorded under the
  // exported function's name.
  if (status != GC_ERR_SUCCESS)
    SetLastError(status, FunctionName(function));
  return status;
}

// Wraps a braced body in a lambda, so a return inside it goes back to Run and can still be
// recorded as the last error. The body is variadic because commas in it would otherwise split it
// into several macro arguments. Capturing by reference is fine since Run calls the body before
// returning. The name must have a matching kFn_ constant.
#define KSIM_RUN(name, ...) return Run(kFn_##name, [&]() -> GC_ERROR __VA_ARGS__)

// The result is a shared_ptr, so the object stays alive for the whole call even if another thread
// removes its handle meanwhile. Callers treat null as an invalid handle.
template <typename T> std::shared_ptr<T> Get(const void *handle, eSimKind kind) {
  return cSimHandles::Instance().Find<T>(handle, kind);
}

// Any module handle names that module's port and event source.
std::shared_ptr<cSimModule> GetModule(const void *handle, bool remoteToo) {
  // Looked up without an expected kind, because several kinds are acceptable here; the switch then
  // decides which ones count as modules.
  auto object = cSimHandles::Instance().Find(handle);
  if (!object)
    return nullptr;
  // The static casts below do no run-time check. Add a kind here only if its class derives from
  // cSimModule.
  switch (object->Kind()) {
  case eSimKind::System:
  case eSimKind::Interface:
  case eSimKind::Device:
  case eSimKind::Stream:
    return std::static_pointer_cast<cSimModule>(object);
  // The port functions pass true and can reach the camera's registers through this handle. The
  // event functions pass false, so a remote port is refused as an event source.
  case eSimKind::RemotePort:
    return remoteToo ? std::static_pointer_cast<cSimModule>(object) : nullptr;
  // Buffers, events and unions end up here. Callers then use IsBuffer to pick the error code.
  default:
    return nullptr;
  }
}

// Separates two failures after GetModule returns null: a live buffer handle is a real handle
// without port or event support, giving GC_ERR_NOT_IMPLEMENTED, while anything else gives
// GC_ERR_INVALID_HANDLE.
bool IsBuffer(const void *handle) { return Get<cSimBuffer>(handle, eSimKind::Buffer) != nullptr; }

// Runs a register stack through one port access; on the first failure
// `count` says how many entries were done.
template <class Access>
GC_ERROR RunStack(const std::shared_ptr<cSimModule> &module, PORT_REGISTER_STACK_ENTRY *entries, size_t *count,
                  Access access) {
  // The requested number is copied because *count doubles as the result and is overwritten on
  // failure.
  const size_t n = *count;
  for (size_t i = 0; i < n; ++i) {
    // The access gets a local copy of the size, so whatever it writes back does not change the
    // caller's entry.
    size_t bytes = entries[i].Size;
    // `access` is a pointer to ReadPort or WritePort, which lets one loop serve both stacked
    // calls. With three entries and a failure in the second, *count becomes 1, the first access
    // stays done and the third is not tried.
    const GC_ERROR status = ((*module).*access)(entries[i].Address, entries[i].pBuffer, &bytes);
    if (status != GC_ERR_SUCCESS) {
      *count = i;
      // Nothing is rolled back: writes made by earlier entries remain in effect.
      return status;
    }
  }
  // On success *count keeps the number the caller passed in. A count of 0 also lands here without
  // touching the module.
  return GC_ERR_SUCCESS;
}

// Asks the dynamic loader which loaded object contains the address of World. That is this library
// itself, not the program that loaded it. If the lookup fails the result is an empty string.
std::string LibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&World), &info) && info.dli_fname)
    return info.dli_fname;
  return {};
}

// Serves both GCGetInfo and TLGetInfo, so the library and an open system give the same answers.
// Most values come from the world's configuration; the file name and path come from the loader.
GC_ERROR ProducerInfo(TL_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  if (!size)
    return GC_ERR_INVALID_PARAMETER;
  const cSimConfig &config = World().Config();
  switch (cmd) {
  case TL_INFO_ID:
    return InfoString("KeltraSim", type, buffer, size);
  case TL_INFO_VENDOR:
    return InfoString(config.vendor, type, buffer, size);
  case TL_INFO_MODEL:
    return InfoString(config.model, type, buffer, size);
  case TL_INFO_VERSION:
    return InfoString(config.version, type, buffer, size);
  case TL_INFO_TLTYPE:
    return InfoString(config.tlType, type, buffer, size);
  case TL_INFO_NAME: {
    const std::string path = LibraryPath();
    // Keeps the part after the last slash: for "/opt/x/lib.cti" rfind gives 6 and substr(7) gives
    // "lib.cti". Without a slash rfind returns npos, npos + 1 wraps to 0, and the whole string is
    // kept.
    return InfoString(path.substr(path.rfind('/') + 1), type, buffer, size);
  }
  case TL_INFO_PATHNAME:
    return InfoString(LibraryPath(), type, buffer, size);
  case TL_INFO_DISPLAYNAME:
    return InfoString(config.vendor + " " + config.model + " (simulated)", type, buffer, size);
  case TL_INFO_CHAR_ENCODING:
    return InfoI32(TL_CHAR_ENCODING_ASCII, type, buffer, size);
  case TL_INFO_GENTL_VER_MAJOR:
    return InfoU32(config.versionMajor, type, buffer, size);
  case TL_INFO_GENTL_VER_MINOR:
    return InfoU32(config.versionMinor, type, buffer, size);
  // An empty setting makes the producer answer as it does for a command it does not know, so a
  // client can be tested against both cases.
  case KELTRA_TL_INFO_CUSTOM_TYPE:
    if (config.customType.empty())
      return GC_ERR_NOT_IMPLEMENTED;
    return InfoString(config.customType, type, buffer, size);
  default:
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

// Does not go through Run, because Run refuses calls while the library is uninitialised and this
// is the call that ends that state. Counting, injection and last-error recording are therefore
// repeated here.
GC_ERROR InitLib(uint32_t function, uint32_t level) {
  cSimWorld &world = World();
  // This count is the one a failed initialisation leaves behind; the second one below applies only
  // after success.
  world.Count(function);
  GC_ERROR status = world.Injected(function);
  if (status == GC_ERR_SUCCESS)
    status = world.Init(level);
  if (status == GC_ERR_SUCCESS)
    world.Count(function); // counts restart at initialisation
  else
    SetLastError(status, FunctionName(function));
  return status;
}

} // namespace

// ---- library ----

KSIM_API GCInitLib(void) { return InitLib(kFn_GCInitLib, 0); }

#ifndef KSIM_NO_INITLIBEX
// Levels 0 and 1 are accepted, and level 0 takes the same path as GCInitLib apart from the
// function it is counted under.
KSIM_API GCInitLibEx(uint32_t level) {
  if (level > 1) {
    // A bad level is still counted and recorded as the last error, but it returns before InitLib,
    // so no injected failure is looked up and the world is not initialised.
    World().Count(kFn_GCInitLibEx);
    SetLastError(GC_ERR_INVALID_PARAMETER, "GCInitLibEx");
    return GC_ERR_INVALID_PARAMETER;
  }
  return InitLib(kFn_GCInitLibEx, level);
}
#endif

#ifndef KSIM_NO_CLOSELIB
// Goes through Run, so closing a library that is not initialised returns GC_ERR_NOT_INITIALIZED
// without reaching Close. Defining KSIM_NO_CLOSELIB removes the export, and a client looking up
// the symbol will not find it.
KSIM_API GCCloseLib(void) {
  KSIM_RUN(GCCloseLib, { return World().Close(); });
}
#endif

// Although it takes no handle, this still needs an initialised library because Run checks that
// first.
KSIM_API GCGetInfo(TL_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  KSIM_RUN(GCGetInfo, { return ProducerInfo(cmd, type, buffer, size); });
}

// Bypasses Run on purpose of keeping the stored error intact: a failure of this call is returned
// but does not replace the error being asked about. It also works before initialisation and is not
// subject to injected failures.
KSIM_API GCGetLastError(GC_ERROR *code, char *text, size_t *size) {
  World().Count(kFn_GCGetLastError);
  return GetLastError(code, text, size);
}

// ---- ports ----

KSIM_API GCReadPort(PORT_HANDLE port, uint64_t address, void *buffer, size_t *size) {
  // A device handle reaches the device module's own registers, while the handle from DevGetPort
  // reaches the remote port. The address, buffer and size go to the module unchecked.
  KSIM_RUN(GCReadPort, {
    auto module = GetModule(port, true);
    if (!module)
      return IsBuffer(port) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    return module->ReadPort(address, buffer, size);
  });
}

KSIM_API GCWritePort(PORT_HANDLE port, uint64_t address, const void *buffer, size_t *size) {
  KSIM_RUN(GCWritePort, {
    auto module = GetModule(port, true);
    if (!module)
      return IsBuffer(port) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    return module->WritePort(address, buffer, size);
  });
}

// The handle is checked before the pointers, so a bad handle combined with null arguments reports
// GC_ERR_INVALID_HANDLE. The pointers must be checked here because RunStack dereferences them
// straight away.
KSIM_API GCReadPortStacked(PORT_HANDLE port, PORT_REGISTER_STACK_ENTRY *entries, size_t *count) {
  KSIM_RUN(GCReadPortStacked, {
    auto module = GetModule(port, true);
    if (!module)
      return IsBuffer(port) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    if (!entries || !count)
      return GC_ERR_INVALID_PARAMETER;
    return RunStack(module, entries, count, &cSimModule::ReadPort);
  });
}

// Entries are written in array order and stop at the first failure, so a sequence of dependent
// register writes can rely on that order.
KSIM_API GCWritePortStacked(PORT_HANDLE port, PORT_REGISTER_STACK_ENTRY *entries, size_t *count) {
  KSIM_RUN(GCWritePortStacked, {
    auto module = GetModule(port, true);
    if (!module)
      return IsBuffer(port) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    if (!entries || !count)
      return GC_ERR_INVALID_PARAMETER;
    return RunStack(module, entries, count, &cSimModule::WritePort);
  });
}

// Returns the first URL of the module's list. The signature has no data type output, hence the
// null passed to InfoString. A module without URLs gives GC_ERR_NOT_AVAILABLE; front() on an empty
// list would be undefined.
KSIM_API GCGetPortURL(PORT_HANDLE port, char *url, size_t *size) {
  KSIM_RUN(GCGetPortURL, {
    auto module = GetModule(port, true);
    if (!module)
      return IsBuffer(port) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    if (!size)
      return GC_ERR_INVALID_PARAMETER;
    if (module->Urls().empty())
      return GC_ERR_NOT_AVAILABLE;
    return InfoString(module->Urls().front().url, nullptr, url, size);
  });
}

KSIM_API GCGetPortInfo(PORT_HANDLE port, PORT_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  KSIM_RUN(GCGetPortInfo, {
    auto module = GetModule(port, true);
    if (!module)
      return IsBuffer(port) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    if (!size)
      return GC_ERR_INVALID_PARAMETER;
    return PortInfo(module->Identity(), cmd, type, buffer, size);
  });
}

// A module without URLs is a success with a count of 0 here, whereas GCGetPortURL reports an error
// for it.
KSIM_API GCGetNumPortURLs(PORT_HANDLE port, uint32_t *count) {
  KSIM_RUN(GCGetNumPortURLs, {
    auto module = GetModule(port, true);
    if (!module)
      return IsBuffer(port) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    if (!count)
      return GC_ERR_INVALID_PARAMETER;
    *count = static_cast<uint32_t>(module->Urls().size());
    return GC_ERR_SUCCESS;
  });
}

// The index is not checked here; it is passed on to UrlInfo together with the list.
KSIM_API GCGetPortURLInfo(PORT_HANDLE port, uint32_t index, URL_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer,
                          size_t *size) {
  KSIM_RUN(GCGetPortURLInfo, {
    auto module = GetModule(port, true);
    if (!module)
      return IsBuffer(port) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    if (!size)
      return GC_ERR_INVALID_PARAMETER;
    return UrlInfo(module->Urls(), index, cmd, type, buffer, size);
  });
}

// ---- events ----

KSIM_API GCRegisterEvent(EVENTSRC_HANDLE source, EVENT_TYPE type, EVENT_HANDLE *event) {
  // Registration goes through the module that owns the source. Such events are undone with
  // GCUnregisterEvent, while those from EventCreate are undone with EventDelete.
  KSIM_RUN(GCRegisterEvent, {
    auto module = GetModule(source, false);
    if (!module)
      return IsBuffer(source) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    return module->RegisterEvent(type, event);
  });
}

KSIM_API GCUnregisterEvent(EVENTSRC_HANDLE source, EVENT_TYPE type) {
  KSIM_RUN(GCUnregisterEvent, {
    auto module = GetModule(source, false);
    if (!module)
      return IsBuffer(source) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_HANDLE;
    return module->UnregisterEvent(type);
  });
}

// Declares `ev` in the calling body and returns from that body's lambda if the handle is not a
// live event. The shared_ptr keeps the event object alive during a blocking wait, even if another
// thread deletes the handle.
#define KSIM_EVENT(handle)                                                                                             \
  auto ev = Get<cSimEvent>(handle, eSimKind::Event);                                                                   \
  if (!ev)                                                                                                             \
    return GC_ERR_INVALID_HANDLE;

// Run holds no lock of its own around the body, so other threads can call EventKill or
// EventSetData while this one waits.
KSIM_API EventGetData(EVENT_HANDLE event, void *buffer, size_t *size, uint64_t timeout) {
  KSIM_RUN(EventGetData, {
    KSIM_EVENT(event);
    return ev->GetData(buffer, size, timeout);
  });
}

KSIM_API EventGetDataInfo(EVENT_HANDLE event, const void *data, size_t dataSize, EVENT_DATA_INFO_CMD cmd,
                          INFO_DATATYPE *type, void *out, size_t *outSize) {
  KSIM_RUN(EventGetDataInfo, {
    KSIM_EVENT(event);
    return ev->GetDataInfo(data, dataSize, cmd, type, out, outSize);
  });
}

KSIM_API EventGetInfo(EVENT_HANDLE event, EVENT_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  KSIM_RUN(EventGetInfo, {
    KSIM_EVENT(event);
    if (!size)
      return GC_ERR_INVALID_PARAMETER;
    return ev->GetInfo(cmd, type, buffer, size);
  });
}

KSIM_API EventFlush(EVENT_HANDLE event) {
  KSIM_RUN(EventFlush, {
    KSIM_EVENT(event);
    return ev->Flush();
  });
}

KSIM_API EventKill(EVENT_HANDLE event) {
  KSIM_RUN(EventKill, {
    KSIM_EVENT(event);
    return ev->Kill();
  });
}

// The handle given out is the object's raw address. The local shared_ptr ends with this call, so
// the event must be in the handle registry, which keeps it alive until EventDelete removes it.
KSIM_API EventCreate(EVENT_TYPE type, EVENT_HANDLE *event) {
  KSIM_RUN(EventCreate, {
    if (!event)
      return GC_ERR_INVALID_PARAMETER;
    auto created = std::make_shared<cSimEvent>(type, false);
    cSimHandles::Instance().Add(created);
    *event = created.get();
    return GC_ERR_SUCCESS;
  });
}

// Closes the event before its handle is removed. `ev` still holds the object through both steps,
// so removal from the registry cannot destroy it halfway.
KSIM_API EventDelete(EVENT_HANDLE event) {
  KSIM_RUN(EventDelete, {
    KSIM_EVENT(event);
    if (ev->ModuleOwned())
      return GC_ERR_INVALID_HANDLE; // registered events go with GCUnregisterEvent
    ev->Close();
    cSimHandles::Instance().Remove(event);
    return GC_ERR_SUCCESS;
  });
}

// Pushing data is limited to events made with EventCreate. A module's event is refused with
// GC_ERR_ACCESS_DENIED, unlike EventDelete, which answers GC_ERR_INVALID_HANDLE for it.
KSIM_API EventSetData(EVENT_HANDLE event, const void *data, size_t size) {
  KSIM_RUN(EventSetData, {
    KSIM_EVENT(event);
    if (ev->ModuleOwned())
      return GC_ERR_ACCESS_DENIED;
    return ev->Push(data, size);
  });
}

KSIM_API EventGetDataStacked(EVENT_HANDLE event, EVENT_DATA_STACKED *entries, size_t *count, uint64_t timeout) {
  KSIM_RUN(EventGetDataStacked, {
    KSIM_EVENT(event);
    return ev->GetDataStacked(entries, count, timeout);
  });
}

KSIM_API EventWait(EVENT_HANDLE event, uint64_t timeout) {
  KSIM_RUN(EventWait, {
    KSIM_EVENT(event);
    return ev->Wait(timeout);
  });
}

#ifndef KSIM_NO_UNION

// Uses the name `un` so that a body can combine it with KSIM_EVENT, which declares `ev`, as
// UnionLinkup does.
#define KSIM_UNION(handle)                                                                                             \
  auto un = Get<cSimUnion>(handle, eSimKind::Union);                                                                   \
  if (!un)                                                                                                             \
    return GC_ERR_INVALID_HANDLE;

KSIM_API UnionCreate(UNION_HANDLE *handle) {
  KSIM_RUN(UnionCreate, {
    if (!handle)
      return GC_ERR_INVALID_PARAMETER;
    auto created = std::make_shared<cSimUnion>();
    cSimHandles::Instance().Add(created);
    *handle = created.get();
    return GC_ERR_SUCCESS;
  });
}

// Removes the union's own handle; the handles of events linked to it are not removed by this
// function.
KSIM_API UnionDelete(UNION_HANDLE handle) {
  KSIM_RUN(UnionDelete, {
    KSIM_UNION(handle);
    un->Close();
    cSimHandles::Instance().Remove(handle);
    return GC_ERR_SUCCESS;
  });
}

// Both handles must be live. The union receives a raw pointer, and `ev` guarantees the event's
// lifetime just for the duration of this call.
KSIM_API UnionLinkup(UNION_HANDLE handle, EVENT_HANDLE event) {
  KSIM_RUN(UnionLinkup, {
    KSIM_UNION(handle);
    KSIM_EVENT(event);
    return un->Linkup(ev.get());
  });
}

KSIM_API UnionUnlink(UNION_HANDLE handle, EVENT_HANDLE event) {
  KSIM_RUN(UnionUnlink, {
    KSIM_UNION(handle);
    KSIM_EVENT(event);
    return un->Unlink(ev.get());
  });
}

KSIM_API UnionWait(UNION_HANDLE handle, EVENT_HANDLE *signalled, uint64_t timeout) {
  KSIM_RUN(UnionWait, {
    KSIM_UNION(handle);
    return un->Wait(signalled, timeout);
  });
}

KSIM_API UnionKill(UNION_HANDLE handle) {
  KSIM_RUN(UnionKill, {
    KSIM_UNION(handle);
    return un->Kill();
  });
}

KSIM_API UnionGetData(UNION_HANDLE handle, EVENT_HANDLE *from, void *buffer, size_t *size, uint64_t timeout) {
  KSIM_RUN(UnionGetData, {
    KSIM_UNION(handle);
    return un->GetData(from, buffer, size, timeout);
  });
}

KSIM_API UnionGetDataStacked(UNION_HANDLE handle, EVENT_DATA_STACKED *entries, size_t *count, uint64_t timeout) {
  KSIM_RUN(UnionGetDataStacked, {
    KSIM_UNION(handle);
    return un->GetDataStacked(entries, count, timeout);
  });
}

// The event that delivered the data interprets it, not the union. A valid event that is not linked
// to this union is still refused as an invalid handle.
KSIM_API UnionGetDataInfo(UNION_HANDLE handle, EVENT_HANDLE from, const void *data, size_t dataSize,
                          EVENT_DATA_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *outSize) {
  KSIM_RUN(UnionGetDataInfo, {
    KSIM_UNION(handle);
    KSIM_EVENT(from);
    if (!un->IsLinked(ev.get()))
      return GC_ERR_INVALID_HANDLE;
    return ev->GetDataInfo(data, dataSize, cmd, type, out, outSize);
  });
}

KSIM_API UnionFlush(UNION_HANDLE handle) {
  KSIM_RUN(UnionFlush, {
    KSIM_UNION(handle);
    return un->Flush();
  });
}

#endif

// ---- system module ----

#define KSIM_SYSTEM(handle)                                                                                            \
  auto tl = Get<cSimSystem>(handle, eSimKind::System);                                                                 \
  if (!tl)                                                                                                             \
    return GC_ERR_INVALID_HANDLE;

// At most one system is open at a time; a second TLOpen returns GC_ERR_RESOURCE_IN_USE. The lock
// covers both the check and the store, so two threads cannot each create one. Code run inside must
// not take World().Lock() again, because std::mutex is not recursive.
KSIM_API TLOpen(TL_HANDLE *handle) {
  KSIM_RUN(TLOpen, {
    if (!handle)
      return GC_ERR_INVALID_PARAMETER;
    cSimWorld &world = World();
    std::lock_guard<std::mutex> lock(world.Lock());
    if (world.system)
      return GC_ERR_RESOURCE_IN_USE;
    world.system = std::make_shared<cSimSystem>();
    cSimHandles::Instance().Add(world.system);
    *handle = world.system.get();
    return GC_ERR_SUCCESS;
  });
}

// CloseAll runs before the lock is taken. The comparison with `tl` avoids dropping a different
// system that another thread may have opened in between. `tl` is declared before the lock, so if
// it is the last reference the system is destroyed after the mutex is released.
KSIM_API TLClose(TL_HANDLE handle) {
  KSIM_RUN(TLClose, {
    KSIM_SYSTEM(handle);
    tl->CloseAll();
    std::lock_guard<std::mutex> lock(World().Lock());
    if (World().system == tl)
      World().system.reset();
    return GC_ERR_SUCCESS;
  });
}

// The handle is only validated; the answer does not depend on the system object.
KSIM_API TLGetInfo(TL_HANDLE handle, TL_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  KSIM_RUN(TLGetInfo, {
    KSIM_SYSTEM(handle);
    return ProducerInfo(cmd, type, buffer, size);
  });
}

// After a successful query the world is handed the count and can change it, so the number the
// caller sees may differ from the system's own. On failure it is left alone.
KSIM_API TLGetNumInterfaces(TL_HANDLE handle, uint32_t *count) {
  KSIM_RUN(TLGetNumInterfaces, {
    KSIM_SYSTEM(handle);
    const GC_ERROR status = tl->GetNumInterfaces(count);
    if (status == GC_ERR_SUCCESS)
      World().ApplyReportedCount(kFn_TLGetNumInterfaces, count);
    return status;
  });
}

KSIM_API TLGetInterfaceID(TL_HANDLE handle, uint32_t index, char *id, size_t *size) {
  KSIM_RUN(TLGetInterfaceID, {
    KSIM_SYSTEM(handle);
    return tl->GetInterfaceID(index, id, size);
  });
}

KSIM_API TLGetInterfaceInfo(TL_HANDLE handle, const char *id, INTERFACE_INFO_CMD cmd, INFO_DATATYPE *type,
                            void *buffer, size_t *size) {
  KSIM_RUN(TLGetInterfaceInfo, {
    KSIM_SYSTEM(handle);
    return tl->GetInterfaceInfo(id, cmd, type, buffer, size);
  });
}

KSIM_API TLOpenInterface(TL_HANDLE handle, const char *id, IF_HANDLE *iface) {
  KSIM_RUN(TLOpenInterface, {
    KSIM_SYSTEM(handle);
    return tl->OpenInterface(id, iface);
  });
}

// The timeout is ignored, so the caller's limit has no effect on how long the update takes.
KSIM_API TLUpdateInterfaceList(TL_HANDLE handle, bool8_t *changed, uint64_t /*timeout*/) {
  KSIM_RUN(TLUpdateInterfaceList, {
    KSIM_SYSTEM(handle);
    return tl->UpdateInterfaceList(changed);
  });
}

// ---- interface module ----

#define KSIM_INTERFACE(handle)                                                                                         \
  auto in = Get<cSimInterface>(handle, eSimKind::Interface);                                                           \
  if (!in)                                                                                                             \
    return GC_ERR_INVALID_HANDLE;

// Children are closed first, then the handle is removed, and last the system is told. `in` keeps
// the interface alive after removal, so its id can still be read. If the system is already gone,
// the notification is skipped and closing still succeeds.
KSIM_API IFClose(IF_HANDLE handle) {
  KSIM_RUN(IFClose, {
    KSIM_INTERFACE(handle);
    in->CloseAll();
    cSimHandles::Instance().Remove(handle);
    if (auto system = in->System())
      system->InterfaceClosed(in->Id());
    return GC_ERR_SUCCESS;
  });
}

KSIM_API IFGetInfo(IF_HANDLE handle, INTERFACE_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  KSIM_RUN(IFGetInfo, {
    KSIM_INTERFACE(handle);
    if (!size)
      return GC_ERR_INVALID_PARAMETER;
    return in->GetInfo(cmd, type, buffer, size);
  });
}

// Works like TLGetNumInterfaces: the reported count can be altered under this function's own
// number once the real query has succeeded.
KSIM_API IFGetNumDevices(IF_HANDLE handle, uint32_t *count) {
  KSIM_RUN(IFGetNumDevices, {
    KSIM_INTERFACE(handle);
    const GC_ERROR status = in->GetNumDevices(count);
    if (status == GC_ERR_SUCCESS)
      World().ApplyReportedCount(kFn_IFGetNumDevices, count);
    return status;
  });
}

KSIM_API IFGetDeviceID(IF_HANDLE handle, uint32_t index, char *id, size_t *size) {
  KSIM_RUN(IFGetDeviceID, {
    KSIM_INTERFACE(handle);
    return in->GetDeviceID(index, id, size);
  });
}

KSIM_API IFUpdateDeviceList(IF_HANDLE handle, bool8_t *changed, uint64_t /*timeout*/) {
  KSIM_RUN(IFUpdateDeviceList, {
    KSIM_INTERFACE(handle);
    return in->UpdateDeviceList(changed);
  });
}

KSIM_API IFGetDeviceInfo(IF_HANDLE handle, const char *id, DEVICE_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer,
                         size_t *size) {
  KSIM_RUN(IFGetDeviceInfo, {
    KSIM_INTERFACE(handle);
    return in->GetDeviceInfo(id, cmd, type, buffer, size);
  });
}

KSIM_API IFOpenDevice(IF_HANDLE handle, const char *id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE *device) {
  KSIM_RUN(IFOpenDevice, {
    KSIM_INTERFACE(handle);
    return in->OpenDevice(id, flags, device);
  });
}

#if !defined(KSIM_NO_PARENTS) && (!defined(KSIM_GENTL_MINOR) || KSIM_GENTL_MINOR >= 4)
// With KSIM_GENTL_MINOR undefined, both this group and the buffer part functions are exported. A
// minor version of 3 exports neither, 4 exports the parent functions alone, and 5 exports both.
// KSIM_NO_PARENTS drops the parent functions at any version.
#define KSIM_HAS_PARENTS 1
#endif
#if !defined(KSIM_GENTL_MINOR) || KSIM_GENTL_MINOR >= 5
#define KSIM_HAS_PARTS 1
#endif

#ifdef KSIM_HAS_PARENTS
// Hands out the raw address of the parent without giving the caller ownership, so the handle stays
// usable only while the system is open. A parent that no longer exists gives
// GC_ERR_INVALID_HANDLE.
KSIM_API IFGetParentTL(IF_HANDLE handle, TL_HANDLE *system) {
  KSIM_RUN(IFGetParentTL, {
    KSIM_INTERFACE(handle);
    if (!system)
      return GC_ERR_INVALID_PARAMETER;
    auto parent = in->System();
    if (!parent)
      return GC_ERR_INVALID_HANDLE;
    *system = parent.get();
    return GC_ERR_SUCCESS;
  });
}
#endif

// ---- device module ----

#define KSIM_DEVICE(handle)                                                                                            \
  auto dev = Get<cSimDevice>(handle, eSimKind::Device);                                                                \
  if (!dev)                                                                                                            \
    return GC_ERR_INVALID_HANDLE;

// The result names the remote port, which GetModule accepts for register access but not for event
// registration. It differs from the device handle, which names the local device module.
KSIM_API DevGetPort(DEV_HANDLE handle, PORT_HANDLE *port) {
  KSIM_RUN(DevGetPort, {
    KSIM_DEVICE(handle);
    if (!port)
      return GC_ERR_INVALID_PARAMETER;
    *port = dev->RemotePort();
    return GC_ERR_SUCCESS;
  });
}

KSIM_API DevGetNumDataStreams(DEV_HANDLE handle, uint32_t *count) {
  KSIM_RUN(DevGetNumDataStreams, {
    KSIM_DEVICE(handle);
    return dev->GetNumDataStreams(count);
  });
}

KSIM_API DevGetDataStreamID(DEV_HANDLE handle, uint32_t index, char *id, size_t *size) {
  KSIM_RUN(DevGetDataStreamID, {
    KSIM_DEVICE(handle);
    return dev->GetDataStreamID(index, id, size);
  });
}

KSIM_API DevOpenDataStream(DEV_HANDLE handle, const char *id, DS_HANDLE *stream) {
  KSIM_RUN(DevOpenDataStream, {
    KSIM_DEVICE(handle);
    return dev->OpenDataStream(id, stream);
  });
}

KSIM_API DevGetInfo(DEV_HANDLE handle, DEVICE_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  KSIM_RUN(DevGetInfo, {
    KSIM_DEVICE(handle);
    if (!size)
      return GC_ERR_INVALID_PARAMETER;
    return dev->GetInfo(cmd, type, buffer, size);
  });
}

// The interface is told which device closed by the camera's configured id. That id is read after
// CloseAll, so CloseAll must leave the camera object in place.
KSIM_API DevClose(DEV_HANDLE handle) {
  KSIM_RUN(DevClose, {
    KSIM_DEVICE(handle);
    dev->CloseAll();
    cSimHandles::Instance().Remove(handle);
    if (auto parent = dev->Parent())
      parent->DeviceClosed(dev->Camera()->Config().id);
    return GC_ERR_SUCCESS;
  });
}

#ifdef KSIM_HAS_PARENTS
KSIM_API DevGetParentIF(DEV_HANDLE handle, IF_HANDLE *iface) {
  KSIM_RUN(DevGetParentIF, {
    KSIM_DEVICE(handle);
    if (!iface)
      return GC_ERR_INVALID_PARAMETER;
    auto parent = dev->Parent();
    if (!parent)
      return GC_ERR_INVALID_HANDLE;
    *iface = parent.get();
    return GC_ERR_SUCCESS;
  });
}
#endif

// ---- data stream ----

#define KSIM_STREAM(handle)                                                                                            \
  auto ds = Get<cSimStream>(handle, eSimKind::Stream);                                                                 \
  if (!ds)                                                                                                             \
    return GC_ERR_INVALID_HANDLE;

// The memory comes from the caller here, while DSAllocAndAnnounceBuffer takes just a size. In
// both, the stream fills in the buffer handle used by the later queue, info and revoke calls.
KSIM_API DSAnnounceBuffer(DS_HANDLE handle, void *memory, size_t size, void *user, BUFFER_HANDLE *buffer) {
  KSIM_RUN(DSAnnounceBuffer, {
    KSIM_STREAM(handle);
    return ds->AnnounceBuffer(memory, size, user, buffer);
  });
}

KSIM_API DSAllocAndAnnounceBuffer(DS_HANDLE handle, size_t size, void *user, BUFFER_HANDLE *buffer) {
  KSIM_RUN(DSAllocAndAnnounceBuffer, {
    KSIM_STREAM(handle);
    return ds->AllocAndAnnounceBuffer(size, user, buffer);
  });
}

KSIM_API DSAnnounceAndQueueBuffer(DS_HANDLE handle, void *memory, size_t size, void *user, BUFFER_HANDLE *buffer) {
  KSIM_RUN(DSAnnounceAndQueueBuffer, {
    KSIM_STREAM(handle);
    return ds->AnnounceAndQueueBuffer(memory, size, user, buffer);
  });
}

KSIM_API DSFlushQueue(DS_HANDLE handle, ACQ_QUEUE_TYPE operation) {
  KSIM_RUN(DSFlushQueue, {
    KSIM_STREAM(handle);
    return ds->FlushQueue(operation);
  });
}

KSIM_API DSStartAcquisition(DS_HANDLE handle, ACQ_START_FLAGS flags, uint64_t count) {
  KSIM_RUN(DSStartAcquisition, {
    KSIM_STREAM(handle);
    return ds->Start(flags, count);
  });
}

KSIM_API DSStopAcquisition(DS_HANDLE handle, ACQ_STOP_FLAGS flags) {
  KSIM_RUN(DSStopAcquisition, {
    KSIM_STREAM(handle);
    return ds->Stop(flags);
  });
}

#ifndef KSIM_NO_DSGETINFO
KSIM_API DSGetInfo(DS_HANDLE handle, STREAM_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  KSIM_RUN(DSGetInfo, {
    KSIM_STREAM(handle);
    if (!size)
      return GC_ERR_INVALID_PARAMETER;
    return ds->GetInfo(cmd, type, buffer, size);
  });
}
#endif

KSIM_API DSGetBufferID(DS_HANDLE handle, uint32_t index, BUFFER_HANDLE *buffer) {
  KSIM_RUN(DSGetBufferID, {
    KSIM_STREAM(handle);
    return ds->GetBufferID(index, buffer);
  });
}

// The stream is shut down and its handle removed before the device is told. The stream refers to
// its device weakly, so lock() yields null if the device has gone, and the close then succeeds
// without a notification.
KSIM_API DSClose(DS_HANDLE handle) {
  KSIM_RUN(DSClose, {
    KSIM_STREAM(handle);
    ds->CloseStream();
    cSimHandles::Instance().Remove(handle);
    if (auto device = ds->Device().lock())
      device->StreamClosed();
    return GC_ERR_SUCCESS;
  });
}

KSIM_API DSRevokeBuffer(DS_HANDLE handle, BUFFER_HANDLE buffer, void **memory, void **user) {
  KSIM_RUN(DSRevokeBuffer, {
    KSIM_STREAM(handle);
    return ds->RevokeBuffer(buffer, memory, user);
  });
}

KSIM_API DSQueueBuffer(DS_HANDLE handle, BUFFER_HANDLE buffer) {
  KSIM_RUN(DSQueueBuffer, {
    KSIM_STREAM(handle);
    return ds->QueueBuffer(buffer);
  });
}

// In builds with KSIM_NO_INFO_RECORD the two custom commands are refused before the stream sees
// them, so the producer behaves like one without these extensions. The null size check comes first
// and wins over that refusal.
KSIM_API DSGetBufferInfo(DS_HANDLE handle, BUFFER_HANDLE buffer, BUFFER_INFO_CMD cmd, INFO_DATATYPE *type, void *out,
                         size_t *size) {
  KSIM_RUN(DSGetBufferInfo, {
    KSIM_STREAM(handle);
    if (!size)
      return GC_ERR_INVALID_PARAMETER;
#ifdef KSIM_NO_INFO_RECORD
    if (cmd == KELTRA_BUFFER_INFO_RECORD || cmd == KELTRA_BUFFER_INFO_IMAGE_SIZE)
      return GC_ERR_NOT_IMPLEMENTED;
#endif
    return ds->GetBufferInfo(buffer, cmd, type, out, size);
  });
}

#if !defined(KSIM_NO_INFO_AND_REVOKE) && !defined(KSIM_NO_INFO_RECORD)
// Exported only if neither switch is defined. Turning off the info record also removes this call,
// since it returns its data through such a record.
KSIM_API DSGetBufferInfoAndRevoke(DS_HANDLE handle, BUFFER_HANDLE buffer, void *record) {
  KSIM_RUN(DSGetBufferInfoAndRevoke, {
    KSIM_STREAM(handle);
    return ds->GetBufferInfoAndRevoke(buffer, record);
  });
}
#endif

#ifndef KSIM_NO_CHUNKDATA
KSIM_API DSGetBufferChunkData(DS_HANDLE handle, BUFFER_HANDLE buffer, SINGLE_CHUNK_DATA *chunks, size_t *count) {
  KSIM_RUN(DSGetBufferChunkData, {
    KSIM_STREAM(handle);
    return ds->GetChunkData(buffer, chunks, count);
  });
}
#endif

#ifdef KSIM_HAS_PARENTS
// The weak reference has to be locked before use; a device that no longer exists is reported as
// GC_ERR_INVALID_HANDLE instead of a dangling address.
KSIM_API DSGetParentDev(DS_HANDLE handle, DEV_HANDLE *device) {
  KSIM_RUN(DSGetParentDev, {
    KSIM_STREAM(handle);
    if (!device)
      return GC_ERR_INVALID_PARAMETER;
    auto parent = ds->Device().lock();
    if (!parent)
      return GC_ERR_INVALID_HANDLE;
    *device = parent.get();
    return GC_ERR_SUCCESS;
  });
}
#endif

#ifdef KSIM_HAS_PARTS
KSIM_API DSGetNumBufferParts(DS_HANDLE handle, BUFFER_HANDLE buffer, uint32_t *count) {
  KSIM_RUN(DSGetNumBufferParts, {
    KSIM_STREAM(handle);
    return ds->GetNumParts(buffer, count);
  });
}

// The size pointer is checked here, but the buffer handle and the part index are passed to the
// stream as given.
KSIM_API DSGetBufferPartInfo(DS_HANDLE handle, BUFFER_HANDLE buffer, uint32_t part, BUFFER_PART_INFO_CMD cmd,
                             INFO_DATATYPE *type, void *out, size_t *size) {
  KSIM_RUN(DSGetBufferPartInfo, {
    KSIM_STREAM(handle);
    if (!size)
      return GC_ERR_INVALID_PARAMETER;
    return ds->GetPartInfo(buffer, part, cmd, type, out, size);
  });
}
#endif
