// The library's extension exports: status texts and the producers the last
// start found. Both answer whether or not the library is started.
#include <string>
#include <vector>

#include "CallFrame.h"
#include "CallLog.h"
#include "KeltraC.h"
#include "LibraryState.h"
#include "PublicStatus.h"
#include "ktr/CaughtStatus.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/ProducerReports.h"
#include "ktr/actors/cGlobal.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/text/cString.h"

using namespace ktr;

KTR_API const char* KTR_CALL KtrStatusText(KtrStatus status) {
  switch (status) {
    case KtrStatusOk: return "KtrStatusOk (0): done";
    case KtrStatusFault: return "KtrStatusFault (-1): internal fault";
    case KtrStatusNotStarted:
      return "KtrStatusNotStarted (-2): KtrStartup has not succeeded, or KtrShutdown ran";
    case KtrStatusUnknownId: return "KtrStatusUnknownId (-3): an id string or a name is not known";
    case KtrStatusInvalidHandle:
      return "KtrStatusInvalidHandle (-4): the handle does not resolve to an open module";
    case KtrStatusNotCamera: return "KtrStatusNotCamera (-5): a camera-only call got another handle";
    case KtrStatusAccessDenied:
      return "KtrStatusAccessDenied (-6): not readable or writable now, locked, in use or "
             "unavailable";
    case KtrStatusNullPointer:
      return "KtrStatusNullPointer (-7): a required pointer argument is null";
    case KtrStatusSizeMismatch:
      return "KtrStatusSizeMismatch (-8): a record-size argument is not the record's size";
    case KtrStatusTruncated:
      return "KtrStatusTruncated (-9): more exists than fits; what fits was written";
    case KtrStatusTypeMismatch:
      return "KtrStatusTypeMismatch (-10): the feature's data type does not fit the call";
    case KtrStatusValueRejected:
      return "KtrStatusValueRejected (-11): a value or index was not accepted";
    case KtrStatusTimedOut: return "KtrStatusTimedOut (-12): a wait expired";
    case KtrStatusFailed: return "KtrStatusFailed (-13): the operation failed";
    case KtrStatusNoResources:
      return "KtrStatusNoResources (-14): memory or system resources exhausted";
    case KtrStatusCallNotAllowed:
      return "KtrStatusCallNotAllowed (-15): not allowed from this callback or during shutdown";
    case KtrStatusNoProducer:
      return "KtrStatusNoProducer (-16): no usable GenTL producer was found";
    case KtrStatusUnimplemented:
      return "KtrStatusUnimplemented (-17): not supported by the feature, mode or producer";
    case KtrStatusIncomplete:
      return "KtrStatusIncomplete (-19): not handled, aborted, or done only in part";
    case KtrStatusIoFailure:
      return "KtrStatusIoFailure (-20): input/output error reported by the producer";
    default: return "unknown status: not a status of this library";
  }
}

KTR_API KtrStatus KTR_CALL KtrProducersList(KtrProducerInfo* pProducerInfo, uint32_t listLength,
                                            uint32_t* pNumFound,
                                            uint32_t sizeofProducerInfo) try {
  cCallLogLines log("KtrProducersList");
  LogInputs(log, {{"pProducerInfo", LogValue::Pointer(pProducerInfo)},
                  {"listLength", LogValue::UInt32(listLength)},
                  {"pNumFound", LogValue::Pointer(pNumFound)},
                  {"sizeofProducerInfo", LogValue::UInt32(sizeofProducerInfo)}});
  const auto outputs = {cLogParameter{"pNumFound", LogValue::UInt32Ptr(pNumFound)}};
  if (!pNumFound) return Done(log, KtrStatusNullPointer, {});
  if (pProducerInfo && sizeofProducerInfo != sizeof(KtrProducerInfo)) {
    return Done(log, KtrStatusSizeMismatch, {});
  }
  if (ConstructionStatus() != llk::kOk) return Done(log, KtrStatusNoResources, {});
  const std::vector<cProducerReport> reports = ProducerReports();
  const auto count = static_cast<uint32_t>(reports.size());
  if (!pProducerInfo) {
    *pNumFound = count;
    return Done(log, KtrStatusOk, outputs);
  }
  llk::ScopedPool pool;
  cGlobal* global = cGlobal::Instance();
  // Interned texts live as long as the library.
  auto text = [&](const std::string& value) -> const char* {
    llk::cString* interned = global->Intern(value.c_str());
    return interned ? interned->Text() : nullptr;
  };
  uint32_t written = 0;
  for (; written < count && written < listLength; ++written) {
    const cProducerReport& report = reports[written];
    KtrProducerInfo record{};
    record.path = text(report.path);
    record.fileName = text(report.fileName);
    record.reason = text(report.reason);
    record.transportType = text(report.typeText);
    if (!record.path || !record.fileName || !record.reason || !record.transportType) {
      *pNumFound = written;
      return Done(log, KtrStatusNoResources, {});
    }
    record.status = report.loaded ? KtrStatusOk : ToPublicStatus(report.status);
    // A refusal is never reported as success, whatever its code maps to.
    if (!report.loaded && record.status == KtrStatusOk) record.status = KtrStatusFailed;
    record.gentlVersionMajor = report.versionMajor;
    record.gentlVersionMinor = report.versionMinor;
    record.loaded = report.loaded ? KtrBoolTrue : KtrBoolFalse;
    pProducerInfo[written] = record;
  }
  *pNumFound = written;
  return Done(log, count > listLength ? KtrStatusTruncated : KtrStatusOk, outputs);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}
