// features_and_callbacks: reads a camera's features, changes one and is told
// about the change.
//
//   features_and_callbacks
//
// Opens the first camera, prints the first features with their values,
// registers an invalidation callback on Width, writes a new Width and waits
// until the callback has been called. Exits 0 when all of that worked.
#include <KeltraC.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prints the call's name and status when it failed; returns whether it
// succeeded.
bool Check(const char* call, KtrStatus status) {
  if (status != KtrStatusOk) std::cerr << call << " failed: " << KtrStatusText(status) << '\n';
  return status == KtrStatusOk;
}

const char* TypeName(KtrFeatureDataType type) {
  switch (type) {
    case KtrTypeInteger: return "integer";
    case KtrTypeFloat: return "float";
    case KtrTypeEnumeration: return "enumeration";
    case KtrTypeString: return "string";
    case KtrTypeBoolean: return "boolean";
    case KtrTypeCommand: return "command";
    case KtrTypeRaw: return "raw";
    default: return "unknown";
  }
}

// The feature's current value as text, or why there is none.
std::string ValueText(KtrHandle module, const KtrFeatureInfo& info) {
  if (!(info.flags & KtrFeatureFlagReadable)) return "(not readable)";
  KtrStatus status = KtrStatusUnimplemented;
  std::string text;
  switch (info.dataType) {
    case KtrTypeInteger: {
      int64_t value = 0;
      status = KtrFeatureIntGet(module, info.name, &value);
      text = std::to_string(value);
      break;
    }
    case KtrTypeFloat: {
      double value = 0;
      status = KtrFeatureFloatGet(module, info.name, &value);
      std::ostringstream shortest;
      shortest << value;
      text = shortest.str();
      break;
    }
    case KtrTypeEnumeration: {
      const char* symbol = nullptr;  // belongs to the module
      status = KtrFeatureEnumGet(module, info.name, &symbol);
      if (status == KtrStatusOk) text = symbol;
      break;
    }
    case KtrTypeString: {
      // Ask for the size (with the terminating NUL), then read.
      uint32_t size = 0;
      status = KtrFeatureStringGet(module, info.name, nullptr, 0, &size);
      if (status == KtrStatusOk) {
        std::vector<char> buffer(size);
        status = KtrFeatureStringGet(module, info.name, buffer.data(), size, &size);
        if (status == KtrStatusOk) text = '"' + std::string(buffer.data()) + '"';
      }
      break;
    }
    case KtrTypeBoolean: {
      KtrBool value = KtrBoolFalse;
      status = KtrFeatureBoolGet(module, info.name, &value);
      text = value ? "true" : "false";
      break;
    }
    default:
      return "";  // commands and raw registers have no value to print
  }
  return status == KtrStatusOk ? text : std::string("(") + KtrStatusText(status) + ")";
}

// Lists the module's features (count first, then the records) and prints
// the first few.
bool PrintFeatures(KtrHandle module, uint32_t shown) {
  uint32_t count = 0;
  if (!Check("KtrFeaturesList (count)", KtrFeaturesList(module, nullptr, 0, &count, sizeof(KtrFeatureInfo))))
    return false;
  std::vector<KtrFeatureInfo> features(count);
  if (!Check("KtrFeaturesList",
             KtrFeaturesList(module, features.data(), count, &count, sizeof(KtrFeatureInfo))))
    return false;
  std::cout << count << " features; the first " << std::min(shown, count) << ":\n";
  for (uint32_t i = 0; i < count && i < shown; ++i) {
    const KtrFeatureInfo& info = features[i];
    std::cout << "  " << std::left << std::setw(30) << info.name << ' ' << std::setw(12)
              << TypeName(info.dataType) << ValueText(module, info) << '\n';
  }
  return true;
}

// What the invalidation callback shares with the main thread.
struct Notification {
  std::mutex lock;
  std::condition_variable changed;
  int calls = 0;
};

// Runs on the library's offloader thread, possibly after the write that
// caused it has returned. Setters are refused here; keep it short.
void KTR_CALL OnInvalidated(KtrHandle, const char* name, void* context) {
  auto* notification = static_cast<Notification*>(context);
  {
    std::lock_guard<std::mutex> hold(notification->lock);
    ++notification->calls;
  }
  std::cout << "  callback: " << name << " may have changed\n";
  notification->changed.notify_all();
}

// Writes a new Width and waits for the callback registered on it.
bool ChangeWidth(KtrHandle camera) {
  int64_t width = 0, minimum = 0, maximum = 0, increment = 1;
  if (!Check("KtrFeatureIntGet(Width)", KtrFeatureIntGet(camera, "Width", &width)) ||
      !Check("KtrFeatureIntRangeQuery(Width)", KtrFeatureIntRangeQuery(camera, "Width", &minimum, &maximum)) ||
      !Check("KtrFeatureIntIncrementQuery(Width)", KtrFeatureIntIncrementQuery(camera, "Width", &increment)))
    return false;
  // A valid value is the minimum plus a whole number of increments.
  const int64_t wanted = minimum + increment;
  std::cout << "Width " << width << " (" << minimum << " ... " << maximum << ", step " << increment
            << "); writing " << wanted << '\n';

  // The context must outlive the registration: it lives until after the
  // unregistration below.
  Notification notification;
  if (!Check("KtrFeatureInvalidationRegister",
             KtrFeatureInvalidationRegister(camera, "Width", OnInvalidated, &notification)))
    return false;

  bool ok = Check("KtrFeatureIntSet(Width)", KtrFeatureIntSet(camera, "Width", wanted));
  if (ok) {
    std::unique_lock<std::mutex> hold(notification.lock);
    ok = notification.changed.wait_for(hold, std::chrono::seconds(5), [&] { return notification.calls > 0; });
    if (!ok) std::cerr << "the invalidation callback was not called within 5 s\n";
  }
  // Returns once no call of the callback runs any more.
  ok &= Check("KtrFeatureInvalidationUnregister",
              KtrFeatureInvalidationUnregister(camera, "Width", OnInvalidated));

  int64_t now = 0;
  if (ok && Check("KtrFeatureIntGet(Width)", KtrFeatureIntGet(camera, "Width", &now))) {
    std::cout << "Width is now " << now << '\n';
    ok = now == wanted;
  }
  // Leave the camera as it was found.
  ok &= Check("KtrFeatureIntSet(Width) back", KtrFeatureIntSet(camera, "Width", width));
  return ok;
}

// Opens the first camera listed and runs the steps above on it.
bool Run() {
  // One record is enough: a longer list answers KtrStatusTruncated and
  // writes the first camera.
  KtrCameraInfo first{};
  uint32_t count = 0;
  const KtrStatus listed = KtrCamerasList(&first, 1, &count, sizeof first);
  if (listed != KtrStatusTruncated && !Check("KtrCamerasList", listed)) return false;
  if (count == 0) {
    std::cerr << "no camera found\n";
    return false;
  }
  std::cout << "Opening " << first.id << " (" << first.model << ")\n";
  KtrHandle camera = nullptr;
  if (!Check("KtrCameraOpen", KtrCameraOpen(first.id, KtrAccessControl, &camera))) return false;

  bool ok = PrintFeatures(camera, 15);
  ok = ChangeWidth(camera) && ok;
  // Closing would also drop registrations left on the camera.
  ok &= Check("KtrCameraClose", KtrCameraClose(camera));
  return ok;
}

}  // namespace

int main() {
  // Loads the GenTL producers (.cti files in the current folder and in
  // GENICAM_GENTL64_PATH) and finds their interfaces.
  const KtrStatus started = KtrStartup();
  if (started == KtrStatusNoProducer) std::cerr << "no GenTL producer found: set GENICAM_GENTL64_PATH\n";
  if (!Check("KtrStartup", started)) return 1;
  const bool ok = Run();
  KtrShutdown();
  std::cout << (ok ? "Done\n" : "Failed\n");
  return ok ? 0 : 1;
}
