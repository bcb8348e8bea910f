// The settings exports: save a camera's settings into an XML file and load
// them back. Both run through the call frame but write no call-log lines of
// their own: their settings log takes that place, and the feature calls they
// make log as usual.
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

#include "CallFrame.h"
#include "KeltraC.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/pProxy.h"
#include "ktr/settings/SettingsText.h"
#include "ktr/settings/cLoadSaveSettings.h"
#include "ktr/settings/cSettingsLog.h"
#include "llk/text/cString.h"

namespace ktr {
namespace {

// One settings run at a time: two runs step each other's selectors and
// would share the log file. A run holds a turn, not a lock: its writes wait
// for invalidation callbacks, and a callback may itself ask for a turn.
class cSettingsTurn {
 public:
  // Takes the turn, waiting for the run that has it unless wait is false.
  explicit cSettingsTurn(bool wait) {
    cTurns& turns = Turns();
    std::unique_lock<std::mutex> hold(turns.lock);
    if (!wait && turns.taken) return;
    turns.freed.wait(hold, [&turns] { return !turns.taken; });
    turns.taken = true;
    held_ = true;
  }
  ~cSettingsTurn() {
    if (!held_) return;
    cTurns& turns = Turns();
    std::lock_guard<std::mutex> hold(turns.lock);
    turns.taken = false;
    turns.freed.notify_one();
  }
  cSettingsTurn(const cSettingsTurn&) = delete;
  cSettingsTurn& operator=(const cSettingsTurn&) = delete;

  bool Held() const { return held_; }

 private:
  struct cTurns {
    std::mutex lock;
    std::condition_variable freed;
    bool taken = false;
  };
  // Made at the first call, whatever static initialiser makes it.
  static cTurns& Turns() {
    static cTurns turns;
    return turns;
  }

  bool held_ = false;
};

// KtrFeatureAccessQuery with the access the camera would have when opened
// with control: what a save on a camera opened for reading may store.
KtrStatus DescribedAccess(KtrHandle camera, const char* name, KtrBool* readable, KtrBool* writable,
                          KtrBool* writableWithControl) {
  if (!name) return KtrStatusNullPointer;
  return OnModule(camera, FromSigned(KtrStatusInvalidHandle), [&](pProxy& proxy) {
    cAccessPayload payload{name, 0, 0, 1, 0};
    const llk::Status status = proxy.Request(kFeatureRequest, kTagAccess, &payload, kCallerPriority);
    if (status == llk::kOk) {
      *readable = payload.readable;
      *writable = payload.writable;
      *writableWithControl = payload.writableWithControl;
    }
    return status;
  });
}

KtrStatus RunOnCamera(bool save, KtrHandle cameraHandle, const char* filePath,
                      const KtrCameraSettingsRecord& settings, cSettingsLog& log) {
  // Retained for the whole run, so the camera's objects outlive it even
  // when the camera is closed meanwhile (its calls then answer -4).
  llk::Ref<pProxy> camera = FindModule(pProxy::kCameraKind, cameraHandle);
  bool hasDot = false;
  KtrStatus status;
  if (!camera || !camera->Id()) {
    status = KtrStatusInvalidHandle;
    log.Error("Given handle is no open camera. Function failed...[error: %i]", status);
  } else if (!HasXmlExtension(filePath, &hasDot)) {
    status = KtrStatusNullPointer;
    if (!hasDot) {
      log.Warning("Could not determine if given file extension is part of given string. Will be handled as "
                  "false...[error: %i, %s, %s]",
                  status, filePath, "xml");
    }
    log.Error("No valid xml file given. File must be of type *.xml. Function failed...[error: %i, %s]", status,
              filePath);
  } else {
    KtrCameraInfo info{};
    status = KtrCameraInfoQuery(camera->Id()->Text(), &info, sizeof info);
    if (status != KtrStatusOk) {
      log.Error("Could not get camera information. Function failed...[error: %i]", status);
    } else {
      log.Header(info, settings);
      cLoadSaveSettings run(cameraHandle, settings, log, DescribedAccess);
      status = save ? run.Save(filePath, info) : run.Load(filePath, info);
      log.Debug("Feature calls: %llu, written: %u", static_cast<unsigned long long>(run.FeatureCalls()),
                run.Written());
    }
  }
  return status;
}

KtrStatus RunSettings(bool save, KtrHandle cameraHandle, const char* filePath,
                      const KtrCameraSettingsRecord* pSettings, uint32_t sizeofSettings) {
  if (!cameraHandle) return KtrStatusInvalidHandle;
  if (!filePath) return KtrStatusNullPointer;
  if (pSettings && sizeofSettings != sizeof(KtrCameraSettingsRecord)) return KtrStatusSizeMismatch;
  cApiCall call;
  if (!call.Entered()) return call.Refusal();
  // An invalidation callback never waits for a turn: the run that has it
  // may be waiting for this very callback.
  cSettingsTurn turn(!InCallback(kInvalidationCallbackMarker));
  if (!turn.Held()) return call.Finish(FromSigned(KtrStatusCallNotAllowed));
  const KtrCameraSettingsRecord settings = CorrectedSettings(pSettings);
  const char* exportName = save ? "KtrCameraSettingsSave" : "KtrCameraSettingsLoad";
  cSettingsLog log(exportName, settings.loggingLevel);
  KtrStatus status;
  // Memory runs out as status codes, never as exceptions out of the call.
  try {
    status = log.Open();
    if (status != KtrStatusOk) return call.Finish(FromSigned(status));
    status = RunOnCamera(save, cameraHandle, filePath, settings, log);
  } catch (const std::bad_alloc&) {
    status = KtrStatusNoResources;
    log.Error("Out of memory. Function failed...[error: %i]", status);
  } catch (const std::length_error&) {
    status = KtrStatusNoResources;
    log.Error("Out of memory. Function failed...[error: %i]", status);
  } catch (const std::exception&) {
    status = KtrStatusFault;
    log.Error("Internal fault. Function failed...[error: %i]", status);
  }
  log.Finish();
  return call.Finish(FromSigned(status));
}

}  // namespace
}  // namespace ktr

using namespace ktr;

KTR_API KtrStatus KTR_CALL KtrCameraSettingsSave(KtrHandle cameraHandle, const char* filePath,
                                                 const KtrCameraSettingsRecord* pSettings,
                                                 uint32_t sizeofSettings) try {
  return RunSettings(true, cameraHandle, filePath, pSettings, sizeofSettings);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrCameraSettingsLoad(KtrHandle cameraHandle, const char* filePath,
                                                 const KtrCameraSettingsRecord* pSettings,
                                                 uint32_t sizeofSettings) try {
  return RunSettings(false, cameraHandle, filePath, pSettings, sizeofSettings);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}
