// No C++ exception leaves an export. One export of each family is called
// again and again with one more allocation of the calling thread failing
// each time (the first, the second, ... until a call gets through without
// one failing; the library's allocations and those of the producer it
// calls): none of them may end the process, as an exception reaching a C
// caller would; a failure nothing inside could handle answers -14 with a
// trace line; and the camera goes on answering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FailingAllocations.h"
#include "LibraryTest.h"

namespace ktr_it {
namespace {

constexpr const char* kCamera = "SimCam-GEV-1";
constexpr uint64_t kWidthRegister = 0x20000;
constexpr uint32_t kMaxAllocations = 20000;

// How a C application calls the library: an exception cannot pass this
// frame, it ends the process.
KtrStatus CallFromC(const std::function<KtrStatus()>& call) noexcept { return call(); }

enum class eFamily { kFeature, kCamera, kCapture, kRawAccess, kSettings, kAncillary };

struct cSweep {
  uint32_t failures = 0;     // calls in which an allocation failed
  uint32_t noResources = 0;  // of them, those that answered -14
  bool ended = false;        // a call made no allocation fail
  std::string trace;
};

class ExportExceptions : public cLibraryTest, public ::testing::WithParamInterface<eFamily> {
 protected:
  void SetUp() override {
    StartOrFail();
    ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessControl, &camera_), KtrStatusOk);
    // Once the camera answers, its set-up has ended and its requests are
    // served on the calling thread, whose allocations are the ones failed.
    int64_t width = 0;
    ASSERT_EQ(KtrFeatureIntGet(camera_, "Width", &width), KtrStatusOk);
  }
  void TearDown() override {
    if (camera_) KtrCameraClose(camera_);
    std::remove(settingsPath_.c_str());
    cLibraryTest::TearDown();
  }

  // The export of the family, and what undoes a call that succeeded.
  std::function<KtrStatus()> Call(eFamily family) {
    switch (family) {
      case eFamily::kFeature:
        return [this] { return KtrFeatureIntSet(camera_, "Width", 320); };
      case eFamily::kCamera:
        return [this] { return KtrInterfaceOpen("GEV-0", &interface_); };
      case eFamily::kCapture:
        return [this] { return KtrFrameAnnounce(camera_, &frame_, sizeof frame_); };
      case eFamily::kRawAccess:
        return [this] {
          const uint8_t width[4] = {0, 0, 0x01, 0x40};
          uint32_t done = 0;
          return KtrMemoryWrite(camera_, kWidthRegister, sizeof width, width, &done);
        };
      case eFamily::kSettings:
        return [this] { return KtrCameraSettingsSave(camera_, settingsPath_.c_str(), nullptr, 0); };
      case eFamily::kAncillary:
        return [this] { return KtrAncillaryDataOpen(&chunkFrame_, &chunk_); };
    }
    return {};
  }
  void Undo(eFamily family, KtrStatus status) {
    if (status != KtrStatusOk) return;
    if (family == eFamily::kCapture) KtrFrameRevokeAll(camera_);
    if (family == eFamily::kCamera) KtrInterfaceClose(interface_);
    if (family == eFamily::kAncillary) KtrAncillaryDataClose(chunk_);
  }

  cSweep Sweep(eFamily family) {
    const std::function<KtrStatus()> call = Call(family);
    cSweep sweep;
    ::testing::internal::CaptureStderr();
    for (uint32_t n = 1; n <= kMaxAllocations; ++n) {
      KtrStatus status = KtrStatusOk;
      bool failed = false;
      // The calling thread serves a request only while the actor is idle;
      // one a runner served (earlier work was still queued, as on a loaded
      // machine) allocated nothing here, and is made again once the actor
      // had time to finish that work.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      for (;;) {
        ktr_faults::FailAllocation(n);
        status = CallFromC(call);
        failed = ktr_faults::AllocationFailed();
        const uint32_t seen = ktr_faults::AllocationsSeen();
        ktr_faults::FailAllocation(0);
        Undo(family, status);
        if (failed || seen != 0 || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (!failed) {
        sweep.ended = true;
        break;
      }
      ++sweep.failures;
      if (status == KtrStatusNoResources) ++sweep.noResources;
    }
    sweep.trace = ::testing::internal::GetCapturedStderr();
    return sweep;
  }

  KtrHandle camera_ = nullptr;
  KtrHandle interface_ = nullptr;
  std::vector<uint8_t> image_ = std::vector<uint8_t>(1 << 16);
  KtrFrame frame_ = [this] {
    KtrFrame frame{};
    frame.buffer = image_.data();
    frame.bufferSize = static_cast<uint32_t>(image_.size());
    return frame;
  }();
  // A frame record as a delivery with chunk data leaves it.
  std::vector<uint8_t> chunkImage_ = std::vector<uint8_t>(4096);
  KtrFrame chunkFrame_ = [this] {
    KtrFrame frame{};
    frame.buffer = chunkImage_.data();
    frame.bufferSize = static_cast<uint32_t>(chunkImage_.size());
    frame.imageSize = 1024;
    frame.chunkDataSize = 256;
    return frame;
  }();
  KtrHandle chunk_ = nullptr;
  std::string settingsPath_ =
      ::testing::TempDir() + "ktr_faults_" + std::to_string(getpid()) + ".xml";
};

TEST_P(ExportExceptions, AllocationFailuresAnswerAStatus) {
  const cSweep sweep = Sweep(GetParam());
  EXPECT_GT(sweep.failures, 0u);
  EXPECT_TRUE(sweep.ended);
  // Some failures only the frame's catch could answer.
  EXPECT_GT(sweep.noResources, 0u);
  EXPECT_NE(sweep.trace.find("out of memory (std::bad_alloc), answering -14"), std::string::npos);
  // The camera still answers.
  int64_t width = 0;
  EXPECT_EQ(KtrFeatureIntGet(camera_, "Width", &width), KtrStatusOk);
}

std::string FamilyName(const ::testing::TestParamInfo<eFamily>& info) {
  static const char* const kNames[] = {"Feature",   "InterfaceAndCamera", "Capture",
                                       "RawAccess", "Settings",           "AncillaryData"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Families, ExportExceptions,
                         ::testing::Values(eFamily::kFeature, eFamily::kCamera, eFamily::kCapture,
                                           eFamily::kRawAccess, eFamily::kSettings,
                                           eFamily::kAncillary),
                         FamilyName);

}  // namespace
}  // namespace ktr_it
