// The ancillary-data exports: the chunk data of a delivered frame opened as a
// module of its own, whose features the feature getters read, and closed
// again. Everything runs on the caller's thread.
#include <cstdint>

#include "CallFrame.h"
#include "CallLog.h"
#include "KeltraC.h"
#include "ktr/ProductStatus.h"
#include "ktr/acquisition/cAncillaryData.h"
#include "ktr/actors/cGlobal.h"
#include "llk/text/cString.h"

namespace ktr {
namespace {

const llk::Status kKeyTaken = FromSigned(KtrStatusCallNotAllowed);

llk::Status Open(const KtrFrame& frame, KtrHandle* pHandle) {
  cGlobal* global = cGlobal::Instance();
  char key[cAncillaryData::kKeySize];
  cAncillaryData::FrameKey(frame, key);
  // Refused before the copy is taken; the registration checks again.
  if (global->FindModuleById(pProxy::kAncillaryKind, key, nullptr)) return kKeyTaken;
  // A string of its own: keys come and go with the caller's buffers.
  llk::cString* id = llk::cString::WithText(key, false);
  llk::Ref<cAncillaryData> data = id ? cAncillaryData::Create(frame, id) : nullptr;
  if (!data) return FromSigned(KtrStatusInvalidHandle);
  uint64_t handle = 0;
  const llk::Status status = global->RegisterUnique(data, &handle);
  if (status == llk::kKeyPresent) return kKeyTaken;
  if (status != llk::kOk) return FromSigned(KtrStatusFault);
  *pHandle = reinterpret_cast<KtrHandle>(static_cast<uintptr_t>(handle));
  return llk::kOk;
}

}  // namespace
}  // namespace ktr

using namespace ktr;

KTR_API KtrStatus KTR_CALL KtrAncillaryDataOpen(const KtrFrame* pFrame, KtrHandle* pHandle) try {
  cCallLogLines log("KtrAncillaryDataOpen");
  LogInputs(log, {{"pFrame", LogValue::Pointer(pFrame)}, {"pHandle", LogValue::Pointer(pHandle)}});
  if (!pFrame || !pHandle) return Done(log, KtrStatusNullPointer, {});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  const llk::Status status = Open(*pFrame, pHandle);
  return Done(log, call.Finish(status), {{"pHandle", LogValue::HandlePtr(pHandle)}});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrAncillaryDataClose(KtrHandle handle) try {
  cCallLogLines log("KtrAncillaryDataClose");
  LogInputs(log, {{"handle", LogValue::Handle(handle)}});
  cApiCall call;
  if (!call.Entered()) return Done(log, call.Refusal(), {});
  llk::Status status = FromSigned(KtrStatusInvalidHandle);
  {
    // Only ancillary data: any other module keeps its handle and its state.
    llk::Ref<pProxy> data = FindModule(pProxy::kAncillaryKind, handle);
    // The copy and the features go with the last reference, so a reader
    // that resolved the handle before keeps what it reads.
    if (data && cGlobal::Instance()->Unregister(data) == llk::kOk) status = llk::kOk;
  }
  return Done(log, call.Finish(status), {});
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}
