// Camera events and feature-invalidate events of an open camera reach its
// features: the callbacks of the features they touch are called once per
// event and read that event's values, after the callbacks of a write. Events
// wait in a bounded queue; a full queue drops the oldest and counts it.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

constexpr const char* kCamera = "SimCam-GEV-1";

// What the callbacks saw: per feature, the values read in the callback.
struct cSeen {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, std::vector<int64_t>> values;
  std::vector<std::string> order;

  void Add(const char* name, int64_t value) {
    std::lock_guard<std::mutex> hold(lock);
    values[name].push_back(value);
    order.emplace_back(name);
    changed.notify_all();
  }
  size_t Count(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    return values[name].size();
  }
  std::vector<int64_t> Values(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    return values[name];
  }
};

void KTR_CALL ReadOnCallback(KtrHandle camera, const char* name, void* context) {
  int64_t value = -1;
  KtrFeatureIntGet(camera, name, &value);
  static_cast<cSeen*>(context)->Add(name, value);
}

// A write's callback that holds on until the test lets it go.
struct cGate {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;
  int64_t eventValueInside = -1;

  void Open() {
    {
      std::lock_guard<std::mutex> hold(lock);
      open = true;
    }
    changed.notify_all();
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(10), [&] { return entered; });
  }
};

void KTR_CALL HoldOnCallback(KtrHandle camera, const char*, void* context) {
  auto* gate = static_cast<cGate*>(context);
  std::unique_lock<std::mutex> hold(gate->lock);
  gate->entered = true;
  gate->changed.notify_all();
  gate->changed.wait(hold, [&] { return gate->open; });
  hold.unlock();
  KtrFeatureIntGet(camera, "EventExposureEndTimestamp", &gate->eventValueInside);
}

// An event callback that holds on until the test lets it go, then reads
// the feature it was called for.
struct cSlowReader {
  cGate* gate;
  cSeen* seen;
};

void KTR_CALL SlowReadOnCallback(KtrHandle camera, const char* name, void* context) {
  auto* reader = static_cast<cSlowReader*>(context);
  {
    std::unique_lock<std::mutex> hold(reader->gate->lock);
    reader->gate->entered = true;
    reader->gate->changed.notify_all();
    reader->gate->changed.wait(hold, [&] { return reader->gate->open; });
  }
  ReadOnCallback(camera, name, reader->seen);
}

class CameraEvents : public cLibraryTest {
 protected:
  void SetUp() override {
    StartOrFail();
    ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessControl, &camera_), KtrStatusOk);
  }
  void TearDown() override {
    // A failed check must not leave a held callback (and the close) waiting.
    gate_.Open();
    if (camera_) KtrCameraClose(camera_);
    cLibraryTest::TearDown();
  }
  void Watch(const char* name) {
    ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, name, &ReadOnCallback, &seen_), KtrStatusOk)
        << name;
  }
  bool SeenAtLeast(const char* name, size_t count) {
    return WaitUntil([&] { return seen_.Count(name) >= count; });
  }
  int64_t EventsLost() {
    int64_t lost = -1;
    EXPECT_EQ(KtrFeatureIntGet(camera_, "EventsLost", &lost), KtrStatusOk);
    return lost;
  }
  // first, first + 1, ..., last.
  static std::vector<int64_t> Stamps(uint64_t first, uint64_t last) {
    std::vector<int64_t> stamps;
    for (uint64_t stamp = first; stamp <= last; ++stamp) {
      stamps.push_back(static_cast<int64_t>(stamp));
    }
    return stamps;
  }

  KtrHandle camera_ = nullptr;
  cSeen seen_;
  cGate gate_;
  cSlowReader slowReader_{&gate_, &seen_};
};

TEST_F(CameraEvents, EachEventKindCallsItsFeaturesOnceWithItsValues) {
  // ExposureEnd is 40000 and FrameEnd 40002 in the camera's EventSelector.
  struct {
    uint16_t id;
    uint16_t block;
    uint64_t stamp;
    const char* stampFeature;
    const char* frameFeature;
  } const events[] = {
      {40000, 7, 0x1122334455667788ull, "EventExposureEndTimestamp", "EventExposureEndFrameID"},
      {40002, 9, 0x0000000100000002ull, "EventFrameEndTimestamp", "EventFrameEndFrameID"},
      {65534, 11, 0x00000000DEADBEEFull, "EventOverflowTimestamp", "EventOverflowFrameID"},
      {65535, 65535, 0x7FFFFFFF00000000ull, "EventErrorTimestamp", "EventErrorFrameID"},
  };
  for (const auto& e : events) {
    Watch(e.stampFeature);
    Watch(e.frameFeature);
  }
  Watch("EventFrameStartTimestamp");  // 40001: the last event, to know all came
  for (const auto& e : events) {
    ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, e.id, e.block, e.stamp, nullptr, 0),
              GC_ERR_SUCCESS);
  }
  ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, 40001, 1, 5, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_TRUE(SeenAtLeast("EventFrameStartTimestamp", 1));
  for (const auto& e : events) {
    EXPECT_EQ(seen_.Values(e.stampFeature), std::vector<int64_t>{static_cast<int64_t>(e.stamp)})
        << e.id;
    EXPECT_EQ(seen_.Values(e.frameFeature), std::vector<int64_t>{e.block}) << e.id;
  }
  // Ids the camera does not list change nothing.
  ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, 40031, 1, 1, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, 12345, 1, 1, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, 40001, 2, 6, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_TRUE(SeenAtLeast("EventFrameStartTimestamp", 2));
  EXPECT_EQ(seen_.Count("EventExposureEndTimestamp"), 1u);
}

TEST_F(CameraEvents, AnEventTooShortForItsHeaderIsDropped) {
  Watch("EventExposureEndTimestamp");
  Watch("EventFrameStartTimestamp");
  // 12 bytes naming event 40000: not a whole event packet.
  uint8_t packet[12] = {0, 0, 0x40, 0x9C, 0, 0, 3, 0, 0, 0, 0, 1};
  ASSERT_EQ(Sim().KSimFireRawCameraEvent(kCamera, packet, sizeof(packet)), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, 40001, 1, 42, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_TRUE(SeenAtLeast("EventFrameStartTimestamp", 1));
  EXPECT_EQ(seen_.Values("EventFrameStartTimestamp"), std::vector<int64_t>{42});
  EXPECT_EQ(seen_.Count("EventExposureEndTimestamp"), 0u);
}

TEST_F(CameraEvents, FeatureInvalidateEventsCallEveryFeatureTheyReach) {
  Watch("Width");
  Watch("PayloadSize");
  Watch("Height");
  // The width register reaches Width and PayloadSize.
  ASSERT_EQ(Sim().KSimFireFeatureInvalidate(kCamera, 0, "WidthReg"), GC_ERR_SUCCESS);
  // The stream module's notice comes on another event: Height last.
  ASSERT_TRUE(SeenAtLeast("Width", 1));
  ASSERT_TRUE(SeenAtLeast("PayloadSize", 1));
  ASSERT_EQ(Sim().KSimFireFeatureInvalidate(kCamera, 1, "Height"), GC_ERR_SUCCESS);
  ASSERT_TRUE(SeenAtLeast("Height", 1));
  EXPECT_EQ(seen_.Values("Width"), std::vector<int64_t>{640});
  EXPECT_EQ(seen_.Count("PayloadSize"), 1u);
  // A name that is no node changes nothing.
  ASSERT_EQ(Sim().KSimFireFeatureInvalidate(kCamera, 0, "NoSuchNode"), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimFireFeatureInvalidate(kCamera, 0, "Height"), GC_ERR_SUCCESS);
  ASSERT_TRUE(SeenAtLeast("Height", 2));
  EXPECT_EQ(seen_.Count("Width"), 1u);
}

TEST_F(CameraEvents, EventsWaitForTheCallbacksOfAWrite) {
  cGate& gate = gate_;
  ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, "OffsetX", &HoldOnCallback, &gate),
            KtrStatusOk);
  Watch("EventExposureEndTimestamp");
  ASSERT_EQ(KtrFeatureIntSet(camera_, "OffsetX", 8), KtrStatusOk);
  ASSERT_TRUE(gate.WaitEntered());
  // A burst of one event: held back, each event kept with its own values.
  for (uint64_t stamp = 1; stamp <= 300; ++stamp) {
    ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, 40000, 1, stamp, nullptr, 0), GC_ERR_SUCCESS);
  }
  // Readers see the value from before the events while the callback runs.
  for (int i = 0; i < 50; ++i) {
    int64_t value = -1;
    ASSERT_EQ(KtrFeatureIntGet(camera_, "EventExposureEndTimestamp", &value), KtrStatusOk);
    ASSERT_EQ(value, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  gate.Open();
  ASSERT_TRUE(SeenAtLeast("EventExposureEndTimestamp", 300));
  EXPECT_EQ(gate.eventValueInside, 0);
  // One callback per event, each reading its own event's stamp.
  EXPECT_EQ(seen_.Values("EventExposureEndTimestamp"), Stamps(1, 300));
}

TEST_F(CameraEvents, BackToBackEventsEachCallTheirCallbacksWithTheirOwnValues) {
  Watch("EventExposureEndTimestamp");
  Watch("EventExposureEndFrameID");
  std::vector<int64_t> stamps;
  std::vector<int64_t> frames;
  for (size_t burst : {20u, 1000u}) {
    SCOPED_TRACE(burst);
    for (size_t i = 0; i < burst; ++i) {
      const auto n = static_cast<uint16_t>(frames.size() + 1);
      const uint64_t stamp = 0x0000000100000000ull * n + 7 * n;
      ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, 40000, n, stamp, nullptr, 0), GC_ERR_SUCCESS);
      stamps.push_back(static_cast<int64_t>(stamp));
      frames.push_back(n);
    }
    ASSERT_TRUE(SeenAtLeast("EventExposureEndTimestamp", stamps.size()));
    ASSERT_TRUE(SeenAtLeast("EventExposureEndFrameID", frames.size()));
    EXPECT_EQ(seen_.Values("EventExposureEndTimestamp"), stamps);
    EXPECT_EQ(seen_.Values("EventExposureEndFrameID"), frames);
  }
  EXPECT_EQ(EventsLost(), 0);
}

TEST_F(CameraEvents, EventsDuringASlowEventCallbackAreAllDelivered) {
  ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, "EventExposureEndTimestamp",
                                           &SlowReadOnCallback, &slowReader_),
            KtrStatusOk);
  ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, 40000, 1, 1, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_TRUE(gate_.WaitEntered());
  for (uint64_t stamp = 2; stamp <= 6; ++stamp) {
    ASSERT_EQ(Sim().KSimFireCameraEvent(kCamera, 40000, 1, stamp, nullptr, 0), GC_ERR_SUCCESS);
  }
  gate_.Open();
  ASSERT_TRUE(SeenAtLeast("EventExposureEndTimestamp", 6));
  EXPECT_EQ(seen_.Values("EventExposureEndTimestamp"), Stamps(1, 6));
}

TEST_F(CameraEvents, AFullQueueDropsTheOldestEventsCountsAndTracesThem) {
  constexpr uint64_t kQueue = 1024;  // the default queue length
  constexpr uint64_t kDropped = 76;
  cGate& gate = gate_;
  ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, "OffsetX", &HoldOnCallback, &gate),
            KtrStatusOk);
  Watch("EventExposureEndTimestamp");
  EXPECT_EQ(EventsLost(), 0);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "OffsetX", 8), KtrStatusOk);
  ASSERT_TRUE(gate.WaitEntered());
  // Every event waits behind the held write callback: the queue fills up.
  testing::internal::CaptureStderr();
  uint64_t fired = 0;
  while (fired < kQueue + kDropped &&
         Sim().KSimFireCameraEvent(kCamera, 40000, 1, fired + 1, nullptr, 0) == GC_ERR_SUCCESS) {
    ++fired;
  }
  const bool counted = WaitUntil([&] { return EventsLost() == static_cast<int64_t>(kDropped); });
  const std::string trace = testing::internal::GetCapturedStderr();
  ASSERT_EQ(fired, kQueue + kDropped);
  ASSERT_TRUE(counted) << EventsLost();
  EXPECT_NE(trace.find("event queue full"), std::string::npos) << trace;
  gate.Open();
  ASSERT_TRUE(SeenAtLeast("EventExposureEndTimestamp", kQueue));
  EXPECT_EQ(seen_.Values("EventExposureEndTimestamp"), Stamps(kDropped + 1, kQueue + kDropped));
  EXPECT_EQ(EventsLost(), static_cast<int64_t>(kDropped));
  // The counter is read-only.
  EXPECT_EQ(KtrFeatureIntSet(camera_, "EventsLost", 0), KtrStatusAccessDenied);
}

TEST_F(CameraEvents, EachFeatureNoticeCallsTheCallbacksAgain) {
  Watch("Width");
  Watch("Height");
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Sim().KSimFireFeatureInvalidate(kCamera, 0, "WidthReg"), GC_ERR_SUCCESS);
  }
  // The same module's notices come in order: Height last.
  ASSERT_EQ(Sim().KSimFireFeatureInvalidate(kCamera, 0, "Height"), GC_ERR_SUCCESS);
  ASSERT_TRUE(SeenAtLeast("Height", 1));
  EXPECT_EQ(seen_.Count("Width"), 20u);
}

struct cCloser {
  std::atomic<int> status{1};
};

void KTR_CALL CloseOnCallback(KtrHandle camera, const char*, void* context) {
  static_cast<cCloser*>(context)->status = KtrCameraClose(camera);
}

TEST_F(CameraEvents, ACameraClosesInsideItsOwnCallback) {
  cCloser closer;
  ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, "OffsetY", &CloseOnCallback, &closer),
            KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "OffsetY", 2), KtrStatusOk);
  ASSERT_TRUE(WaitUntil([&] { return closer.status != 1; }));
  EXPECT_EQ(closer.status, KtrStatusOk);
  int64_t value = 0;
  EXPECT_EQ(KtrFeatureIntGet(camera_, "OffsetY", &value), KtrStatusInvalidHandle);
  camera_ = nullptr;
  KtrHandle again = nullptr;
  ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessControl, &again), KtrStatusOk);
  EXPECT_EQ(KtrCameraClose(again), KtrStatusOk);
}

// A producer without the union extension: each event handle has its own
// listener thread, and the events take the same way to the features.
class CameraEventsOneThreadPerEvent : public cLibraryTest {
 protected:
  CameraEventsOneThreadPerEvent()
      : folder_({"KeltraSim_NoUnion.cti"}), path_(folder_.Path()),
        sim_(cSimLibrary::PathOf("KeltraSim_NoUnion.cti")) {}
  cProducerFolder folder_;
  cSearchPath path_;
  cSimLibrary sim_;
  cSeen seen_;
};

TEST_F(CameraEventsOneThreadPerEvent, EventsAndInvalidationsReachTheCallbacks) {
  ASSERT_TRUE(sim_.Loaded()) << sim_.Error();
  StartOrFail();
  KtrHandle camera = nullptr;
  ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessControl, &camera), KtrStatusOk);
  for (const char* name : {"EventExposureEndTimestamp", "EventErrorFrameID", "PayloadSize"}) {
    ASSERT_EQ(KtrFeatureInvalidationRegister(camera, name, &ReadOnCallback, &seen_), KtrStatusOk);
  }
  ASSERT_EQ(sim_.KSimFireCameraEvent(kCamera, 40000, 3, 77, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(sim_.KSimFireCameraEvent(kCamera, 65535, 4, 78, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(sim_.KSimFireFeatureInvalidate(kCamera, 0, "WidthReg"), GC_ERR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] {
    return seen_.Count("EventErrorFrameID") == 1 && seen_.Count("PayloadSize") == 1;
  }));
  EXPECT_EQ(seen_.Values("EventExposureEndTimestamp"), std::vector<int64_t>{77});
  EXPECT_EQ(seen_.Values("EventErrorFrameID"), std::vector<int64_t>{4});
  EXPECT_EQ(KtrCameraClose(camera), KtrStatusOk);
}

}  // namespace
}  // namespace ktr_it
