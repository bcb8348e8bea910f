// ktr chunk: a short stream with every chunk enabled, and the chunk data of
// each frame.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cFeatureValue.h"
#include "cLibrarySession.h"
#include "cStreamer.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

constexpr uint64_t kDefaultFrames = 5;
constexpr const char* kChunkMode = "ChunkModeActive";

// Sets ChunkModeActive back to what it was, also when the command fails.
class cChunkModeRestorer {
 public:
  cChunkModeRestorer(KtrHandle camera, KtrBool was) : camera_(camera), was_(was) {}
  cChunkModeRestorer(const cChunkModeRestorer&) = delete;
  cChunkModeRestorer& operator=(const cChunkModeRestorer&) = delete;
  ~cChunkModeRestorer() {
    if (armed_ && KtrFeatureBoolSet(camera_, kChunkMode, was_) != KtrStatusOk)
      std::fprintf(Messages(), "ktr: warning: %s could not be set back to %s\n", kChunkMode, was_ ? "true" : "false");
  }
  void Arm() { armed_ = true; }
  void Restore() {
    if (!armed_) return;
    armed_ = false;
    Check(KtrFeatureBoolSet(camera_, kChunkMode, was_), std::string("setting ") + kChunkMode + " back");
  }

 private:
  KtrHandle camera_;
  KtrBool was_;
  bool armed_ = false;
};

// Closes a frame's chunk data handle.
class cChunkData {
 public:
  explicit cChunkData(const KtrFrame& frame) { status_ = KtrAncillaryDataOpen(&frame, &handle_); }
  cChunkData(const cChunkData&) = delete;
  cChunkData& operator=(const cChunkData&) = delete;
  ~cChunkData() {
    if (status_ == KtrStatusOk) KtrAncillaryDataClose(handle_);
  }
  KtrStatus Status() const { return status_; }
  KtrHandle Handle() const { return handle_; }

 private:
  KtrHandle handle_ = nullptr;
  KtrStatus status_ = KtrStatusOk;
};

// Enables every chunk the selector offers now; entries whose enable is not
// writable (always on, or not available) are left as they are.
void EnableEveryChunk(KtrHandle camera) {
  uint32_t count = 0;
  KtrStatus status = KtrFeatureEnumRangeQuery(camera, "ChunkSelector", nullptr, 0, &count);
  if (status == KtrStatusUnknownId) return;  // chunk mode without a selector: nothing to choose
  Check(status, "listing the ChunkSelector entries");
  std::vector<const char*> symbols(count);
  uint32_t filled = 0;
  if (count > 0) Check(KtrFeatureEnumRangeQuery(camera, "ChunkSelector", symbols.data(), count, &filled),
                       "listing the ChunkSelector entries");
  for (uint32_t i = 0; i < filled; ++i) {
    const std::string symbol = symbols[i];
    WriteFeature(camera, "ChunkSelector", symbol);
    status = KtrFeatureBoolSet(camera, "ChunkEnable", KtrBoolTrue);
    if (status == KtrStatusAccessDenied || status == KtrStatusUnknownId) continue;
    Check(status, "enabling the chunk " + symbol);
  }
}

// "frame 3: ChunkAcquisitionFrameCount=3 ChunkUserValue=..." for one frame.
std::string DescribeChunks(const KtrFrame& frame, uint64_t index) {
  std::string text = "frame " + (frame.validFields & KtrFrameValidFrameId ? std::to_string(frame.frameId)
                                                                          : "#" + std::to_string(index)) + ":";
  if (frame.status != KtrFrameStatusComplete) text += " (incomplete)";
  if (frame.chunkDataSize == 0) return text + " no chunk data";
  cChunkData chunks(frame);
  if (chunks.Status() != KtrStatusOk)
    return text + " chunk data not readable: " + StatusText(chunks.Status()) + " (status " +
           std::to_string(chunks.Status()) + ")";
  std::vector<KtrFeatureInfo> infos;
  const KtrStatus status = ListFeatures(chunks.Handle(), &infos);
  if (status != KtrStatusOk)
    return text + " chunk features not listed: " + StatusText(status) + " (status " + std::to_string(status) + ")";
  for (size_t i = 0; i < infos.size(); ++i) {
    const cFeatureReading reading = ReadFeature(chunks.Handle(), infos[i].name, infos[i].dataType);
    text += ' ';
    text += infos[i].name;
    text += '=';
    text += reading.status == KtrStatusOk ? reading.text : "<" + FeatureStatusText(reading.status, false) + ">";
  }
  return text;
}

}  // namespace

int RunChunkCommand(cCommandLine& line) {
  line.Declare({}, {"frames", "set"});
  const std::string selector = CameraArgument(line, 0);
  const uint64_t frames = line.Unsigned("frames").value_or(kDefaultFrames);
  if (frames == 0) throw cUsageError("--frames needs at least 1");

  cLibrarySession session(line.Sim());
  cCamera camera = cCamera::Open(selector);
  const KtrHandle handle = camera.Handle();
  ApplySetOptions(line, handle);
  KtrBool wasActive = KtrBoolFalse;
  const KtrStatus status = KtrFeatureBoolGet(handle, kChunkMode, &wasActive);
  if (status == KtrStatusUnknownId || status == KtrStatusTypeMismatch)
    throw cToolError(camera.Name() + " has no chunk data (no " + kChunkMode + " feature)");
  if (status != KtrStatusOk)
    throw cToolError(camera.Name() + ": reading " + kChunkMode + ": " + FeatureStatusText(status, false) +
                     " (status " + std::to_string(status) + ")");

  cChunkModeRestorer restorer(handle, wasActive);
  if (!wasActive) {
    WriteFeature(handle, kChunkMode, "true");
    restorer.Arm();
  }
  EnableEveryChunk(handle);

  cStreamOptions options;
  options.frames = frames;
  // Filled on the callback thread, printed here once Run has returned (after
  // the last callback); the callback thread does no output.
  std::vector<std::string> lines;
  lines.reserve(size_t(std::min<uint64_t>(frames, 4096)));
  cStreamStats stats;
  try {
    stats = cStreamer(handle, options).Run([&](const KtrFrame& frame) {
      lines.push_back(DescribeChunks(frame, lines.size()));
      return true;
    });
  } catch (...) {
    for (const auto& text : lines) std::printf("%s\n", text.c_str());
    throw;
  }
  for (const auto& text : lines) std::printf("%s\n", text.c_str());
  std::printf("%s: %s\n", camera.Name().c_str(), stats.Summary().c_str());
  restorer.Restore();
  return stats.lost + stats.incomplete > 0 ? kExitFramesLost : kExitOk;
}

}  // namespace ktrtool
