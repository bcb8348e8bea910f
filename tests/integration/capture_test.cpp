// Acquisition through the public API against the simulator: the frame life
// cycle state by state, frames and their records on every delivery path,
// callbacks and their guards, waits, flushes, failures of the producer, and
// closing or shutting down while frames stream at full rate.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

constexpr const char* kCamera = "SimCam-GEV-1";
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr uint32_t kMono8 = 0x01080001;

uint64_t CallCount(cSimLibrary& sim, const char* function) {
  uint64_t count = 0;
  EXPECT_EQ(sim.KSimGetCallCount(function, &count), GC_ERR_SUCCESS) << function;
  return count;
}

// Announcements the producer let go of again: revoked alone, or with the
// read of an auto-announced frame's fill.
uint64_t Revoked(cSimLibrary& sim) {
  return CallCount(sim, "DSRevokeBuffer") + CallCount(sim, "DSGetBufferInfoAndRevoke");
}

// Frames over buffers owned by the test.
struct cFrames {
  cFrames(size_t count, size_t size) : buffers(count, std::vector<uint8_t>(size)), frames(count) {
    for (size_t i = 0; i < count; ++i) {
      frames[i].buffer = buffers[i].data();
      frames[i].bufferSize = static_cast<uint32_t>(size);
    }
  }
  KtrFrame* operator[](size_t i) { return &frames[i]; }
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<KtrFrame> frames;
};

// The simulator's pattern: the frame id in the first 8 bytes, then byte i
// holds (i + frame id) mod 256.
bool HoldsPattern(const KtrFrame& frame) {
  const auto* bytes = static_cast<const uint8_t*>(frame.buffer);
  uint64_t id = 0;
  std::memcpy(&id, bytes, sizeof id);
  if (id != frame.frameId) return false;
  for (uint32_t i = 8; i < frame.imageSize; ++i) {
    if (bytes[i] != static_cast<uint8_t>(i + frame.frameId)) return false;
  }
  return true;
}

// The camera opened with small frames; free-running while `freeRun`.
class CaptureTest : public cLibraryTest {
 protected:
  void SetUp() override { OpenCamera(Sim()); }
  void TearDown() override {
    if (camera_) KtrCameraClose(camera_);
    if (sim_) sim_->KSimSetCameraFreeRunning(kCamera, 0);
    cLibraryTest::TearDown();
  }
  void OpenCamera(cSimLibrary& sim, KtrAccessMode mode = KtrAccessControl) {
    sim_ = &sim;
    StartOrFail();
    ASSERT_EQ(KtrCameraOpen(kCamera, mode, &camera_), KtrStatusOk);
    if (mode != KtrAccessBasicControl) {
      ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", kWidth), KtrStatusOk);
      ASSERT_EQ(KtrFeatureIntSet(camera_, "Height", kHeight), KtrStatusOk);
    }
  }
  void FreeRun(bool on) { ASSERT_EQ(sim_->KSimSetCameraFreeRunning(kCamera, on ? 1 : 0), GC_ERR_SUCCESS); }
  // Frames only on TriggerSoftware.
  void Triggered() { ASSERT_EQ(KtrFeatureEnumSet(camera_, "TriggerMode", "On"), KtrStatusOk); }
  void Trigger() { ASSERT_EQ(KtrFeatureCommandRun(camera_, "TriggerSoftware"), KtrStatusOk); }
  // TLParamsLocked is no feature: what shows it is Width, which it locks.
  int64_t Locked() { return WidthLocked(camera_); }

 public:
  static int64_t WidthLocked(KtrHandle camera) {
    KtrBool readable = 0, writable = 0;
    EXPECT_EQ(KtrFeatureAccessQuery(camera, "Width", &readable, &writable), KtrStatusOk);
    return writable ? 0 : 1;
  }

 protected:

  cSimLibrary* sim_ = nullptr;
  KtrHandle camera_ = nullptr;
};

TEST_F(CaptureTest, FrameLifeCycleStateByState) {
  cFrames frames(3, kWidth * kHeight);
  KtrFrame* a = frames[0];
  KtrFrame* b = frames[1];
  KtrFrame* c = frames[2];
  // Argument checks, in order.
  EXPECT_EQ(KtrFrameAnnounce(nullptr, a, sizeof(KtrFrame)), KtrStatusInvalidHandle);
  EXPECT_EQ(KtrFrameAnnounce(camera_, nullptr, sizeof(KtrFrame)), KtrStatusNullPointer);
  EXPECT_EQ(KtrFrameAnnounce(camera_, a, 0), KtrStatusNullPointer);
  EXPECT_EQ(KtrFrameAnnounce(camera_, a, 96), KtrStatusSizeMismatch);
  EXPECT_EQ(KtrFrameAnnounce(KtrSystemHandle, a, sizeof(KtrFrame)), KtrStatusNotCamera);
  KtrFrame empty{};
  EXPECT_EQ(KtrFrameAnnounce(camera_, &empty, sizeof(KtrFrame)), KtrStatusNullPointer);
  EXPECT_EQ(KtrCaptureFrameQueue(camera_, &empty, nullptr), KtrStatusNullPointer);
  EXPECT_EQ(KtrCaptureFrameQueue(camera_, nullptr, nullptr), KtrStatusNullPointer);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, nullptr, 0), KtrStatusNullPointer);
  EXPECT_EQ(KtrFrameRevoke(camera_, nullptr), KtrStatusNullPointer);
  EXPECT_EQ(KtrFrameRevoke(nullptr, a), KtrStatusInvalidHandle);
  EXPECT_EQ(KtrFrameRevokeAll(nullptr), KtrStatusInvalidHandle);
  EXPECT_EQ(KtrCaptureStart(KtrSystemHandle), KtrStatusNotCamera);

  // Unknown.
  EXPECT_EQ(KtrFrameRevoke(camera_, a), KtrStatusUnknownId);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, a, 0), KtrStatusIncomplete);  // idle
  EXPECT_EQ(KtrCaptureEnd(camera_), KtrStatusFailed);
  // Announced.
  ASSERT_EQ(KtrFrameAnnounce(camera_, a, sizeof(KtrFrame)), KtrStatusOk);
  EXPECT_EQ(KtrFrameAnnounce(camera_, a, sizeof(KtrFrame)), KtrStatusFailed);
  ASSERT_EQ(KtrFrameAnnounce(camera_, b, sizeof(KtrFrame)), KtrStatusOk);
  ASSERT_EQ(KtrFrameAnnounce(camera_, c, sizeof(KtrFrame)), KtrStatusOk);
  EXPECT_EQ(KtrFrameRevoke(camera_, c), KtrStatusOk);
  EXPECT_EQ(KtrFrameRevoke(camera_, c), KtrStatusUnknownId);
  // Queued, before the start.
  Triggered();
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, a, nullptr), KtrStatusOk);
  EXPECT_EQ(KtrCaptureFrameQueue(camera_, a, nullptr), KtrStatusFailed);
  EXPECT_EQ(KtrFrameRevoke(camera_, a), KtrStatusFailed);
  // Revoking all keeps the queued frame and says so; the other one goes.
  EXPECT_EQ(KtrFrameRevokeAll(camera_), KtrStatusFailed);
  EXPECT_EQ(KtrFrameRevoke(camera_, b), KtrStatusUnknownId);
  // Capturing.
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  EXPECT_EQ(KtrCaptureStart(camera_), KtrStatusFailed);
  EXPECT_EQ(Locked(), 1);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, a, 0), KtrStatusTimedOut);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, b, 0), KtrStatusUnknownId);
  // Delivered.
  Trigger();
  ASSERT_EQ(KtrCaptureFrameWait(camera_, a, 5000), KtrStatusOk);
  EXPECT_EQ(a->status, KtrFrameStatusComplete);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, a, 0), KtrStatusOk);  // and not queued again
  // Idle again.
  ASSERT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
  EXPECT_EQ(KtrCaptureEnd(camera_), KtrStatusFailed);
  EXPECT_EQ(Locked(), 0);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, a, 0), KtrStatusIncomplete);
  EXPECT_EQ(KtrFrameRevokeAll(camera_), KtrStatusOk);
  EXPECT_EQ(KtrFrameRevoke(camera_, a), KtrStatusUnknownId);
  EXPECT_EQ(CallCount(*sim_, "DSAnnounceBuffer"), Revoked(*sim_));
}

TEST_F(CaptureTest, QueueingAnnouncesForOneFill) {
  cFrames frames(1, kWidth * kHeight);
  KtrFrame* frame = frames[0];
  Triggered();
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  const uint64_t announced = CallCount(*sim_, "DSAnnounceBuffer");
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(KtrCaptureFrameQueue(camera_, frame, nullptr), KtrStatusOk);
    Trigger();
    // A fill that wins the race against the wait still answers the wait.
    ASSERT_EQ(KtrCaptureFrameWait(camera_, frame, 5000), KtrStatusOk);
    EXPECT_EQ(KtrCaptureFrameWait(camera_, frame, 0), KtrStatusOk);
    EXPECT_TRUE(HoldsPattern(*frame));
    // Revoked with its delivery: the caller's revoke does not know it.
    EXPECT_EQ(KtrFrameRevoke(camera_, frame), KtrStatusUnknownId);
  }
  EXPECT_EQ(CallCount(*sim_, "DSAnnounceBuffer"), announced + 2);
  // An announcement after that starts afresh.
  EXPECT_EQ(KtrFrameAnnounce(camera_, frame, sizeof(KtrFrame)), KtrStatusOk);
  EXPECT_EQ(KtrFrameRevoke(camera_, frame), KtrStatusOk);
}

// Waits without limit. The test's probe for "somebody waits" is itself a
// short wait, and one that is under way makes this one fail at once with -13:
// then it waits again.
KtrStatus WaitAsTheOnlyWaiter(KtrHandle camera, KtrFrame* frame) {
  KtrStatus status;
  do {
    status = KtrCaptureFrameWait(camera, frame, 0xFFFFFFFF);
  } while (status == KtrStatusFailed);
  return status;
}

TEST_F(CaptureTest, WaitsTimeOutWithdrawAndWake) {
  cFrames frames(3, kWidth * kHeight);
  Triggered();
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  ASSERT_EQ(KtrFrameAnnounce(camera_, frames[2], sizeof(KtrFrame)), KtrStatusOk);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[2], 0), KtrStatusIncomplete);  // never queued
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusOk);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 0), KtrStatusTimedOut);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 50), KtrStatusTimedOut);
  // The withdrawn semaphores are not touched by the delivery; the next
  // waiter gets it.
  Trigger();
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 5000), KtrStatusOk);

  // One waiter per frame; a flush wakes it without a fill.
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[1], nullptr), KtrStatusOk);
  std::atomic<KtrStatus> waited{1};
  std::thread waiter([&] { waited = WaitAsTheOnlyWaiter(camera_, frames[1]); });
  EXPECT_TRUE(WaitUntil([&] { return KtrCaptureFrameWait(camera_, frames[1], 0) == KtrStatusFailed; }));
  ASSERT_EQ(KtrCaptureQueueFlush(camera_), KtrStatusOk);
  waiter.join();
  EXPECT_EQ(waited.load(), KtrStatusIncomplete);
  // Flushed: the auto-announced frames are revoked and unknown.
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 0), KtrStatusUnknownId);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[2], 0), KtrStatusIncomplete);
  EXPECT_EQ(KtrFrameRevoke(camera_, frames[2]), KtrStatusOk);
  ASSERT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
  EXPECT_EQ(CallCount(*sim_, "DSAnnounceBuffer"), Revoked(*sim_));
}

TEST_F(CaptureTest, CloseWakesWaitersAndRevokesEverything) {
  cFrames frames(2, kWidth * kHeight);
  Triggered();
  ASSERT_EQ(KtrFrameAnnounce(camera_, frames[0], sizeof(KtrFrame)), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[1], nullptr), KtrStatusOk);
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  std::atomic<KtrStatus> waited{1};
  std::thread waiter([&] { waited = WaitAsTheOnlyWaiter(camera_, frames[0]); });
  EXPECT_TRUE(WaitUntil([&] { return KtrCaptureFrameWait(camera_, frames[0], 0) == KtrStatusFailed; }));
  ASSERT_EQ(KtrCameraClose(camera_), KtrStatusOk);
  camera_ = nullptr;
  waiter.join();
  EXPECT_EQ(waited.load(), KtrStatusIncomplete);
  EXPECT_EQ(CallCount(*sim_, "DSAnnounceBuffer"), Revoked(*sim_));
  EXPECT_EQ(CallCount(*sim_, "DSStopAcquisition"), 1u);
}

// A frame callback that waits for another frame, which is never filled,
// until the camera closes.
struct cWaitingCallback {
  KtrFrame* other = nullptr;
  std::atomic<KtrStatus> waited{1};
  static void KTR_CALL OnFrame(KtrHandle camera, KtrFrame* frame) {
    auto* self = static_cast<cWaitingCallback*>(frame->userData[0]);
    self->waited = KtrCaptureFrameWait(camera, self->other, 30000);
  }
};

TEST_F(CaptureTest, CloseWakesAWaitInsideAFrameCallbackAtOnce) {
  cFrames frames(2, kWidth * kHeight);
  cWaitingCallback callback;
  callback.other = frames[1];
  frames[0]->userData[0] = &callback;
  Triggered();
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], &cWaitingCallback::OnFrame), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[1], nullptr), KtrStatusOk);
  Trigger();  // fills the first frame only
  // The callback waits: a second waiter is refused.
  ASSERT_TRUE(WaitUntil([&] { return KtrCaptureFrameWait(camera_, frames[1], 0) == KtrStatusFailed; }));
  // A wait without limit takes the same path; this one's limit keeps a
  // faulty close from blocking for good.
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(KtrCameraClose(camera_), KtrStatusOk);
  camera_ = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  EXPECT_EQ(callback.waited.load(), KtrStatusIncomplete);
}

// Frames in heap blocks of their own, so that a write into a freed one shows
// (AddressSanitizer).
struct cHeapFrames {
  cHeapFrames(size_t count, size_t size) : buffers(count), frames(count) {
    for (size_t i = 0; i < count; ++i) {
      buffers[i].reset(new uint8_t[size]);
      frames[i].buffer = buffers[i].get();
      frames[i].bufferSize = static_cast<uint32_t>(size);
    }
  }
  KtrFrame* operator[](size_t i) { return &frames[i]; }
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  std::vector<KtrFrame> frames;
};

bool AllBytesAre(const uint8_t* bytes, size_t size, uint8_t value) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

// Flushing while large frames stream as fast as the producer fills them, so
// that one is being filled at the flush. Afterwards the producer holds none
// of them: they are the caller's at once (revoked at once, when announced),
// two are freed, the other two keep what the caller wrote into them and can
// be queued again.
TEST_F(CaptureTest, FlushWhileStreamingTakesEveryFrameBack) {
  constexpr uint32_t kBigWidth = 1280, kBigHeight = 1024;
  constexpr size_t kBigSize = size_t{kBigWidth} * kBigHeight * 2;
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", kBigWidth), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Height", kBigHeight), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumSet(camera_, "PixelFormat", "Mono16"), KtrStatusOk);
  FreeRun(true);
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  for (bool announced : {false, true}) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string(announced ? "announced" : "announced by queueing") + ", round " +
                   std::to_string(round));
      cHeapFrames frames(4, kBigSize);
      for (KtrFrame& frame : frames.frames) {
        if (announced) {
          ASSERT_EQ(KtrFrameAnnounce(camera_, &frame, sizeof frame), KtrStatusOk);
        }
        ASSERT_EQ(KtrCaptureFrameQueue(camera_, &frame, nullptr), KtrStatusOk);
      }
      // Each delivered frame is queued again at once: the producer always
      // has buffers to fill.
      for (size_t i = 0; i < 8; ++i) {
        ASSERT_EQ(KtrCaptureFrameWait(camera_, frames[i % 4], 5000), KtrStatusOk);
        ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[i % 4], nullptr), KtrStatusOk);
      }
      ASSERT_EQ(KtrCaptureQueueFlush(camera_), KtrStatusOk);
      for (size_t i = 0; announced && i < 4; ++i) {
        EXPECT_EQ(KtrFrameRevoke(camera_, frames[i]), KtrStatusOk) << "frame " << i;
      }
      // The fill under way at the flush is of frame 0 or 1 (they come next
      // after frame 3): they are freed in every other round, and kept and
      // looked at in the others.
      const size_t freed = round % 2 == 0 ? 0 : 2;
      const size_t kept = 2 - freed;
      for (auto& buffer : frames.buffers) std::memset(buffer.get(), 0x5a, kBigSize);
      frames.buffers[freed].reset();
      frames.buffers[freed + 1].reset();
      // Two fills after the flush: the producer fills one buffer at a time,
      // so a fill under way at the flush would have ended by then.
      cHeapFrames probes(2, kBigSize);
      for (KtrFrame& probe : probes.frames) {
        ASSERT_EQ(KtrCaptureFrameQueue(camera_, &probe, nullptr), KtrStatusOk);
      }
      for (KtrFrame& probe : probes.frames) {
        ASSERT_EQ(KtrCaptureFrameWait(camera_, &probe, 5000), KtrStatusOk);
      }
      for (size_t i : {kept, kept + 1}) {
        EXPECT_TRUE(AllBytesAre(frames.buffers[i].get(), kBigSize, 0x5a)) << "frame " << i;
        ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[i], nullptr), KtrStatusOk);
        ASSERT_EQ(KtrCaptureFrameWait(camera_, frames[i], 5000), KtrStatusOk);
        EXPECT_EQ(frames[i]->imageSize, kBigSize);
        EXPECT_TRUE(HoldsPattern(*frames[i]));
      }
    }
  }
  ASSERT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
  EXPECT_EQ(CallCount(*sim_, "DSAnnounceBuffer"), Revoked(*sim_));
}

// A flush the producer fails: without a stop nothing is flushed; a frame it
// will not revoke stays announced (and its announcement serves the next
// queueing); without a start again the acquisition has ended.
TEST_F(CaptureTest, AFlushTheProducerFailsSaysWhatItLeft) {
  cFrames frames(2, kWidth * kHeight);
  Triggered();
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusOk);
  ASSERT_EQ(sim_->KSimFailNextCalls("DSStopAcquisition", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  EXPECT_EQ(KtrCaptureQueueFlush(camera_), KtrStatusIoFailure);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 0), KtrStatusTimedOut);  // still queued

  ASSERT_EQ(sim_->KSimFailNextCalls("DSRevokeBuffer", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  EXPECT_EQ(KtrCaptureQueueFlush(camera_), KtrStatusIoFailure);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 0), KtrStatusIncomplete);  // known, flushed
  const uint64_t announced = CallCount(*sim_, "DSAnnounceBuffer");
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusOk);
  EXPECT_EQ(CallCount(*sim_, "DSAnnounceBuffer"), announced);
  Trigger();
  ASSERT_EQ(KtrCaptureFrameWait(camera_, frames[0], 5000), KtrStatusOk);
  EXPECT_TRUE(HoldsPattern(*frames[0]));
  EXPECT_EQ(KtrFrameRevoke(camera_, frames[0]), KtrStatusUnknownId);  // revoked with its fill

  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[1], nullptr), KtrStatusOk);
  ASSERT_EQ(sim_->KSimFailNextCalls("DSStartAcquisition", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  EXPECT_EQ(KtrCaptureQueueFlush(camera_), KtrStatusIoFailure);
  EXPECT_EQ(Locked(), 0);
  EXPECT_EQ(KtrCaptureEnd(camera_), KtrStatusFailed);
  EXPECT_EQ(KtrFrameRevoke(camera_, frames[1]), KtrStatusUnknownId);  // flushed all the same
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  ASSERT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
  // Every announcement was let go of, one revoke having failed.
  EXPECT_EQ(CallCount(*sim_, "DSAnnounceBuffer") + 1, Revoked(*sim_));
}

// A callback that records what it was called for and queues the frame again.
struct cStream {
  std::mutex lock;
  std::vector<uint64_t> ids;
  std::atomic<uint32_t> count{0};
  std::atomic<uint32_t> bad{0};     // records or pixels that do not match
  std::atomic<bool> requeue{true};
  std::atomic<bool> closed{false};
  std::atomic<uint32_t> late{0};    // callbacks after the close returned
  std::atomic<KtrStatus> lastQueue{KtrStatusOk};
  uint32_t width = kWidth, height = kHeight;
  bool checkPixels = true;

  static void KTR_CALL OnFrame(KtrHandle camera, KtrFrame* frame) {
    auto* self = static_cast<cStream*>(frame->userData[0]);
    if (self->closed) ++self->late;
    const bool fine = frame->status == KtrFrameStatusComplete && frame->width == self->width &&
                      frame->height == self->height && frame->offsetX == 0 && frame->offsetY == 0 &&
                      frame->pixelFormat == kMono8 && frame->imageSize == self->width * self->height &&
                      frame->validFields == 15 && frame->timestamp != 0 &&
                      (!self->checkPixels || HoldsPattern(*frame));
    if (!fine) ++self->bad;
    {
      std::lock_guard<std::mutex> hold(self->lock);
      self->ids.push_back(frame->frameId);
    }
    ++self->count;
    if (self->requeue) self->lastQueue = KtrCaptureFrameQueue(camera, frame, &OnFrame);
  }
  void Attach(cFrames& frames) {
    for (KtrFrame& frame : frames.frames) frame.userData[0] = this;
  }
};

// The same stream on every delivery path: the union listener, one listener
// thread per event, and a producer without the record info (the record is
// assembled from the standard buffer infos).
class CapturePaths : public CaptureTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    const std::string file = GetParam();
    if (file == "KeltraSim.cti") {
      OpenCamera(Sim());
      return;
    }
    folder_ = std::make_unique<cProducerFolder>(std::vector<std::string>{file});
    path_ = std::make_unique<cSearchPath>(folder_->Path());
    own_ = std::make_unique<cSimLibrary>(cSimLibrary::PathOf(file));
    ASSERT_TRUE(own_->Loaded()) << own_->Error();
    OpenCamera(*own_);
  }
  void TearDown() override {
    CaptureTest::TearDown();
    sim_ = nullptr;
    own_.reset();
    path_.reset();
    folder_.reset();
  }
  std::unique_ptr<cProducerFolder> folder_;
  std::unique_ptr<cSearchPath> path_;
  std::unique_ptr<cSimLibrary> own_;
};

TEST_P(CapturePaths, FramesArriveInOrderWithTheirRecords) {
  cFrames frames(4, kWidth * kHeight);
  cStream stream;
  stream.Attach(frames);
  for (KtrFrame& frame : frames.frames) {
    ASSERT_EQ(KtrFrameAnnounce(camera_, &frame, sizeof(KtrFrame)), KtrStatusOk);
    ASSERT_EQ(KtrCaptureFrameQueue(camera_, &frame, &cStream::OnFrame), KtrStatusOk);
  }
  FreeRun(true);
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  ASSERT_TRUE(WaitUntil([&] { return stream.count >= 300; }));
  stream.requeue = false;
  ASSERT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
  // Callbacks still pending run after the end; the close waits for them.
  ASSERT_EQ(KtrCameraClose(camera_), KtrStatusOk);
  camera_ = nullptr;
  EXPECT_EQ(stream.bad.load(), 0u);
  EXPECT_EQ(stream.lastQueue.load(), KtrStatusOk);
  std::lock_guard<std::mutex> hold(stream.lock);
  for (size_t i = 1; i < stream.ids.size(); ++i) {
    ASSERT_EQ(stream.ids[i], stream.ids[i - 1] + 1) << "at " << i;
  }
}

TEST_P(CapturePaths, IncompleteFramesAreMarked) {
  cFrames frames(1, kWidth * kHeight);
  Triggered();
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  ASSERT_EQ(sim_->KSimInjectIncompleteFrames(kCamera, 1), GC_ERR_SUCCESS);
  for (int32_t expected : {KtrFrameStatusIncomplete, KtrFrameStatusComplete}) {
    ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusOk);
    Trigger();
    ASSERT_EQ(KtrCaptureFrameWait(camera_, frames[0], 5000), KtrStatusOk);
    EXPECT_EQ(frames[0]->status, expected);
  }
  EXPECT_EQ(frames[0]->imageSize, kWidth * kHeight);
}

INSTANTIATE_TEST_SUITE_P(Listeners, CapturePaths,
                         ::testing::Values("KeltraSim.cti", "KeltraSim_NoUnion.cti",
                                           "KeltraSim_NoInfoRecord.cti"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// What a frame callback may and may not call.
struct cGuarded {
  std::atomic<bool> done{false};
  KtrStatus announce = 1, revoke = 1, revokeAll = 1, start = 1, end = 1, open = 1, close = 1;
  KtrStatus queue = 1, wait = 1, feature = 1;
  static void KTR_CALL OnFrame(KtrHandle camera, KtrFrame* frame) {
    auto* self = static_cast<cGuarded*>(frame->userData[0]);
    if (self->done) return;
    KtrFrame other{};
    other.buffer = frame->buffer;
    other.bufferSize = frame->bufferSize;
    KtrHandle opened = nullptr;
    self->announce = KtrFrameAnnounce(camera, &other, sizeof other);
    self->revoke = KtrFrameRevoke(camera, frame);
    self->revokeAll = KtrFrameRevokeAll(camera);
    self->start = KtrCaptureStart(camera);
    self->end = KtrCaptureEnd(camera);
    self->open = KtrCameraOpen(kCamera, KtrAccessControl, &opened);
    self->close = KtrCameraClose(camera);
    int64_t width = 0;
    self->feature = KtrFeatureIntGet(camera, "Width", &width);
    self->queue = KtrCaptureFrameQueue(camera, frame, nullptr);
    self->wait = KtrCaptureFrameWait(camera, frame, 0);
    self->done = true;
  }
};

TEST_F(CaptureTest, FrameCallbacksMayQueueAndWaitOnly) {
  cFrames frames(1, kWidth * kHeight);
  cGuarded guarded;
  frames[0]->userData[0] = &guarded;
  Triggered();
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], &cGuarded::OnFrame), KtrStatusOk);
  Trigger();
  ASSERT_TRUE(WaitUntil([&] { return guarded.done.load(); }));
  for (KtrStatus status : {guarded.announce, guarded.revoke, guarded.revokeAll, guarded.start,
                           guarded.end, guarded.open, guarded.close}) {
    EXPECT_EQ(status, KtrStatusCallNotAllowed);
  }
  EXPECT_EQ(guarded.feature, KtrStatusOk);
  EXPECT_EQ(guarded.queue, KtrStatusOk);
  EXPECT_EQ(guarded.wait, KtrStatusTimedOut);
  // Queued again from the callback: the next trigger fills it.
  Trigger();
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 5000), KtrStatusOk);
}

// A callback that holds on inside until the test lets it go.
struct cHeld {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  static void KTR_CALL OnFrame(KtrHandle, KtrFrame* frame) {
    auto* self = static_cast<cHeld*>(frame->userData[0]);
    std::unique_lock<std::mutex> hold(self->lock);
    self->entered = true;
    self->changed.notify_all();
    self->changed.wait(hold, [self] { return self->released; });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(10), [this] { return entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  }
};

TEST_F(CaptureTest, AnAnnouncedFrameStaysWhileItsCallbackRuns) {
  cFrames frames(1, kWidth * kHeight);
  cHeld held;
  frames[0]->userData[0] = &held;
  Triggered();
  ASSERT_EQ(KtrFrameAnnounce(camera_, frames[0], sizeof(KtrFrame)), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], &cHeld::OnFrame), KtrStatusOk);
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  Trigger();
  ASSERT_TRUE(held.WaitEntered());
  ASSERT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
  // The callback is reading the frame: it is not the caller's yet.
  EXPECT_EQ(KtrFrameRevoke(camera_, frames[0]), KtrStatusFailed);
  EXPECT_EQ(KtrFrameRevokeAll(camera_), KtrStatusFailed);
  held.Release();
  EXPECT_TRUE(WaitUntil([&] { return KtrFrameRevokeAll(camera_) == KtrStatusOk; }));
  EXPECT_EQ(KtrFrameRevoke(camera_, frames[0]), KtrStatusUnknownId);
}

TEST_F(CaptureTest, ProducerFailuresAreUndone) {
  cFrames frames(2, kWidth * kHeight);
  // A failed start leaves the camera idle and unlocked.
  ASSERT_EQ(sim_->KSimFailNextCalls("DSStartAcquisition", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  EXPECT_EQ(KtrCaptureStart(camera_), KtrStatusIoFailure);
  EXPECT_EQ(Locked(), 0);
  EXPECT_EQ(KtrCaptureEnd(camera_), KtrStatusFailed);
  // A refused queueing of an unannounced frame revokes it again.
  const uint64_t revoked = CallCount(*sim_, "DSRevokeBuffer");
  ASSERT_EQ(sim_->KSimFailNextCalls("DSQueueBuffer", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  EXPECT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusIoFailure);
  EXPECT_EQ(CallCount(*sim_, "DSRevokeBuffer"), revoked + 1);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 0), KtrStatusIncomplete);
  // A refused announcement leaves nothing behind.
  ASSERT_EQ(sim_->KSimFailNextCalls("DSAnnounceBuffer", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  EXPECT_EQ(KtrFrameAnnounce(camera_, frames[1], sizeof(KtrFrame)), KtrStatusIoFailure);
  EXPECT_EQ(KtrFrameRevoke(camera_, frames[1]), KtrStatusUnknownId);
  // A failed stop leaves it capturing.
  Triggered();
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  ASSERT_EQ(sim_->KSimFailNextCalls("DSStopAcquisition", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  EXPECT_EQ(KtrCaptureEnd(camera_), KtrStatusIoFailure);
  EXPECT_EQ(KtrCaptureStart(camera_), KtrStatusFailed);
  EXPECT_EQ(Locked(), 1);

  // No information about a fill: the frame is still delivered, marked.
  ASSERT_EQ(KtrFrameAnnounce(camera_, frames[1], sizeof(KtrFrame)), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[1], nullptr), KtrStatusOk);
  ASSERT_EQ(sim_->KSimFailNextCalls("DSGetBufferInfo", 1000, GC_ERR_IO), GC_ERR_SUCCESS);
  Trigger();
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[1], 5000), KtrStatusOk);
  ASSERT_EQ(sim_->KSimFailNextCalls("DSGetBufferInfo", 0, GC_ERR_IO), GC_ERR_SUCCESS);
  EXPECT_EQ(frames[1]->status, KtrFrameStatusNoInformation);
  EXPECT_EQ(frames[1]->validFields, 0u);
  EXPECT_EQ(frames[1]->imageSize, 0u);
  // The next fill is read from the standard infos.
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[1], nullptr), KtrStatusOk);
  Trigger();
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[1], 5000), KtrStatusOk);
  EXPECT_EQ(frames[1]->status, KtrFrameStatusComplete);
  EXPECT_EQ(frames[1]->validFields, 15u);
  EXPECT_EQ(frames[1]->imageSize, kWidth * kHeight);

  // The one-call read-and-revoke fails: read on its own, revoked anyway.
  const uint64_t before = CallCount(*sim_, "DSRevokeBuffer");
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusOk);
  ASSERT_EQ(sim_->KSimFailNextCalls("DSGetBufferInfoAndRevoke", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  Trigger();
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 5000), KtrStatusOk);
  EXPECT_EQ(frames[0]->status, KtrFrameStatusComplete);
  EXPECT_TRUE(HoldsPattern(*frames[0]));
  EXPECT_EQ(CallCount(*sim_, "DSRevokeBuffer"), before + 1);
}

TEST_F(CaptureTest, CameraWithoutFeaturesCapturesWithoutTheLock) {
  ASSERT_EQ(KtrCameraClose(camera_), KtrStatusOk);
  camera_ = nullptr;
  cLibraryTest::TearDown();
  OpenCamera(Sim(), KtrAccessBasicControl);
  // Room for the built-in size, 640 x 480 Mono8.
  cFrames frames(1, 640 * 480);
  FreeRun(true);
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusOk);
  EXPECT_EQ(KtrCaptureFrameWait(camera_, frames[0], 5000), KtrStatusOk);
  EXPECT_EQ(frames[0]->status, KtrFrameStatusComplete);
  EXPECT_EQ(frames[0]->imageSize, frames[0]->width * frames[0]->height);
  EXPECT_TRUE(HoldsPattern(*frames[0]));
  EXPECT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
}

TEST_F(CaptureTest, ConfigurationAccessHasNoStream) {
  ASSERT_EQ(KtrCameraClose(camera_), KtrStatusOk);
  ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessConfigOnly, &camera_), KtrStatusOk);
  cFrames frames(1, 16);
  EXPECT_EQ(KtrCaptureStart(camera_), KtrStatusUnimplemented);
  EXPECT_EQ(KtrFrameAnnounce(camera_, frames[0], sizeof(KtrFrame)), KtrStatusUnimplemented);
  EXPECT_EQ(KtrCaptureFrameQueue(camera_, frames[0], nullptr), KtrStatusUnimplemented);
  EXPECT_EQ(KtrCaptureQueueFlush(camera_), KtrStatusUnimplemented);
}

// A Camera Link producer configured through "CL Config" captures by locking
// its transport parameters only.
class CaptureClConfig : public cLibraryTest {
 protected:
  CaptureClConfig()
      : folder_({"KeltraSim_CL.cti"}), path_(folder_.Path()),
        sim_(cSimLibrary::PathOf("KeltraSim_CL.cti")) {}
  cProducerFolder folder_;
  cSearchPath path_;
  cSimLibrary sim_;
};

TEST_F(CaptureClConfig, StartAndEndToggleTheLockOnly) {
  ASSERT_TRUE(sim_.Loaded()) << sim_.Error();
  StartOrFail();
  uint32_t count = 0;
  ASSERT_EQ(KtrCamerasList(nullptr, 0, &count, sizeof(KtrCameraInfo)), KtrStatusOk);
  ASSERT_GT(count, 0u);
  KtrCameraInfo info{};
  uint32_t filled = 0;
  ASSERT_EQ(KtrCamerasList(&info, 1, &filled, sizeof info), count > 1 ? KtrStatusTruncated : KtrStatusOk);
  KtrHandle camera = nullptr;
  ASSERT_EQ(KtrCameraOpen(info.id, KtrAccessControl, &camera), KtrStatusOk);
  EXPECT_EQ(CaptureTest::WidthLocked(camera), 0);
  ASSERT_EQ(KtrCaptureStart(camera), KtrStatusOk);
  EXPECT_EQ(CaptureTest::WidthLocked(camera), 1);
  EXPECT_EQ(KtrCaptureStart(camera), KtrStatusFailed);
  ASSERT_EQ(KtrCaptureEnd(camera), KtrStatusOk);
  EXPECT_EQ(CaptureTest::WidthLocked(camera), 0);
  uint64_t calls = 1;
  EXPECT_EQ(sim_.KSimGetCallCount("DSStartAcquisition", &calls), GC_ERR_SUCCESS);
  EXPECT_EQ(calls, 0u);
  EXPECT_EQ(KtrCameraClose(camera), KtrStatusOk);
}

// Closing and shutting down while frames stream as fast as the producer can
// fill them, with every callback queueing its frame again.
TEST_F(CaptureTest, CloseAndShutdownWhileStreaming) {
  for (bool shutdown : {false, true}) {
    for (int round = 0; round < 3; ++round) {
      if (!camera_) OpenCamera(Sim());
      cFrames frames(8, kWidth * kHeight);
      cStream stream;
      stream.checkPixels = false;
      stream.Attach(frames);
      FreeRun(true);
      for (KtrFrame& frame : frames.frames) {
        ASSERT_EQ(KtrCaptureFrameQueue(camera_, &frame, &cStream::OnFrame), KtrStatusOk);
      }
      ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
      ASSERT_TRUE(WaitUntil([&] { return stream.count >= 200; }));
      if (shutdown) {
        KtrShutdown();
      } else {
        ASSERT_EQ(KtrCameraClose(camera_), KtrStatusOk);
      }
      stream.closed = true;
      camera_ = nullptr;
      const uint32_t seen = stream.count;
      // Nothing is left to call back: a late callback would show here.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(stream.late.load(), 0u);
      EXPECT_EQ(stream.count.load(), seen);
      EXPECT_EQ(stream.bad.load(), 0u);
      if (!shutdown) {
        EXPECT_EQ(CallCount(Sim(), "DSAnnounceBuffer"), Revoked(Sim()));
      }
    }
  }
}

}  // namespace
}  // namespace ktr_it
