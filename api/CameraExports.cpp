// The camera exports: list the cameras of every interface, describe one,
// open and close one. The camera list (camera id -> last record) is rebuilt
// by each call that needs it: every interface is asked for its devices, a
// camera seen on several interfaces is listed once, preferably with a record
// that allows control or read access.
#include <cstring>

#include "CallFrame.h"
#include "CallLog.h"
#include "KeltraC.h"
#include "LibraryState.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/devices/cAggregate.h"
#include "ktr/devices/cCameraProxy.h"
#include "ktr/devices/cInterfaceProxy.h"
#include "llk/containers/cData.h"
#include "llk/containers/cObjectList.h"
#include "llk/containers/cObjectMap.h"
#include "llk/system/cMutex.h"
#include "llk/text/cString.h"

namespace ktr {
namespace {

constexpr uint32_t kOpenableModes = KtrAccessControl | KtrAccessReadOnly;

const KtrCameraInfo& RecordOf(llk::pObject* object) {
  return *reinterpret_cast<const KtrCameraInfo*>(static_cast<llk::cData*>(object)->Bytes());
}

// Rebuilds the camera list. The list is built aside and put in place under
// the camera-list lock, so that a concurrent call sees either list whole.
// `interfaces` receives the interfaces whose device list could be updated,
// in handle-table order. 2 when a record cannot be stored.
llk::Status RefreshCameraList(cGlobal* global, llk::cObjectList* interfaces) {
  llk::Ref<llk::cObjectList> all = llk::cObjectList::Create(8, true);
  llk::Ref<llk::cObjectMap> cameras = llk::cObjectMap::Create(16, 0, true);
  if (!all || !cameras) return llk::kNoMemory;
  llk::Status status = global->CollectByKind(pProxy::kInterfaceKind, all);
  if (status != llk::kOk) return status;
  for (uint32_t i = 0; i < all->Count() && status == llk::kOk; ++i) {
    auto* module = static_cast<cInterfaceProxy*>(all->ObjectAt(i));
    if (module->UpdateDeviceList() != llk::kOk) continue;
    if (interfaces->Add(module, true) != llk::kOk) return llk::kNoMemory;
    uint32_t count = 0;
    if (module->GetDeviceCount(&count) != llk::kOk) continue;
    for (uint32_t index = 0; index < count; ++index) {
      KtrCameraInfo record{};
      uint32_t filled = 1;
      // The list ends at the first device the producer cannot describe: a
      // count beyond its devices would cost one request per index.
      if (module->ListDevices(&record, index, &filled) != llk::kOk || filled != 1) break;
      llk::pObject* stored = cameras->ObjectForName(record.id);
      if (!stored) {
        llk::cData* data = llk::cData::WithBytes(&record, sizeof(record));
        if (!data || cameras->SetObjectForName(record.id, data) != llk::kOk) {
          status = llk::kNoMemory;
          break;
        }
      } else if ((RecordOf(stored).accessModes & kOpenableModes) == 0 &&
                 (record.accessModes & kOpenableModes) != 0) {
        std::memcpy(static_cast<llk::cData*>(stored)->Bytes(), &record, sizeof(record));
      }
    }
  }
  llk::cMutexHold hold(CameraListLock());
  llk::cObjectMap* list = CameraList();
  list->RemoveAll();
  for (uint32_t i = 0; i < cameras->Count(); ++i) {
    if (list->SetObjectForName(cameras->NameAt(i), cameras->ObjectAt(i, nullptr)) != llk::kOk) {
      status = llk::kNoMemory;
    }
  }
  return status;
}

// The listed record of the id, when there is one.
bool ListedRecord(const char* id, KtrCameraInfo* record) {
  llk::cMutexHold hold(CameraListLock());
  llk::pObject* stored = CameraList()->ObjectForName(id);
  if (stored && record) *record = RecordOf(stored);
  return stored != nullptr;
}

// Asks each interface for the id. A later answer replaces an earlier one;
// the search stops at one that allows control or read access. The
// interface that gave the record, or null.
cInterfaceProxy* AskInterfaces(llk::cObjectList* interfaces, const char* id,
                               KtrCameraInfo* record, IF_HANDLE* interfaceHandle) {
  cInterfaceProxy* found = nullptr;
  for (uint32_t i = 0; i < interfaces->Count(); ++i) {
    auto* module = static_cast<cInterfaceProxy*>(interfaces->ObjectAt(i));
    KtrCameraInfo answer{};
    IF_HANDLE handle = nullptr;
    if (module->GetDeviceInfo(id, &answer, &handle) != llk::kOk) continue;
    *record = answer;
    if (interfaceHandle) *interfaceHandle = handle;
    found = module;
    if (answer.accessModes & kOpenableModes) break;
  }
  return found;
}

// Opens the camera module; null with *status when it cannot be had.
llk::Ref<cCameraProxy> OpenCamera(cGlobal* global, llk::cObjectList* interfaces, const char* id,
                                  uint32_t accessMode, llk::Status* status) {
  KtrCameraInfo record{};
  IF_HANDLE interfaceHandle = nullptr;
  llk::Ref<pProxy> module;
  if (ListedRecord(id, &record)) {
    uint64_t handle = 0;
    module = global->FindModuleById(pProxy::kInterfaceKind, record.interfaceId, &handle);
    if (module &&
        static_cast<cInterfaceProxy*>(module.get())->GetDeviceInfo(id, &record, &interfaceHandle) !=
            llk::kOk) {
      module.Reset();
    }
  } else {
    module = AskInterfaces(interfaces, id, &record, &interfaceHandle);
  }
  if (module) {
    llk::cString* canonical = global->Intern(record.id);
    if (!canonical) {
      *status = llk::kNoMemory;
      return nullptr;
    }
    return cCameraProxy::Create(module, canonical, module->Environment(), interfaceHandle,
                                accessMode, status);
  }
  // A GigE Vision producer opens cameras it does not list (by address, for
  // one): the first of its interfaces that opens the id wins.
  llk::cString* given = global->Intern(id);
  for (uint32_t i = 0; given && i < interfaces->Count(); ++i) {
    auto* candidate = static_cast<cInterfaceProxy*>(interfaces->ObjectAt(i));
    if (candidate->TransportKind() != kTransportGigEVision) continue;
    if (candidate->GetTransportHandle(&interfaceHandle) != llk::kOk || !interfaceHandle) continue;
    llk::Ref<cCameraProxy> camera = cCameraProxy::Create(
        candidate, given, candidate->Environment(), interfaceHandle, accessMode, nullptr);
    if (camera) return camera;
  }
  *status = given ? FromSigned(KtrStatusUnknownId) : llk::kNoMemory;
  return nullptr;
}

}  // namespace
}  // namespace ktr

using namespace ktr;

KTR_API KtrStatus KTR_CALL KtrCamerasList(KtrCameraInfo* pCameraInfo, uint32_t listLength,
                                          uint32_t* pNumFound, uint32_t sizeofCameraInfo) try {
  cCallLogLines log("KtrCamerasList");
  LogInputs(log, {{"pCameraInfo", LogValue::Pointer(pCameraInfo)},
                  {"listLength", LogValue::UInt32(listLength)},
                  {"pNumFound", LogValue::Pointer(pNumFound)},
                  {"sizeofCameraInfo", LogValue::UInt32(sizeofCameraInfo)}});
  if (!pNumFound) return Done(log, KtrStatusNullPointer, {});
  if (pCameraInfo && sizeofCameraInfo != sizeof(KtrCameraInfo)) {
    return Done(log, KtrStatusSizeMismatch, {});
  }
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  llk::Status status = llk::kNoMemory;
  {
    llk::Ref<llk::cObjectList> interfaces = llk::cObjectList::Create(8, true);
    if (interfaces) status = RefreshCameraList(cGlobal::Instance(), interfaces);
  }
  if (status != llk::kOk) return Done(log, call.Finish(status), {});
  uint32_t total = 0;
  {
    llk::cMutexHold hold(CameraListLock());
    llk::cObjectMap* list = CameraList();
    total = list->Count();
    if (pCameraInfo) {
      for (uint32_t i = 0; i < total && i < listLength; ++i) {
        pCameraInfo[i] = RecordOf(list->ObjectAt(i, nullptr));
      }
    }
  }
  *pNumFound = total;
  if (pCameraInfo && total > listLength) status = FromSigned(KtrStatusTruncated);
  return Done(log, call.Finish(status), {{"pNumFound", LogValue::UInt32Ptr(pNumFound)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrCameraInfoQuery(const char* idString, KtrCameraInfo* pInfo,
                                              uint32_t sizeofCameraInfo) try {
  cCallLogLines log("KtrCameraInfoQuery");
  LogInputs(log, {{"idString", LogValue::String(idString)},
                  {"pInfo", LogValue::Pointer(pInfo)},
                  {"sizeofCameraInfo", LogValue::UInt32(sizeofCameraInfo)}});
  if (!idString) return Done(log, KtrStatusNullPointer, {});
  if (sizeofCameraInfo != sizeof(KtrCameraInfo)) return Done(log, KtrStatusSizeMismatch, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  llk::Status status = llk::kNoMemory;
  {
    llk::Ref<llk::cObjectList> interfaces = llk::cObjectList::Create(8, true);
    if (interfaces) status = RefreshCameraList(cGlobal::Instance(), interfaces);
    if (status == llk::kOk) {
      KtrCameraInfo record{};
      if (ListedRecord(idString, &record) ||
          AskInterfaces(interfaces, idString, &record, nullptr)) {
        if (pInfo) *pInfo = record;
      } else {
        status = FromSigned(KtrStatusUnknownId);
      }
    }
  }
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrCameraOpen(const char* idString, KtrAccessMode accessMode,
                                         KtrHandle* pCameraHandle) try {
  cCallLogLines log("KtrCameraOpen");
  LogInputs(log, {{"idString", LogValue::String(idString)},
                  {"accessMode", LogValue::UInt32(accessMode)},
                  {"pCameraHandle", LogValue::Pointer(pCameraHandle)}});
  if (InCallback(kFrameCallbackMarker)) return Done(log, KtrStatusCallNotAllowed, {});
  if (!idString || !pCameraHandle) return Done(log, KtrStatusNullPointer, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  cGlobal* global = cGlobal::Instance();
  llk::Status status = llk::kNoMemory;
  {
    llk::Ref<llk::cObjectList> interfaces = llk::cObjectList::Create(8, true);
    if (interfaces) status = RefreshCameraList(global, interfaces);
    *pCameraHandle = nullptr;
    llk::Ref<cCameraProxy> camera;
    if (status == llk::kOk) camera = OpenCamera(global, interfaces, idString, accessMode, &status);
    uint64_t handle = 0;
    if (camera) status = global->Register(camera, &handle);
    if (camera && status == llk::kOk) {
      // A module that cannot be enabled would refuse every call: it is
      // closed again and the open fails.
      status = camera->Enable();
      if (status == llk::kOk) {
        *pCameraHandle = reinterpret_cast<KtrHandle>(static_cast<uintptr_t>(handle));
      } else {
        global->Unregister(camera);
        camera->CloseCamera();
      }
    }
  }
  return Done(log, call.Finish(status), {{"pCameraHandle", LogValue::HandlePtr(pCameraHandle)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrCameraClose(KtrHandle cameraHandle) try {
  cCallLogLines log("KtrCameraClose");
  LogInputs(log, {{"cameraHandle", LogValue::Handle(cameraHandle)}});
  if (InCallback(kFrameCallbackMarker)) return Done(log, KtrStatusCallNotAllowed, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  llk::Status status = FromSigned(KtrStatusNotCamera);
  {
    llk::Ref<pProxy> module = FindModule(pProxy::kCameraKind, cameraHandle);
    if (module) {
      status = cGlobal::Instance()->Unregister(module);
      // The handle is gone from here on, whatever closing answers.
      if (status == llk::kOk) status = static_cast<cCameraProxy*>(module.get())->CloseCamera();
    }
  }
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}
