#include "ktr/settings/cLoadSaveSettings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ktr/settings/cSettingsLog.h"

namespace ktr {
namespace {

// Features a settings file never holds: file and serial port access, and
// the user sets (loading or saving one would replace what is being loaded).
constexpr std::array<std::string_view, 31> kBlackList = {
    "FileAccessControl", "FileAccessBuffer", "FileAccessLength", "FileAccessOffset",
    "FileOpenMode", "FileOperationExecute", "FileOperationResult", "FileOperationSelector",
    "FileOperationStatus", "FileSelector", "FileSize", "FileStatus", "SerialPortControl",
    "SerialPortBuffer", "SerialPortCharLength", "SerialPortModeSelector", "SerialPortParity",
    "SerialPortReceiveFramingError", "SerialPortReceiveOverrunError",
    "SerialPortReceiveParityError", "SerialPortReceiveReady", "SerialPortRemainingReceiveSize",
    "SerialPortSelector", "SerialPortStopBits", "SerialPortTransmitReady",
    "SerialPortTransmitSize", "SerialPortValidReceiveSize", "UserSetDefaultSelector",
    "UserSetLoad", "UserSetSave", "UserSetSelector"};

constexpr uint32_t kInfoSize = sizeof(KtrFeatureInfo);

}  // namespace

cLoadSaveSettings::cLoadSaveSettings(KtrHandle camera, const KtrCameraSettingsRecord& settings,
                                     cSettingsLog& log, DescribedAccessQuery describedAccess)
    : camera_(camera), settings_(settings), log_(log), describedAccess_(describedAccess) {}

// An exact, case-sensitive match on the whole name, so a longer name that merely starts with a
// listed one is not excluded.
bool cLoadSaveSettings::IsBlackListed(std::string_view name) {
  return std::find(kBlackList.begin(), kBlackList.end(), name) != kBlackList.end();
}

// Fills features_ and then map_. A device that reports no features counts as a failure, so after
// success there is at least one entry.
KtrStatus cLoadSaveSettings::GatherFeatures() {
  log_.Trace("ktr::cLoadSaveSettings::GatherFeatures");
  std::vector<KtrFeatureInfo> list;
  uint32_t count = 0;
  // A list that still outgrows its buffer on the third attempt leaves the truncated status in
  // place, and the function fails with it.
  KtrStatus status = KtrStatusOk;
  // The list can grow between the count and the records (a module whose
  // features change); asked again then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ++calls_;
    status = KtrFeaturesList(camera_, nullptr, 0, &count, kInfoSize);
    if (status != KtrStatusOk || count == 0) break;
    list.resize(count);
    ++calls_;
    // The capacity goes in by value while count receives the new number, so after a truncated
    // answer the loop asks for the count afresh.
    status = KtrFeaturesList(camera_, list.data(), count, &count, kInfoSize);
    if (status != KtrStatusTruncated) break;
  }
  if (status == KtrStatusOk && count == 0) status = KtrStatusFailed;
  if (status != KtrStatusOk) {
    log_.Error("No features detected for device. Function failed...[error: %i]", status);
    return status;
  }
  // The second call may report fewer records than the first, and the surplus empty ones are
  // dropped here.
  list.resize(count);
  features_.reserve(count);
  for (const KtrFeatureInfo& info : list) {
    cBaseFeatureObject feature;
    feature.name = info.name ? info.name : "";
    feature.type = info.dataType;
    feature.streamable = info.streamable != 0;
    feature.hasAffected = info.hasAffected != 0;
    // The status is not needed: a failed query leaves both flags false, so the feature stays in
    // the list but IsIgnored passes over it as not writable.
    Access(feature.name, &feature.readable, &feature.writable);
    features_.push_back(std::move(feature));
  }
  map_.reserve(features_.size());
  // Done only when features_ is complete, so no element moves after it has been indexed.
  for (size_t i = 0; i < features_.size(); ++i) map_.emplace(features_[i].name, i);
  return KtrStatusOk;
}

// The pointer refers to an element of features_ and holds only as long as that vector is
// unchanged. Null means a null or unlisted name.
const cBaseFeatureObject* cLoadSaveSettings::Find(const char* name) const {
  if (!name) return nullptr;
  const auto found = map_.find(std::string_view(name));
  return found == map_.end() ? nullptr : &features_[found->second];
}

// The first three tests hold for every persist type; the last two depend on the chosen one.
// Read-only features are left out because a load could not write them back.
bool cLoadSaveSettings::IsIgnored(const cBaseFeatureObject& feature) const {
  if (IsBlackListed(feature.name)) return true;
  if (!feature.writable) return true;
  if (!HasValueText(feature.type)) return true;
  if (settings_.persistType == KtrPersistStreamable && !feature.streamable) return true;
  // Matches "LUT" anywhere in the name, in capitals only, so a name such as "LUTValue" is left
  // out.
  if (settings_.persistType == KtrPersistNoLUT && feature.name.find("LUT") != std::string::npos) {
    return true;
  }
  return false;
}

KtrStatus cLoadSaveSettings::Access(const std::string& name, bool* readable, bool* writable) {
  KtrBool r = KtrBoolFalse;
  KtrBool w = KtrBoolFalse;
  KtrBool withControl = KtrBoolFalse;
  ++calls_;
  const bool described = accessWithControl_ && describedAccess_;
  const KtrStatus status = Noted(described ? describedAccess_(camera_, name.c_str(), &r, &w, &withControl)
                                           : KtrFeatureAccessQuery(camera_, name.c_str(), &r, &w));
  if (status == KtrStatusOk && described) {
    // Writable with control but not now: the camera was opened for reading.
    if (withControl && !w) readOnly_ = true;
    w = withControl;
  }
  if (status != KtrStatusOk) {
    log_.Warning("Could not query feature access. Feature will be handled as not accessible...[error: %i, %s]",
                 status, name.c_str());
    r = w = KtrBoolFalse;
  }
  *readable = r != 0;
  *writable = w != 0;
  return status;
}

KtrStatus cLoadSaveSettings::ReadValue(const std::string& name, uint32_t type, cFeatureValue* value) {
  if (!HasValueText(type)) return KtrStatusTypeMismatch;
  const char* feature = name.c_str();
  ++calls_;
  switch (type) {
    case KtrTypeInteger:
      return Noted(KtrFeatureIntGet(camera_, feature, &value->integer));
    case KtrTypeFloat:
      return Noted(KtrFeatureFloatGet(camera_, feature, &value->real));
    case KtrTypeEnumeration: {
      const char* symbol = nullptr;
      const KtrStatus status = Noted(KtrFeatureEnumGet(camera_, feature, &symbol));
      if (status == KtrStatusOk) value->text = symbol ? symbol : "";
      return status;
    }
    case KtrTypeString: {
      uint32_t size = 0;
      KtrStatus status = Noted(KtrFeatureStringGet(camera_, feature, nullptr, 0, &size));
      if (status != KtrStatusOk) return status;
      std::string text(size ? size : 1, '\0');
      ++calls_;
      status = Noted(KtrFeatureStringGet(camera_, feature, text.data(), static_cast<uint32_t>(text.size()), &size));
      if (status == KtrStatusOk) value->text.assign(text.c_str());
      return status;
    }
    default: {
      KtrBool flag = KtrBoolFalse;
      const KtrStatus status = Noted(KtrFeatureBoolGet(camera_, feature, &flag));
      if (status == KtrStatusOk) value->flag = flag != 0;
      return status;
    }
  }
}

KtrStatus cLoadSaveSettings::WriteValue(const std::string& name, uint32_t type,
                                        const cFeatureValue& value) {
  if (!HasValueText(type)) return KtrStatusTypeMismatch;
  const char* feature = name.c_str();
  ++calls_;
  switch (type) {
    case KtrTypeInteger: return Noted(KtrFeatureIntSet(camera_, feature, value.integer));
    case KtrTypeFloat: return Noted(KtrFeatureFloatSet(camera_, feature, value.real));
    case KtrTypeEnumeration: return Noted(KtrFeatureEnumSet(camera_, feature, value.text.c_str()));
    case KtrTypeString: return Noted(KtrFeatureStringSet(camera_, feature, value.text.c_str()));
    default: return Noted(KtrFeatureBoolSet(camera_, feature, value.flag ? KtrBoolTrue : KtrBoolFalse));
  }
}

KtrStatus cLoadSaveSettings::Noted(KtrStatus status) {
  if (status == KtrStatusInvalidHandle || status == KtrStatusTimedOut) cameraLost_ = status;
  return status;
}

// Reads the feature afresh and holds it against the stored value. *equal is written only on
// success, so the status must be checked first.
KtrStatus cLoadSaveSettings::Compare(const cFeatureObject& stored, bool* equal) {
  if (!HasValueText(stored.type)) return KtrStatusFailed;
  cFeatureValue current;
  const KtrStatus status = ReadValue(stored.name, stored.type, &current);
  if (status != KtrStatusOk) return status;
  *equal = SameValue(stored.type, stored.value, current);
  return KtrStatusOk;
}

// Compares only the member the type uses. Floats get the single-precision tolerance, because a
// stored text may carry fewer digits than the camera's value; enumeration symbols and strings must
// match exactly.
bool cLoadSaveSettings::SameValue(uint32_t type, const cFeatureValue& a, const cFeatureValue& b) {
  switch (type) {
    case KtrTypeInteger: return a.integer == b.integer;
    case KtrTypeFloat: return FloatsEqual(a.real, b.real);
    case KtrTypeBoolean: return a.flag == b.flag;
    default: return a.text == b.text;
  }
}

}  // namespace ktr
