// Test images of the simulated camera. A pattern is a scene of colours in
// [0, 1] per column (the same on every line), scaled by the exposure and the
// gain as a sensor would be and written in the frame's pixel format; the
// frame counter is the byte pattern that lets a consumer check every byte it
// got. A new pattern is a scene function, a new pixel format a writer entry
// (SimTestPattern.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

namespace sim {

// Register values of TestPattern.
enum class eTestPattern : uint32_t { FrameCounter = 0, GreyRamp = 1, ColorBars = 2, MovingBar = 3 };
constexpr uint32_t kTestPatternCount = 4;

// Name as the description's enumeration entry; nullptr for an unknown value.
const char *TestPatternName(uint32_t value);
// False for an unknown name.
bool ParseTestPattern(const char *name, eTestPattern &pattern);

struct cSimImageParams {
  eTestPattern pattern = eTestPattern::FrameCounter;
  uint32_t width = 0;
  uint32_t pixelFormat = 0;
  uint64_t frameId = 0;
  double exposureUs = 1000.0;
  double gainDb = 0.0;
};

// The exposure (in us) at which a scene value of 1 reaches kReferenceLevel of
// the full scale at 0 dB gain: the camera's default exposure gives a well
// exposed image that brightens and darkens visibly around it.
constexpr double kReferenceExposureUs = 1000.0;
constexpr double kReferenceLevel = 0.8;

// Fills lines whole lines of the image (width * bytes per pixel each) into
// out. A pixel format without a writer gets the frame counter.
void FillTestImage(const cSimImageParams &params, uint8_t *out, size_t lines);

// The frame counter over size bytes: byte i holds (i + frame id) mod 256, and
// the first 8 bytes (when there are 8) hold the frame id.
void FillFrameCounter(uint64_t frameId, uint8_t *out, size_t size);

} // namespace sim
