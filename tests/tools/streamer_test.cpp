// The tool's streamer in process against the simulator, whose faults the
// test can inject: counts, stopping, and a clean camera after a failure.
#include <gtest/gtest.h>

#include <cstdlib>

#include "KeltraC.h"
#include "cSimLibrary.h"
#include "cStreamer.h"
#include "cToolError.h"

namespace ktr_tool_test {
namespace {

// Runs the streamer inside the test process, where the simulator's own functions can pace the
// camera, inject faults and count calls. SetUp opens a small, free-running camera, each test
// passes options to cStreamer, and Run returns the statistics to compare. Apart from the failed
// queue, each case runs with useCallback both true and false. Call counts start at zero in SetUp
// and add up over all streams of a test, so buffers can be balanced at its end.
constexpr const char* kCamera = "SimCam-GEV-1";

class Streamer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before KtrStartup, which needs the path to find the simulator.
    setenv("GENICAM_GENTL64_PATH", KTR_SIM_DIR, 1);
    ASSERT_EQ(KtrStartup(), KtrStatusOk);
    ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessControl, &camera_), KtrStatusOk);
    // 64 x 32 pixels of one byte make 2048 bytes a frame, the number behind the byte counts below.
    ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", 64), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(camera_, "Height", 32), KtrStatusOk);
    ASSERT_EQ(Sim().KSimSetCameraFreeRunning(kCamera, 1), GC_ERR_SUCCESS);
    // Comes last, so that the counts cover the test's own streams and not the opening of the
    // camera.
    ASSERT_EQ(Sim().KSimResetCallCounts(), GC_ERR_SUCCESS);
  }
  // Also runs when an assertion in SetUp failed, which is why camera_ may still be null here.
  void TearDown() override {
    Sim().KSimSetCameraFreeRunning(kCamera, 0);
    if (camera_) KtrCameraClose(camera_);
    KtrShutdown();
  }
  static cSimLibrary& Sim() { return cSimLibrary::Default(); }
  static uint64_t Calls(const char* function) {
    uint64_t count = 0;
    // A fatal assertion cannot be used in a function that returns a value, so a failed query is
    // recorded and 0 is returned.
    EXPECT_EQ(Sim().KSimGetCallCount(function, &count), GC_ERR_SUCCESS);
    return count;
  }
  // Every buffer the stream announced was given back.
  static void ExpectAllRevoked() {
    // Without this check, a stream that announced no buffer at all would pass as 0 equals 0.
    EXPECT_GT(Calls("DSAnnounceBuffer"), 0u);
    EXPECT_EQ(Calls("DSAnnounceBuffer"), Calls("DSRevokeBuffer"));
  }

  KtrHandle camera_ = nullptr;
};

TEST_F(Streamer, CountsIncompleteFramesInBothModes) {
  for (bool useCallback : {true, false}) {
    ASSERT_EQ(Sim().KSimInjectIncompleteFrames(kCamera, 3), GC_ERR_SUCCESS);
    ktrtool::cStreamOptions options;
    options.frames = 20;
    options.buffers = 4;
    options.useCallback = useCallback;
    const ktrtool::cStreamStats stats = ktrtool::cStreamer(camera_, options).Run();
    EXPECT_EQ(stats.frames, 20u) << useCallback;
    EXPECT_EQ(stats.incomplete, 3u) << useCallback;
    EXPECT_EQ(stats.complete, 17u) << useCallback;
    EXPECT_EQ(stats.lost, 0u) << useCallback;
    // The 17 complete frames give 34816 bytes. The 3 incomplete ones count with the half that
    // arrived, 1024 each, so the total is 37888.
    EXPECT_EQ(stats.bytes, 17u * 64 * 32 + 3u * 64 * 16) << useCallback;
  }
  ExpectAllRevoked();
}

TEST_F(Streamer, TheHookEndsTheStreamAtItsFrame) {
  for (bool useCallback : {true, false}) {
    ktrtool::cStreamOptions options;
    options.useCallback = useCallback;
    uint64_t seen = 0;
    const ktrtool::cStreamStats stats =
        ktrtool::cStreamer(camera_, options).Run([&](const KtrFrame&) { return ++seen < 5; });
    EXPECT_EQ(seen, 5u) << useCallback;
    EXPECT_EQ(stats.frames, 5u) << useCallback;
  }
  ExpectAllRevoked();
}

TEST_F(Streamer, AFailedQueueLeavesTheCameraIdleAndEveryBufferRevoked) {
  // Just one call fails, so the first stream breaks while it queues its buffers and the second
  // finds the simulator working again.
  ASSERT_EQ(Sim().KSimFailNextCalls("DSQueueBuffer", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  ktrtool::cStreamOptions options;
  options.frames = 10;
  EXPECT_THROW(ktrtool::cStreamer(camera_, options).Run(), ktrtool::cToolError);
  ExpectAllRevoked();
  // Nothing is left running: a new stream starts and ends normally.
  const ktrtool::cStreamStats stats = ktrtool::cStreamer(camera_, options).Run();
  EXPECT_EQ(stats.frames, 10u);
  ExpectAllRevoked();
}

TEST_F(Streamer, RatesCountTheIntervalsFromTheFirstFrameToTheLast) {
  // Paced at 30 Hz: two frames are one interval apart, so 30 fps, not 60.
  ASSERT_EQ(Sim().KSimSetCameraFreeRunning(kCamera, 0), GC_ERR_SUCCESS);
  for (bool useCallback : {true, false}) {
    ktrtool::cStreamOptions options;
    options.frames = 2;
    options.useCallback = useCallback;
    const ktrtool::cStreamStats stats = ktrtool::cStreamer(camera_, options).Run();
    ASSERT_EQ(stats.frames, 2u) << useCallback;
    EXPECT_GT(stats.FramesPerSecond(), 15.0) << useCallback;
    EXPECT_LT(stats.FramesPerSecond(), 45.0) << useCallback;
    // The span starts at the first frame, so only the second frame's 2048 bytes belong to it.
    // Counting both would double the data rate.
    EXPECT_EQ(stats.spanBytes, 64u * 32) << useCallback;
    EXPECT_GT(stats.MegabytesPerSecond(), 0.0) << useCallback;
  }
}

TEST_F(Streamer, OneBufferUnderrunsAtEveryFrameAndEveryFrameHasALatency) {
  for (bool useCallback : {true, false}) {
    ktrtool::cStreamOptions options;
    options.frames = 10;
    options.buffers = 1;
    options.useCallback = useCallback;
    const ktrtool::cStreamStats stats = ktrtool::cStreamer(camera_, options).Run();
    // The single buffer leaves the queue empty whenever it is delivered, so underruns equal
    // frames.
    EXPECT_EQ(stats.underruns, 10u) << useCallback;
    EXPECT_EQ(stats.latency.frames, 10u) << useCallback;
    EXPECT_GE(stats.latency.median, 0.0) << useCallback;
    EXPECT_LE(stats.latency.median, stats.latency.p99) << useCallback;
    EXPECT_LE(stats.latency.p99, stats.latency.max) << useCallback;
  }
  // Enough buffers for the whole stream: the queue never runs dry.
  ktrtool::cStreamOptions options;
  options.frames = 4;
  options.buffers = 8;
  // Back to the paced camera, because the loop above used the free-running one from SetUp.
  ASSERT_EQ(Sim().KSimSetCameraFreeRunning(kCamera, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(ktrtool::cStreamer(camera_, options).Run().underruns, 0u);
}

}  // namespace
}  // namespace ktr_tool_test
