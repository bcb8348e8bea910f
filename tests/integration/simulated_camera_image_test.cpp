// The simulated camera as a test camera, through the public API: its frame
// rate is the one ResultingFrameRate reports, and its TestPattern feature
// switches between the frame counter and pictures whose brightness follows
// ExposureTime and Gain, in every pixel format it offers.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

constexpr const char* kCamera = "SimCam-GEV-1";
constexpr uint32_t kWidth = 64;  // ColorBars: bars of 8 columns
constexpr uint32_t kHeight = 16;

// Whether timing figures mean anything in this build.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class SimulatedCameraImage : public cLibraryTest {
 protected:
  void SetUp() override {
    StartOrFail();
    ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessControl, &camera_), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", kWidth), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(camera_, "Height", kHeight), KtrStatusOk);
  }
  void TearDown() override {
    if (camera_) KtrCameraClose(camera_);
    cLibraryTest::TearDown();
  }

  void Set(const char* name, const char* value) {
    ASSERT_EQ(KtrFeatureEnumSet(camera_, name, value), KtrStatusOk) << name << "=" << value;
  }
  void Set(const char* name, double value) {
    ASSERT_EQ(KtrFeatureFloatSet(camera_, name, value), KtrStatusOk) << name << "=" << value;
  }

  // Streams count frames with `queued` frames in the queue; each delivered
  // frame is handed to `seen` before it is queued again.
  void Stream(uint32_t count, uint32_t queued, const std::function<void(const KtrFrame&)>& seen) {
    int64_t payload = 0;
    ASSERT_EQ(KtrFeatureIntGet(camera_, "PayloadSize", &payload), KtrStatusOk);
    std::vector<std::vector<uint8_t>> buffers(queued, std::vector<uint8_t>(size_t(payload)));
    std::vector<KtrFrame> frames(queued);
    for (uint32_t i = 0; i < queued; ++i) {
      frames[i].buffer = buffers[i].data();
      frames[i].bufferSize = uint32_t(payload);
      ASSERT_EQ(KtrFrameAnnounce(camera_, &frames[i], sizeof(KtrFrame)), KtrStatusOk);
      ASSERT_EQ(KtrCaptureFrameQueue(camera_, &frames[i], nullptr), KtrStatusOk);
    }
    ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
    for (uint32_t n = 0; n < count; ++n) {
      KtrFrame& frame = frames[n % queued];
      ASSERT_EQ(KtrCaptureFrameWait(camera_, &frame, 10000), KtrStatusOk) << "frame " << n;
      ASSERT_EQ(frame.status, KtrFrameStatusComplete);
      seen(frame);
      ASSERT_EQ(KtrCaptureFrameQueue(camera_, &frame, nullptr), KtrStatusOk);
    }
    EXPECT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
    EXPECT_EQ(KtrCaptureQueueFlush(camera_), KtrStatusOk);
    EXPECT_EQ(KtrFrameRevokeAll(camera_), KtrStatusOk);
  }

  // One frame's image bytes.
  std::vector<uint8_t> Grab() {
    std::vector<uint8_t> image;
    Stream(1, 1, [&](const KtrFrame& f) {
      const auto* bytes = static_cast<const uint8_t*>(f.buffer);
      image.assign(bytes, bytes + f.imageSize);
    });
    return image;
  }

  KtrHandle camera_ = nullptr;
};

// ---- Frame rate ----

TEST_F(SimulatedCameraImage, DeliversTheResultingFrameRate) {
  const struct {
    double requested, exposureUs, resulting;
  } cases[] = {
      {500, 1000, 500},
      {1000, 100, 1000},
      {1000, 2000, 500},  // a frame takes at least its exposure
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.requested) + " Hz, " + std::to_string(c.exposureUs) + " us");
    Set("AcquisitionFrameRate", c.requested);
    Set("ExposureTime", c.exposureUs);
    double resulting = 0;
    ASSERT_EQ(KtrFeatureFloatGet(camera_, "ResultingFrameRate", &resulting), KtrStatusOk);
    EXPECT_NEAR(resulting, c.resulting, 1e-6);
    // The producer's own clock: frame ids count the frames it made (even one
    // lost for want of a buffer), time stamps say when, in nanoseconds.
    constexpr uint32_t kFrames = 200;
    uint64_t firstId = 0, lastId = 0, firstStamp = 0, lastStamp = 0;
    uint32_t n = 0;
    Stream(kFrames, 32, [&](const KtrFrame& f) {
      if (n++ == 0) firstId = f.frameId, firstStamp = f.timestamp;
      lastId = f.frameId, lastStamp = f.timestamp;
    });
    ASSERT_GT(lastStamp, firstStamp);
    const double delivered = double(lastId - firstId) * 1e9 / double(lastStamp - firstStamp);
    // A sanitized build on a loaded machine cannot keep a millisecond clock.
    if (!kSanitized) {
      EXPECT_NEAR(delivered, resulting, 0.1 * resulting);
    }
  }
}

// ---- Test patterns ----

TEST_F(SimulatedCameraImage, TestPatternSwitchesAndFrameCounterIsTheDefault) {
  const char* value = nullptr;
  ASSERT_EQ(KtrFeatureEnumGet(camera_, "TestPattern", &value), KtrStatusOk);
  EXPECT_STREQ(value, "FrameCounter");
  const char* names[8] = {};
  uint32_t filled = 0;
  ASSERT_EQ(KtrFeatureEnumRangeQuery(camera_, "TestPattern", names, 8, &filled), KtrStatusOk);
  ASSERT_EQ(filled, 4u);
  const std::vector<std::string> entries(names, names + filled);
  EXPECT_EQ(entries, (std::vector<std::string>{"FrameCounter", "GreyRamp", "ColorBars", "MovingBar"}));
  for (const std::string& name : entries) {
    Set("TestPattern", name.c_str());
    ASSERT_EQ(KtrFeatureEnumGet(camera_, "TestPattern", &value), KtrStatusOk);
    EXPECT_EQ(std::string(value), name);
  }
  EXPECT_NE(KtrFeatureEnumSet(camera_, "TestPattern", "Snow"), KtrStatusOk);
}

// A pixel's grey level or colour in [0, 1] of the format's full scale.
struct cPixelFormat {
  const char* name;
  size_t bytes;
  double max;
};
constexpr cPixelFormat kFormats[] = {{"Mono8", 1, 255}, {"Mono16", 2, 65535}, {"RGB8", 3, 255}};

double Channel(const std::vector<uint8_t>& image, const cPixelFormat& f, uint32_t x, uint32_t y, size_t c = 0) {
  const size_t at = (size_t(y) * kWidth + x) * f.bytes;
  if (f.bytes == 2) return (image[at] | (image[at + 1] << 8)) / f.max;  // little-endian
  return image[at + c] / f.max;
}

// Every line of these pictures is the same.
void ExpectLinesEqual(const std::vector<uint8_t>& image) {
  const size_t line = image.size() / kHeight;
  for (uint32_t y = 1; y < kHeight; ++y)
    EXPECT_EQ(std::memcmp(image.data(), image.data() + y * line, line), 0) << "line " << y;
}

constexpr double kWhite = 0.8;  // full light at the default exposure and gain
constexpr double kStep = 1.0 / 255;

TEST_F(SimulatedCameraImage, PatternsAreWhatTheySayInEveryPixelFormat) {
  for (const cPixelFormat& f : kFormats) {
    SCOPED_TRACE(f.name);
    Set("PixelFormat", f.name);

    Set("TestPattern", "GreyRamp");
    std::vector<uint8_t> image = Grab();
    ASSERT_EQ(image.size(), size_t(kWidth) * kHeight * f.bytes);
    ExpectLinesEqual(image);
    EXPECT_EQ(Channel(image, f, 0, 0), 0.0);
    EXPECT_NEAR(Channel(image, f, kWidth - 1, 0), kWhite, kStep);
    for (uint32_t x = 1; x < kWidth; ++x) EXPECT_GT(Channel(image, f, x, 0), Channel(image, f, x - 1, 0));

    // White, yellow, cyan, green, magenta, red, blue, black; as grey levels
    // (luma) in mono formats, which fall from bar to bar.
    Set("TestPattern", "ColorBars");
    image = Grab();
    ExpectLinesEqual(image);
    const int bars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    for (uint32_t bar = 0; bar < 8; ++bar) {
      const uint32_t x = bar * 8 + 4;
      EXPECT_EQ(image[size_t(bar * 8) * f.bytes], image[size_t(bar * 8 + 7) * f.bytes]) << "bar " << bar;
      if (f.bytes == 3) {
        for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(Channel(image, f, x, 0, c), kWhite * bars[bar][c], kStep);
      } else if (bar > 0) {
        EXPECT_LT(Channel(image, f, x, 0), Channel(image, f, x - 8, 0)) << "bar " << bar;
      }
    }
    EXPECT_NEAR(Channel(image, f, 4, 0), kWhite, kStep);
    EXPECT_EQ(Channel(image, f, 60, 0), 0.0);

    // A bright bar of 8 columns on a dim ground, 1 column further per frame.
    Set("TestPattern", "MovingBar");
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> frames;
    Stream(2, 2, [&](const KtrFrame& fr) {
      const auto* bytes = static_cast<const uint8_t*>(fr.buffer);
      frames.emplace_back(fr.frameId, std::vector<uint8_t>(bytes, bytes + fr.imageSize));
    });
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(frames[0].second, frames[1].second);
    for (const auto& [id, bytes] : frames) {
      ExpectLinesEqual(bytes);
      const uint32_t start = uint32_t(id % kWidth);
      EXPECT_NEAR(Channel(bytes, f, start, 0), kWhite, kStep) << "frame " << id;
      EXPECT_NEAR(Channel(bytes, f, (start + 7) % kWidth, 0), kWhite, kStep) << "frame " << id;
      EXPECT_NEAR(Channel(bytes, f, (start + 8) % kWidth, 0), 0.2 * kWhite, kStep) << "frame " << id;
      EXPECT_NEAR(Channel(bytes, f, (start + kWidth - 1) % kWidth, 0), 0.2 * kWhite, kStep) << "frame " << id;
    }
  }
}

TEST_F(SimulatedCameraImage, BrightnessRisesWithExposureTimeAndGain) {
  Set("TestPattern", "GreyRamp");
  auto mean = [&] {
    const std::vector<uint8_t> image = Grab();
    double sum = 0;
    for (uint8_t b : image) sum += b;
    return image.empty() ? 0.0 : sum / double(image.size());
  };
  Set("ExposureTime", 500.0);
  const double dark = mean();
  Set("ExposureTime", 1000.0);
  const double normal = mean();
  Set("Gain", 6.0);
  const double gained = mean();
  Set("Gain", 0.0);
  Set("ExposureTime", 100000.0);
  const double saturated = mean();
  EXPECT_GT(dark, 0.0);
  EXPECT_NEAR(normal / dark, 2.0, 0.05);  // light grows with the exposure, unclipped here
  EXPECT_GT(gained, 1.5 * normal);        // 6 dB: twice the signal, the bright end clipped
  EXPECT_GT(saturated, gained);
}

}  // namespace
}  // namespace ktr_it
