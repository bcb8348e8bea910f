// What streaming leaves behind in memory, through the public API against the
// simulator: the camera's frames map keeps a bounded number of fills of
// frames queueing announced, and the recycling registry a bounded number of
// spare stream buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "CallFrame.h"
#include "KeltraC.h"
#include "cSimLibrary.h"
#include "ktr/acquisition/cCameraAcquisition.h"
#include "ktr/acquisition/cStreamBuffer.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/devices/cCameraProxy.h"
#include "llk/core/AutoreleasePool.h"

namespace {

constexpr const char* kCamera = "SimCam-GEV-1";
constexpr uint32_t kFrameSize = 64 * 48;

class FrameMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("GENICAM_GENTL64_PATH", KTR_SIM_DIR, 1);
    ASSERT_TRUE(Sim().Loaded()) << Sim().Error();
    ASSERT_EQ(KtrStartup(), KtrStatusOk);
    ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessControl, &camera_), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", 64), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(camera_, "Height", 48), KtrStatusOk);
    ASSERT_EQ(Sim().KSimSetCameraFreeRunning(kCamera, 1), GC_ERR_SUCCESS);
  }
  void TearDown() override {
    if (camera_) KtrCameraClose(camera_);
    Sim().KSimSetCameraFreeRunning(kCamera, 0);
    KtrShutdown();
  }
  static cSimLibrary& Sim() { return cSimLibrary::Default(); }

  // Entries of the camera's frames map.
  size_t Entries() const {
    llk::Ref<ktr::pProxy> camera = ktr::FindModule(ktr::pProxy::kCameraKind, camera_);
    if (!camera) return 0;
    return static_cast<ktr::cCameraActor*>(camera->GetActor())->Acquisition()->EntryCount();
  }

  KtrHandle camera_ = nullptr;
};

struct cCounted {
  static void KTR_CALL OnFrame(KtrHandle, KtrFrame* frame) {
    ++static_cast<cCounted*>(frame->userData[0])->count;
  }
  std::atomic<uint32_t> count{0};
};

// Many distinct records, each queued once and waited for, over one buffer.
TEST_F(FrameMemory, SpentFramesAreForgottenBeyondTheLastOnes) {
  constexpr uint32_t kFrames = 2 * ktr::cCameraAcquisition::kSpentKept;
  ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  std::vector<uint8_t> buffer(kFrameSize);
  for (bool withCallback : {false, true}) {
    SCOPED_TRACE(withCallback ? "with a callback" : "without a callback");
    cCounted counted;
    std::vector<KtrFrame> frames(kFrames);
    for (KtrFrame& frame : frames) {
      frame.buffer = buffer.data();
      frame.bufferSize = kFrameSize;
      frame.userData[0] = &counted;
      ASSERT_EQ(KtrCaptureFrameQueue(camera_, &frame, withCallback ? &cCounted::OnFrame : nullptr),
                KtrStatusOk);
      ASSERT_EQ(KtrCaptureFrameWait(camera_, &frame, 5000), KtrStatusOk);
    }
    if (withCallback) {
      // The last callbacks may return after the waits did.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (counted.count < kFrames && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(counted.count.load(), kFrames);
    }
    EXPECT_LE(Entries(), size_t{ktr::cCameraAcquisition::kSpentKept});
    // The last fills are remembered for a wait, the first are not.
    EXPECT_EQ(KtrCaptureFrameWait(camera_, &frames[kFrames - 1], 0), KtrStatusOk);
    EXPECT_EQ(KtrCaptureFrameWait(camera_, &frames[1], 0), KtrStatusUnknownId);
  }
  EXPECT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
}

TEST_F(FrameMemory, TheRecyclingRegistryKeepsFewStreamBuffers) {
  constexpr uint32_t kFrames = 4 * ktr::cStreamBuffer::kRecycleLimit;
  std::vector<std::vector<uint8_t>> buffers(kFrames, std::vector<uint8_t>(16));
  std::vector<KtrFrame> frames(kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    frames[i].buffer = buffers[i].data();
    frames[i].bufferSize = 16;
    ASSERT_EQ(KtrFrameAnnounce(camera_, &frames[i], sizeof(KtrFrame)), KtrStatusOk);
  }
  ASSERT_EQ(KtrFrameRevokeAll(camera_), KtrStatusOk);
  llk::ScopedPool pool;
  uint32_t spare = 0;
  while (ktr::cGlobal::Instance()->TakeRecycled("cStreamBuffer")) ++spare;
  EXPECT_LE(spare, ktr::cStreamBuffer::kRecycleLimit);
}

}  // namespace
