// The interface exports: list the interfaces the producers report, open one
// (load its features) and close it. Interface modules exist from the moment
// their producer reports them; opening only hands out the handle they have.
#include "CallFrame.h"
#include "CallLog.h"
#include "KeltraC.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/ModuleRequests.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/devices/cInterfaceProxy.h"
#include "llk/containers/cObjectList.h"

namespace ktr {
namespace {

// Producers without an interface-list event are asked again at each listing.
void RefreshInterfaceLists(cGlobal* global) {
  // If the list can't be created or collected, the refresh is skipped without an error, and
  // KtrInterfacesList goes on with the modules already known.
  llk::Ref<llk::cObjectList> systems = llk::cObjectList::Create(4, true);
  if (!systems || global->CollectByKind(pProxy::kSystemKind, systems) != llk::kOk) return;
  for (uint32_t i = 0; i < systems->Count(); ++i) {
    // The request's result is dropped, so one producer's failure doesn't keep the remaining ones
    // from being asked.
    static_cast<pProxy*>(systems->ObjectAt(i))
        ->Request(kSystemRefreshInterfaces, 0, nullptr, kCallerPriority);
  }
}

}  // namespace
}  // namespace ktr

using namespace ktr;

// Each call refreshes and collects anew, so a count taken with a null array can differ from what a
// later filling call finds.
KTR_API KtrStatus KTR_CALL KtrInterfacesList(KtrInterfaceInfo* pInterfaceInfo,
                                             uint32_t listLength, uint32_t* pNumFound,
                                             uint32_t sizeofInterfaceInfo) try {
  cCallLogLines log("KtrInterfacesList");
  LogInputs(log, {{"pInterfaceInfo", LogValue::Pointer(pInterfaceInfo)},
                  {"listLength", LogValue::UInt32(listLength)},
                  {"pNumFound", LogValue::Pointer(pNumFound)},
                  {"sizeofInterfaceInfo", LogValue::UInt32(sizeofInterfaceInfo)}});
  const auto outputs = {cLogParameter{"pNumFound", LogValue::UInt32Ptr(pNumFound)}};
  if (!pNumFound) return Done(log, KtrStatusNullPointer, {});
  if (pInterfaceInfo && sizeofInterfaceInfo != sizeof(KtrInterfaceInfo)) {
    return Done(log, KtrStatusSizeMismatch, {});
  }
  cApiCall call;
  // A refused call returns Refusal() and never reaches Finish; only an entered call is finished.
  // The other exports here keep the same pairing.
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  cGlobal* global = cGlobal::Instance();
  RefreshInterfaceLists(global);
  llk::Ref<llk::cObjectList> modules = llk::cObjectList::Create(8, true);
  if (!modules || global->CollectByKind(pProxy::kInterfaceKind, modules) != llk::kOk) {
    return Done(log, call.Finish(llk::kNoMemory), {});
  }
  const uint32_t count = modules->Count();
  if (!pInterfaceInfo) {
    *pNumFound = count;
    // The module references are dropped before Finish, while the call still counts as running.
    modules.Reset();
    return Done(log, call.Finish(llk::kOk), outputs);
  }
  uint32_t written = 0;
  // Source index and output slot advance separately, so a failed module leaves no gap: with three
  // modules and the second failing, the first and third land in slots 0 and 1 and written is 2.
  for (uint32_t i = 0; i < count && written < listLength; ++i) {
    auto* module = static_cast<cInterfaceProxy*>(modules->ObjectAt(i));
    if (module->GetInterfaceInfo(&pInterfaceInfo[written]) == llk::kOk) ++written;
  }
  *pNumFound = written;
  modules.Reset();
  // Truncation is judged by the modules collected, not the records written: 5 modules with
  // listLength 3 give 3 records and KtrStatusTruncated.
  const llk::Status status = count > listLength ? FromSigned(KtrStatusTruncated) : llk::kOk;
  return Done(log, call.Finish(status), outputs);
} catch (...) {
  // The function-level try has already destroyed log and call when this handler runs, so neither
  // can be used here.
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrInterfaceOpen(const char* idString, KtrHandle* pInterfaceHandle) try {
  cCallLogLines log("KtrInterfaceOpen");
  LogInputs(log, {{"idString", LogValue::String(idString)},
                  {"pInterfaceHandle", LogValue::Pointer(pInterfaceHandle)}});
  if (!idString || !pInterfaceHandle) return Done(log, KtrStatusNullPointer, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  // This answer stands unless the lookup below finds a module.
  llk::Status status = FromSigned(KtrStatusUnknownId);
  {
    uint64_t handle = 0;
    // The inner block releases the module reference before Finish. The lookup is limited to
    // kInterfaceKind, which is what makes the downcast below valid.
    llk::Ref<pProxy> module =
        cGlobal::Instance()->FindModuleById(pProxy::kInterfaceKind, idString, &handle);
    if (module) {
      status = static_cast<cInterfaceProxy*>(module.get())->OpenInterface();
      if (status == llk::kOk) {
        *pInterfaceHandle = reinterpret_cast<KtrHandle>(static_cast<uintptr_t>(handle));
      }
    }
  }
  // The output is passed to the log on failure too, when *pInterfaceHandle still holds the
  // caller's own value.
  return Done(log, call.Finish(status),
              {{"pInterfaceHandle", LogValue::HandlePtr(pInterfaceHandle)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrInterfaceClose(KtrHandle interfaceHandle) try {
  cCallLogLines log("KtrInterfaceClose");
  LogInputs(log, {{"interfaceHandle", LogValue::Handle(interfaceHandle)}});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  llk::Status status = FromSigned(KtrStatusInvalidHandle);
  {
    // Filtering by kind means a camera or system handle finds nothing here and keeps
    // KtrStatusInvalidHandle.
    llk::Ref<pProxy> module = FindModule(pProxy::kInterfaceKind, interfaceHandle);
    if (module) status = static_cast<cInterfaceProxy*>(module.get())->CloseInterface();
  }
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}
