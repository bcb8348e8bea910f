// ktr snapshot: the first complete frame of a short stream, as PNG.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "Commands.h"
#include "cCamera.h"
#include "cLibrarySession.h"
#include "cPngWriter.h"
#include "cStreamer.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

// Both limits go to the stream, so a camera that delivers nothing, or nothing complete, ends in an
// error instead of an endless wait.
constexpr uint64_t kMaxFrames = 20;
constexpr double kMaxSeconds = 10;

// The size must exceed 4, so a bare ".png" is refused while "a.png" and "a.PNG" pass.
bool HasPngEnding(const std::string& path) {
  return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
}

}  // namespace

int RunSnapshotCommand(cCommandLine& line) {
  line.Declare({}, {"set"});
  const std::string selector = CameraArgument(line, 1);
  if (line.Positionals().empty()) throw cUsageError("'snapshot' needs a file name ending in .png");
  // The file is the last positional. It is checked before the session starts, so a wrong ending
  // costs no camera access.
  const std::string path = line.Positionals().back();
  if (!HasPngEnding(path)) throw cUsageError("the snapshot file name must end in .png, not '" + path + "'");

  cLibrarySession session(line.Sim());
  cCamera camera = cCamera::Open(selector);
  ApplySetOptions(line, camera.Handle());
  cStreamOptions options;
  options.frames = kMaxFrames;
  options.seconds = kMaxSeconds;
  options.buffers = 4;
  // Filled on the callback thread; Run returns only after the last callback.
  std::vector<uint8_t> pixels;
  KtrFrame copy{};
  bool taken = false;
  // Returning true passes over an incomplete frame and lets the stream go on; returning false ends
  // it at the first complete one.
  const cStreamStats stats = cStreamer(camera.Handle(), options).Run([&](const KtrFrame& frame) {
    if (frame.status != KtrFrameStatusComplete) return true;
    const auto* data = static_cast<const uint8_t*>(frame.buffer);
    pixels.assign(data, data + frame.imageSize);
    copy = frame;
    // The copied frame still points at the stream's buffer, so it is redirected to the pixels held
    // here. This must follow the assign, which may move the vector's storage, and pixels must stay
    // unchanged until WritePng is done.
    copy.buffer = pixels.data();
    copy.bufferSize = frame.imageSize;
    taken = true;
    return false;
  });
  if (!taken) {
    if (stats.frames == 0)
      throw cToolError(camera.Name() + ": no frame arrived within " + std::to_string(int(kMaxSeconds)) + " s");
    throw cToolError(camera.Name() + ": no complete frame among " + std::to_string(stats.frames) + " (" +
                     std::to_string(stats.incomplete) + " incomplete)");
  }
  WritePng(path, copy);
  // The frame id counts only when its bit in validFields is set; otherwise "?" is printed.
  const std::string id = copy.validFields & KtrFrameValidFrameId ? std::to_string(copy.frameId) : "?";
  std::printf("%s: frame %s, %u x %u %s written to %s\n", camera.Name().c_str(), id.c_str(), copy.width,
              copy.height, PixelFormatName(copy.pixelFormat).c_str(), path.c_str());
  return kExitOk;
}

}  // namespace ktrtool
