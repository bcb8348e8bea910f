/*
 * Lists interfaces and cameras as records that own their strings, finds the camera a selector
 * names, and ties an open handle to an object's lifetime. Opening by selector runs Resolve, which
 * takes a fresh list and hands it to Match; the record found is then opened by its id. With
 * control access, and while simulator state is kept, opening restores the settings and the
 * destructor saves them before it closes the handle. A read-only camera skips both steps.
 */
#include "cCamera.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "NumberText.h"
#include "SimulatorState.h"
#include "StatusText.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

cCameraRecord Copy(const KtrCameraInfo& info) {
  cCameraRecord r;
  r.id = Text(info.id);
  r.displayText = Text(info.displayText);
  r.model = Text(info.model);
  r.serialNumber = Text(info.serialNumber);
  r.interfaceId = Text(info.interfaceId);
  r.accessModes = info.accessModes;
  return r;
}

// Accepts one to nine digits, so the number fits 32 bits. Ten digits or more are never tried as an
// index.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.size() < 10 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The camera's DeviceUserID, read through a short read-only open; "" when
// the camera cannot be opened or has none.
std::string UserDefinedName(const std::string& id) {
  KtrHandle handle = nullptr;
  if (KtrCameraOpen(id.c_str(), KtrAccessReadOnly, &handle) != KtrStatusOk) return "";
  char name[256] = {};
  uint32_t filled = 0;
  const KtrStatus status = KtrFeatureStringGet(handle, "DeviceUserID", name, sizeof name, &filled);
  // Closed before the status is looked at, so a failed read leaves no handle open.
  KtrCameraClose(handle);
  return status == KtrStatusOk ? std::string(name) : std::string();
}

}  // namespace

std::vector<cInterfaceRecord> ListInterfaces() {
  uint32_t count = 0;
  // The first call passes no array and asks for the count alone; the second fills an array of that
  // size.
  Check(KtrInterfacesList(nullptr, 0, &count, sizeof(KtrInterfaceInfo)), "listing the interfaces");
  std::vector<KtrInterfaceInfo> infos(count);
  uint32_t found = 0;
  KtrStatus status = KtrStatusOk;
  if (count > 0) {
    status = KtrInterfacesList(infos.data(), count, &found, sizeof(KtrInterfaceInfo));
    // One that appeared since the count is listed next time.
    if (status == KtrStatusTruncated) status = KtrStatusOk;
    Check(status, "listing the interfaces");
  }
  std::vector<cInterfaceRecord> out;
  // Both bounds are needed. If found came back as 3 for a count of 2, the loop must stop at the
  // array's end; if an interface vanished in between, found is smaller and the unfilled entries
  // are left out.
  for (uint32_t i = 0; i < found && i < count; ++i)
    out.push_back({Text(infos[i].id), infos[i].transportKind, Text(infos[i].displayText)});
  return out;
}

std::vector<cCameraRecord> ListCameras() {
  uint32_t count = 0;
  Check(KtrCamerasList(nullptr, 0, &count, sizeof(KtrCameraInfo)), "listing the cameras");
  std::vector<cCameraRecord> out;
  if (count == 0) return out;
  std::vector<KtrCameraInfo> infos(count);
  uint32_t found = 0;
  KtrStatus status = KtrCamerasList(infos.data(), count, &found, sizeof(KtrCameraInfo));
  // As with the interfaces, a camera that appeared between the two calls is no error; the ones
  // that fit are returned.
  if (status == KtrStatusTruncated) status = KtrStatusOk;
  Check(status, "listing the cameras");
  for (uint32_t i = 0; i < found && i < count; ++i) out.push_back(Copy(infos[i]));
  return out;
}

std::string AccessModesText(KtrAccessMode modes) {
  if (modes == KtrAccessNone) return "none";
  std::string text;
  // The order of the calls below sets the order in the text, and the separator is added only once
  // something stands before it.
  auto add = [&](KtrAccessMode bit, const char* name) {
    if (!(modes & bit)) return;
    if (!text.empty()) text += '|';
    text += name;
  };
  add(KtrAccessControl, "Control");
  add(KtrAccessReadOnly, "ReadOnly");
  add(KtrAccessConfigOnly, "ConfigOnly");
  add(KtrAccessBasicControl, "BasicControl");
  return text;
}

const char* TransportText(uint32_t transportKind) {
  switch (transportKind) {
    case KtrTransportIIDC: return "IIDC";
    case KtrTransportGigEVision: return "GigE Vision";
    case KtrTransportUSB3Vision: return "USB3 Vision";
    case KtrTransportCameraLink: return "Camera Link";
    case KtrTransportCSI2: return "CSI-2";
    default: return "unknown";
  }
}

cCameraRecord cCamera::Resolve(const std::string& selector) {
  const std::vector<cCameraRecord> cameras = ListCameras();
  if (cameras.empty())
    throw cToolError("no camera found (the producers report none; check the cabling, or use --sim)");
  if (auto found = Match(cameras, selector)) return *found;
  throw cToolError("no camera '" + selector +
                   "' (neither an id, a serial number, a user-defined name nor an index below " +
                   std::to_string(cameras.size()) + "; 'ktr list' shows the cameras)");
}

// Find returns nothing for an empty list or an unmatched selector, yet still throws when a shared
// name makes the choice ambiguous.
std::optional<cCameraRecord> cCamera::Find(const std::string& selector) {
  const std::vector<cCameraRecord> cameras = ListCameras();
  if (cameras.empty()) return std::nullopt;
  return Match(cameras, selector);
}

// Tries the exact id, the serial number, the list index, the producer's own lookup and last the
// user-defined name, which means opening each camera. The order decides conflicts: "1" is a camera
// with that id first, then one with that serial number, and only then the second camera in the
// list. The list must not be empty, as an empty selector takes its front; both callers check that.
std::optional<cCameraRecord> cCamera::Match(const std::vector<cCameraRecord>& cameras,
                                            const std::string& selector) {
  if (selector.empty()) return cameras.front();
  for (const auto& c : cameras)
    if (c.id == selector) return c;
  // Serial numbers and user-defined names need not be unique: a name two
  // cameras share names neither.
  auto only = [&](const std::vector<const cCameraRecord*>& found, const char* kind) -> std::optional<cCameraRecord> {
    if (found.empty()) return std::nullopt;
    if (found.size() == 1) return *found.front();
    std::string ids;
    for (const cCameraRecord* c : found) ids += (ids.empty() ? "" : ", ") + c->id;
    throw cToolError("'" + selector + "' names more than one camera (" + kind + " of " + ids +
                     "): name one by its id");
  };
  // Holds pointers into the caller's list. It is still empty when the user-defined names are
  // collected, because any serial number match has returned or thrown by then.
  std::vector<const cCameraRecord*> found;
  for (const auto& c : cameras)
    if (c.serialNumber == selector) found.push_back(&c);
  if (auto c = only(found, "serial number")) return c;
  if (AllDigits(selector)) {
    uint64_t index = 0;
    if (ParseUnsigned(selector, &index) && index < cameras.size()) return cameras[index];
  }
  // Forms the producer accepts beside its ids.
  KtrCameraInfo info{};
  if (KtrCameraInfoQuery(selector.c_str(), &info, sizeof info) == KtrStatusOk) return Copy(info);
  // The record has no user-defined name: ask each camera for its DeviceUserID.
  for (const auto& c : cameras)
    if (UserDefinedName(c.id) == selector) found.push_back(&c);
  return only(found, "user-defined name");
}

cCamera cCamera::Open(const std::string& selector, bool readMostly) { return Open(Resolve(selector), readMostly); }

cCamera cCamera::Open(cCameraRecord record, bool readMostly) {
  KtrHandle handle = nullptr;
  KtrStatus status = KtrCameraOpen(record.id.c_str(), KtrAccessControl, &handle);
  if (status == KtrStatusAccessDenied && readMostly) {
    // Control is tried first even for readMostly callers, and only a denial leads here; other
    // errors go on to Check.
    status = KtrCameraOpen(record.id.c_str(), KtrAccessReadOnly, &handle);
    if (status == KtrStatusOk) return cCamera(handle, std::move(record), true);
  }
  if (status == KtrStatusAccessDenied)
    throw cToolError("opening " + record.id + ": the camera is in use or refuses control access");
  Check(status, "opening " + record.id);
  // Runs before the object exists to own the handle, so it relies on RestoreSimulatorState not
  // throwing; otherwise the handle would stay open.
  if (SimulatorStateKept()) RestoreSimulatorState(handle, record.id);
  return cCamera(handle, std::move(record), false);
}

// Emptying the other handle makes the moved-from destructor do nothing, so the camera is saved and
// closed once.
cCamera::cCamera(cCamera&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), record_(std::move(other.record_)), readOnly_(other.readOnly_) {}

cCamera::~cCamera() {
  if (!handle_) return;
  // The save needs the handle still open, so it comes before the close. It also happens when an
  // exception unwinds the command.
  if (!readOnly_ && SimulatorStateKept()) KeepSimulatorState(handle_, record_.id);
  KtrCameraClose(handle_);
}

}  // namespace ktrtool
