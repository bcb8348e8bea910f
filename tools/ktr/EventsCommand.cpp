// ktr events: camera events and feature invalidations as they arrive. With
// --json each is one JSON record on a line of its own, written as it
// arrives (newline-delimited JSON), between a "start" and an "end" record.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "NumberText.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cFeatureValue.h"
#include "cJsonWriter.h"
#include "cLibrarySession.h"
#include "cStreamer.h"
#include "cTable.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

using tClock = std::chrono::steady_clock;

// "    1.250 s": seconds since the start, right-aligned.
std::string Elapsed(double seconds) {
  std::string text = FixedText(seconds, 3);
  if (text.size() < 9) text.insert(0, 9 - text.size(), ' ');
  return text + " s";
}

// Shared with the invalidation callbacks (the library's offloader thread).
struct cWatch {
  std::mutex lock;
  const tClock::time_point start = tClock::now();
  std::set<std::string> eventStamps;  // "Event<Name>Timestamp" features
  bool json = false;
  uint64_t events = 0;
  uint64_t invalidations = 0;
};

void KTR_CALL OnInvalidation(KtrHandle camera, const char* name, void* context) {
  auto* watch = static_cast<cWatch*>(context);
  const std::string feature = name ? name : "";
  const double at = std::chrono::duration<double>(tClock::now() - watch->start).count();
  // An event invalidates its time stamp and frame id: one line per event, on
  // the time stamp; the frame id's own invalidation adds nothing.
  const bool isStamp = watch->eventStamps.count(feature) != 0;
  if (!isStamp && feature.rfind("Event", 0) == 0 && feature.size() > 7 &&
      feature.compare(feature.size() - 7, 7, "FrameID") == 0 &&
      watch->eventStamps.count(feature.substr(0, feature.size() - 7) + "Timestamp"))
    return;
  std::string line;
  std::string base;
  int64_t stamp = 0, frame = 0;
  KtrStatus stampStatus = KtrStatusOk, frameStatus = KtrStatusOk;
  KtrFeatureInfo info{};
  cFeatureReading reading;
  reading.status = KtrStatusAccessDenied;
  if (isStamp) {
    base = feature.substr(5, feature.size() - 5 - 9);
    stampStatus = KtrFeatureIntGet(camera, feature.c_str(), &stamp);
    frameStatus = KtrFeatureIntGet(camera, ("Event" + base + "FrameID").c_str(), &frame);
    line = Elapsed(at) + "  event " + base;
    if (stampStatus == KtrStatusOk) line += "  timestamp " + std::to_string(stamp);
    if (frameStatus == KtrStatusOk) line += "  frame " + std::to_string(frame);
  } else {
    std::string value;
    if (KtrFeatureInfoQuery(camera, feature.c_str(), &info, sizeof info) == KtrStatusOk &&
        info.dataType != KtrTypeCommand && (info.flags & KtrFeatureFlagReadable)) {
      reading = ReadFeature(camera, feature.c_str(), info.dataType);
      if (reading.status == KtrStatusOk) value = " = " + reading.text;
    }
    line = Elapsed(at) + "  changed " + feature + value;
  }
  std::lock_guard<std::mutex> hold(watch->lock);
  ++(isStamp ? watch->events : watch->invalidations);
  if (watch->json) {
    cJsonWriter json(stdout, true);
    json.BeginObject();
    json.Field("type", isStamp ? "event" : "change");
    json.Key("seconds"), json.Float(at);
    if (isStamp) {
      json.Field("event", base);
      json.Key("timestamp"), stampStatus == KtrStatusOk ? json.Integer(stamp) : json.Null();
      json.Key("frameId"), frameStatus == KtrStatusOk ? json.Integer(frame) : json.Null();
    } else {
      json.Field("feature", feature);
      json.Key("value"), JsonFeatureValue(json, info.dataType, reading);
    }
    json.EndObject();
  } else {
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

std::vector<std::string> Listed(KtrHandle camera) {
  std::vector<KtrFeatureInfo> list;
  Check(ListFeatures(camera, &list), "listing the features");
  std::vector<std::string> names;
  for (const auto& f : list) names.emplace_back(f.name);
  return names;
}

// Turns on the notification of every event the camera offers; puts the
// selector and the notifications back as they were.
class cNotifications {
 public:
  // Without a readable EventSelector nothing is recorded, and the destructor then has nothing to
  // undo.
  explicit cNotifications(KtrHandle camera) : camera_(camera) {
    const char* selector = nullptr;
    if (KtrFeatureEnumGet(camera_, "EventSelector", &selector) != KtrStatusOk) return;
    selector_ = selector;
    // EventNotification belongs to the entry currently selected, so the selector has to be set
    // before the old value is read or a new one written.
    for (const auto& entry : AvailableEntries(camera_, "EventSelector")) {
      const char* old = nullptr;
      if (KtrFeatureEnumSet(camera_, "EventSelector", entry.c_str()) != KtrStatusOk ||
          KtrFeatureEnumGet(camera_, "EventNotification", &old) != KtrStatusOk)
        continue;
      // Recorded before the write, so the old value is put back whether or not the write succeeds;
      // enabled_ takes the entry only if it did.
      restore_.push_back({entry, old});
      if (KtrFeatureEnumSet(camera_, "EventNotification", "On") == KtrStatusOk) enabled_.push_back(entry);
    }
  }
  // Undoing the notifications moves the selector again, so the selector itself is restored last.
  // Needs the camera still open, which RunEventsCommand ensures by declaring this object after the
  // camera. Failures are ignored, as a destructor has nobody to tell.
  ~cNotifications() {
    for (const auto& [entry, old] : restore_)
      if (KtrFeatureEnumSet(camera_, "EventSelector", entry.c_str()) == KtrStatusOk)
        KtrFeatureEnumSet(camera_, "EventNotification", old.c_str());
    if (!selector_.empty()) KtrFeatureEnumSet(camera_, "EventSelector", selector_.c_str());
  }
  const std::vector<std::string>& Enabled() const { return enabled_; }

 private:
  KtrHandle camera_;
  std::string selector_;
  // Pairs of a selector entry and the notification value it had.
  std::vector<std::pair<std::string, std::string>> restore_;
  std::vector<std::string> enabled_;
};

}  // namespace

int RunEventsCommand(cCommandLine& line) {
  line.Declare({"no-stream"}, {"seconds", "set"});
  const std::string selector = CameraArgument(line, 0);
  const double seconds = line.Double("seconds").value_or(5.0);
  cLibrarySession session(line.Sim());
  cWatch watch;  // outlives the camera, which drops the registrations
  cCamera camera = cCamera::Open(selector);
  const KtrHandle h = camera.Handle();
  ApplySetOptions(line, h);

  // Event features: Event<Name>Timestamp and Event<Name>FrameID per entry of
  // EventSelector, and the library's overflow and error events.
  std::vector<std::string> names = Listed(h);
  std::set<std::string> known(names.begin(), names.end());
  std::vector<std::string> kinds = AvailableEntries(h, "EventSelector");
  kinds.push_back("Overflow");
  kinds.push_back("Error");
  for (const auto& kind : kinds)
    for (const char* suffix : {"Timestamp", "FrameID"}) {
      const std::string name = "Event" + kind + suffix;
      KtrFeatureInfo info{};
      if (KtrFeatureInfoQuery(h, name.c_str(), &info, sizeof info) != KtrStatusOk) continue;
      if (std::string(suffix) == "Timestamp") watch.eventStamps.insert(name);
      if (known.insert(name).second) names.push_back(name);
    }

  cNotifications notifications(h);
  watch.json = line.Json();
  if (watch.json) {
    cJsonWriter json(stdout, true);
    json.BeginObject();
    json.Field("type", "start");
    json.Field("camera", camera.Name());
    json.Key("seconds"), json.Float(seconds);
    json.Key("watching"), json.Unsigned(names.size());
    json.Key("notifications");
    json.BeginArray();
    for (const auto& e : notifications.Enabled()) json.String(e);
    json.EndArray();
    json.Field("streaming", !line.Flag("no-stream"));
    json.EndObject();
  } else {
    const std::string enabled = Joined(notifications.Enabled());
    std::printf("%s: watching %zu features for %s s; event notifications on: %s%s\n", camera.Name().c_str(),
                names.size(), FloatText(seconds).c_str(), enabled.empty() ? "none" : enabled.c_str(),
                line.Flag("no-stream") ? "" : " (streaming, so that the camera sends frame events)");
  }
  std::fflush(stdout);
  // Registered after the tool's own writes, which are no news to the user.
  unsigned registered = 0;
  for (const auto& name : names)
    if (KtrFeatureInvalidationRegister(h, name.c_str(), OnInvalidation, &watch) == KtrStatusOk) ++registered;
  if (!line.Flag("no-stream")) {
    cStreamOptions options;
    options.seconds = seconds;
    cStreamer(h, options).Run();
  } else {
    // Interruptible wait: the streamer's stop request also ends this one.
    const auto end = tClock::now() + std::chrono::duration<double>(seconds);
    while (tClock::now() < end && !cStreamer::StopRequested())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (registered < names.size())
    std::fprintf(Messages(), "ktr: %zu features could not be watched\n", names.size() - registered);
  for (const auto& name : names) KtrFeatureInvalidationUnregister(h, name.c_str(), OnInvalidation);
  std::lock_guard<std::mutex> hold(watch.lock);
  if (watch.json) {
    cJsonWriter json(stdout, true);
    json.BeginObject();
    json.Field("type", "end");
    json.Field("camera", camera.Name());
    json.Key("events"), json.Unsigned(watch.events);
    json.Key("changes"), json.Unsigned(watch.invalidations);
    json.Key("unwatched"), json.Unsigned(names.size() - registered);
    json.EndObject();
  } else {
    std::printf("%s: %llu events, %llu feature changes\n", camera.Name().c_str(),
                static_cast<unsigned long long>(watch.events), static_cast<unsigned long long>(watch.invalidations));
  }
  return kExitOk;
}

}  // namespace ktrtool
