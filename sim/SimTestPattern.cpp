#include "SimTestPattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "SimCameraRegisters.h"

namespace sim {

namespace {

struct cRgb {
  double r, g, b;
};

const char *const kNames[kTestPatternCount] = {"FrameCounter", "GreyRamp", "ColorBars", "MovingBar"};

// The eight bars of the usual chart, left to right.
constexpr cRgb kBars[8] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};

// ---- Scenes: the colour of column x of a frame ----

cRgb Scene(const cSimImageParams &p, uint32_t x) {
  const uint32_t w = std::max<uint32_t>(p.width, 1);
  switch (p.pattern) {
  case eTestPattern::GreyRamp: {
    const double v = w > 1 ? double(x) / double(w - 1) : 0.0;
    return {v, v, v};
  }
  case eTestPattern::ColorBars:
    return kBars[size_t(x) * 8 / w];
  case eTestPattern::MovingBar: {
    // A bright bar an eighth of the width wide on a dim ground, moving a
    // sixty-fourth of the width per frame.
    const uint32_t bar = std::max<uint32_t>(w / 8, 1);
    const uint32_t step = std::max<uint32_t>(w / 64, 1);
    const uint32_t start = uint32_t((p.frameId * step) % w);
    const bool lit = (x + w - start) % w < bar;
    const double v = lit ? 1.0 : 0.2;
    return {v, v, v};
  }
  case eTestPattern::FrameCounter:
    break;
  }
  return {0, 0, 0};
}

// ---- Pixel writers: a sensor level in [0, 1] per channel to the format's bytes ----

double Luma(const cRgb &c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

void WriteMono8(const cRgb &c, uint8_t *out) { out[0] = uint8_t(std::lround(Luma(c) * 255.0)); }

void WriteMono16(const cRgb &c, uint8_t *out) { // little-endian, as the buffers report
  const auto v = uint16_t(std::lround(Luma(c) * 65535.0));
  out[0] = uint8_t(v), out[1] = uint8_t(v >> 8);
}

void WriteRgb8(const cRgb &c, uint8_t *out) {
  out[0] = uint8_t(std::lround(c.r * 255.0));
  out[1] = uint8_t(std::lround(c.g * 255.0));
  out[2] = uint8_t(std::lround(c.b * 255.0));
}

struct cPixelWriter {
  uint32_t pixelFormat;
  size_t bytes;
  void (*write)(const cRgb &, uint8_t *);
};

const cPixelWriter kWriters[] = {
    {kPixelMono8, 1, WriteMono8},
    {kPixelMono16, 2, WriteMono16},
    {kPixelRGB8, 3, WriteRgb8},
};

const cPixelWriter *FindWriter(uint32_t pixelFormat) {
  for (const auto &w : kWriters)
    if (w.pixelFormat == pixelFormat)
      return &w;
  return nullptr;
}

} // namespace

const char *TestPatternName(uint32_t value) { return value < kTestPatternCount ? kNames[value] : nullptr; }

bool ParseTestPattern(const char *name, eTestPattern &pattern) {
  for (uint32_t i = 0; i < kTestPatternCount; ++i)
    if (name && !std::strcmp(name, kNames[i])) {
      pattern = eTestPattern(i);
      return true;
    }
  return false;
}

void FillFrameCounter(uint64_t frameId, uint8_t *out, size_t size) {
  const auto seed = static_cast<uint8_t>(frameId);
  for (size_t i = 0; i < size; ++i)
    out[i] = static_cast<uint8_t>(i + seed);
  if (size >= 8)
    std::memcpy(out, &frameId, 8);
}

void FillTestImage(const cSimImageParams &p, uint8_t *out, size_t lines) {
  const cPixelWriter *writer = FindWriter(p.pixelFormat);
  if (p.pattern == eTestPattern::FrameCounter || !writer) {
    const size_t lineBytes = size_t(p.width) * std::max<uint32_t>(1, BytesPerPixel(p.pixelFormat));
    FillFrameCounter(p.frameId, out, lineBytes * lines);
    return;
  }
  if (lines == 0 || p.width == 0)
    return;
  // Light grows with the exposure time and the gain (dB of amplitude) until the pixel saturates.
  const double scale = kReferenceLevel * std::max(0.0, p.exposureUs) / kReferenceExposureUs *
                       std::pow(10.0, p.gainDb / 20.0);
  const size_t lineBytes = size_t(p.width) * writer->bytes;
  for (uint32_t x = 0; x < p.width; ++x) {
    const cRgb c = Scene(p, x);
    const cRgb level{std::min(1.0, c.r * scale), std::min(1.0, c.g * scale), std::min(1.0, c.b * scale)};
    writer->write(level, out + size_t(x) * writer->bytes);
  }
  for (size_t y = 1; y < lines; ++y)
    std::memcpy(out + y * lineBytes, out, lineBytes);
}

} // namespace sim
