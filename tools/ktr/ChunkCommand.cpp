// ktr chunk: a short stream with every chunk enabled, and the chunk data of
// each frame; with --json one document with a record per frame.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cFeatureValue.h"
#include "cJsonWriter.h"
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
  // Acts only when Restore was not reached, as when an exception unwinds the command. Throwing
  // from here would end the process, so a failed write is just a warning.
  ~cChunkModeRestorer() {
    if (armed_ && KtrFeatureBoolSet(camera_, kChunkMode, was_) != KtrStatusOk)
      std::fprintf(Messages(), "ktr: warning: %s could not be set back to %s\n", kChunkMode, was_ ? "true" : "false");
  }
  // Until this is called neither the destructor nor Restore writes anything, so a camera whose
  // chunk mode was already on keeps it untouched.
  void Arm() { armed_ = true; }
  void Restore() {
    if (!armed_) return;
    // Disarmed before the write, so that if Check throws, the destructor does not try the same
    // write again and add its warning to the error.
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
  // The result of the open is kept instead of thrown; the handle may be used, and is closed, only
  // when Status is KtrStatusOk.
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
  // The list is fetched in two calls: this one, without a buffer, asks for the count, and the
  // second fills an array of that size.
  KtrStatus status = KtrFeatureEnumRangeQuery(camera, "ChunkSelector", nullptr, 0, &count);
  if (status == KtrStatusUnknownId) return;  // chunk mode without a selector: nothing to choose
  Check(status, "listing the ChunkSelector entries");
  std::vector<const char*> symbols(count);
  uint32_t filled = 0;
  if (count > 0) Check(KtrFeatureEnumRangeQuery(camera, "ChunkSelector", symbols.data(), count, &filled),
                       "listing the ChunkSelector entries");
  for (uint32_t i = 0; i < filled; ++i) {
    const std::string symbol = symbols[i];
    // ChunkEnable acts on the entry the selector points to, so the selector has to be written
    // first in each round.
    WriteFeature(camera, "ChunkSelector", symbol);
    status = KtrFeatureBoolSet(camera, "ChunkEnable", KtrBoolTrue);
    if (status == KtrStatusAccessDenied || status == KtrStatusUnknownId) continue;
    Check(status, "enabling the chunk " + symbol);
  }
}

// One frame's chunk data, read on the callback thread.
struct cFrameChunks {
  uint64_t index = 0;  // in the order of delivery
  bool hasFrameId = false;
  // Use only when hasFrameId is set; without it the output falls back to index.
  uint64_t frameId = 0;
  bool complete = true;
  bool hasChunkData = false;
  std::string problem;  // why the chunk data could not be read, or ""
  struct cValue {
    std::string name;
    KtrFeatureDataType type;
    cFeatureReading reading;
  };
  std::vector<cValue> values;
};

// Copies what the output needs into a record of its own, so nothing printed later refers to the
// frame. A failed open or listing goes into problem and is not thrown, so the frame still gets its
// line or JSON object.
cFrameChunks ReadChunks(const KtrFrame& frame, uint64_t index) {
  cFrameChunks c;
  c.index = index;
  c.hasFrameId = (frame.validFields & KtrFrameValidFrameId) != 0;
  c.frameId = frame.frameId;
  c.complete = frame.status == KtrFrameStatusComplete;
  c.hasChunkData = frame.chunkDataSize != 0;
  if (!c.hasChunkData) return c;
  // Closes the handle on each return below, and only after the last ReadFeature has used it.
  cChunkData chunks(frame);
  if (chunks.Status() != KtrStatusOk) {
    c.problem = std::string("chunk data not readable: ") + StatusText(chunks.Status()) + " (status " +
                std::to_string(chunks.Status()) + ")";
    return c;
  }
  std::vector<KtrFeatureInfo> infos;
  const KtrStatus status = ListFeatures(chunks.Handle(), &infos);
  if (status != KtrStatusOk) {
    c.problem = std::string("chunk features not listed: ") + StatusText(status) + " (status " + std::to_string(status) + ")";
    return c;
  }
  for (const KtrFeatureInfo& info : infos)
    c.values.push_back({info.name, info.dataType, ReadFeature(chunks.Handle(), info.name, info.dataType)});
  return c;
}

// "frame 3: ChunkAcquisitionFrameCount=3 ChunkUserValue=..." for one frame.
std::string DescribeChunks(const cFrameChunks& c) {
  // A frame with ID 3 starts "frame 3:". The third frame delivered without an ID starts "frame
  // #2:", since index counts from 0 and the # marks it as a position.
  std::string text = "frame " + (c.hasFrameId ? std::to_string(c.frameId) : "#" + std::to_string(c.index)) + ":";
  if (!c.complete) text += " (incomplete)";
  if (!c.hasChunkData) return text + " no chunk data";
  if (!c.problem.empty()) return text + " " + c.problem;
  for (const auto& v : c.values) {
    text += ' ';
    text += v.name;
    text += '=';
    // The angle brackets set a failure reason apart from a value that was read.
    text += v.reading.status == KtrStatusOk ? v.reading.text : "<" + FeatureStatusText(v.reading.status, false) + ">";
  }
  return text;
}

// Every frame gets the same keys, with null or an empty object where there is nothing to tell. A
// chunk that could not be read appears twice: under chunks through JsonFeatureValue, and under
// unreadable with the reason.
void JsonChunks(cJsonWriter& json, const cFrameChunks& c) {
  json.BeginObject();
  json.Key("index"), json.Unsigned(c.index);
  json.Key("frameId"), c.hasFrameId ? json.Unsigned(c.frameId) : json.Null();
  json.Field("complete", c.complete);
  json.Field("chunkData", c.hasChunkData);
  json.Key("problem"), c.problem.empty() ? json.Null() : json.String(c.problem);
  json.Key("chunks");
  json.BeginObject();
  for (const auto& v : c.values) json.Key(v.name), JsonFeatureValue(json, v.type, v.reading);
  json.EndObject();
  json.Key("unreadable");
  json.BeginObject();
  for (const auto& v : c.values)
    if (v.reading.status != KtrStatusOk) json.Field(v.name, FeatureStatusText(v.reading.status, false));
  json.EndObject();
  json.EndObject();
}

}  // namespace

// Validates the options, opens the camera, turns chunk mode on if needed, enables the chunks,
// streams, prints and puts the mode back. The order matters: the earlier mode must be known before
// it is changed, and the output must be written before Restore, which can fail.
int RunChunkCommand(cCommandLine& line) {
  line.Declare({}, {"frames", "set"});
  const std::string selector = CameraArgument(line, 0);
  const uint64_t frames = line.Unsigned("frames").value_or(kDefaultFrames);
  // Checked before the session starts, so a wrong option is reported without opening a camera.
  if (frames == 0) throw cUsageError("--frames needs at least 1");

  cLibrarySession session(line.Sim());
  cCamera camera = cCamera::Open(selector);
  const KtrHandle handle = camera.Handle();
  // Done before the mode is read, so the state put back at the end is the one that holds after the
  // user's own settings.
  ApplySetOptions(line, handle);
  KtrBool wasActive = KtrBoolFalse;
  const KtrStatus status = KtrFeatureBoolGet(handle, kChunkMode, &wasActive);
  if (status == KtrStatusUnknownId || status == KtrStatusTypeMismatch)
    throw cToolError(camera.Name() + " has no chunk data (no " + kChunkMode + " feature)");
  if (status != KtrStatusOk)
    throw cToolError(camera.Name() + ": reading " + kChunkMode + ": " + FeatureStatusText(status, false) +
                     " (status " + std::to_string(status) + ")");

  // Declared after session and camera and therefore destroyed before them, so the handle is still
  // open when the destructor writes to it.
  cChunkModeRestorer restorer(handle, wasActive);
  if (!wasActive) {
    WriteFeature(handle, kChunkMode, "true");
    // Armed only once the write has gone through; if WriteFeature throws, there is nothing to
    // undo.
    restorer.Arm();
  }
  EnableEveryChunk(handle);

  cStreamOptions options;
  options.frames = frames;
  // Filled on the callback thread, printed here once Run has returned (after
  // the last callback); the callback thread does no output.
  std::vector<cFrameChunks> read;
  // The cap keeps a huge --frames from claiming memory up front: 1000000 frames reserve 4096
  // records, and the vector grows from there.
  read.reserve(size_t(std::min<uint64_t>(frames, 4096)));
  // A null stats means the stream failed: the text form then leaves out the summary line.
  const auto print = [&](const cStreamStats* stats) {
    if (!line.Json()) {
      for (const auto& c : read) std::printf("%s\n", DescribeChunks(c).c_str());
      if (stats) std::printf("%s: %s\n", camera.Name().c_str(), stats->Summary().c_str());
      return;
    }
    // One document: the frames, then the stream's figures (null when the
    // stream failed; the error follows on stderr).
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("camera", camera.Name());
    json.Key("frames");
    json.BeginArray();
    for (const auto& c : read) JsonChunks(json, c);
    json.EndArray();
    json.Key("stream");
    if (stats) {
      json.BeginObject();
      JsonStreamStats(json, *stats);
      json.EndObject();
    } else {
      json.Null();
    }
    json.EndObject();
  };
  cStreamStats stats;
  try {
    stats = cStreamer(handle, options).Run([&](const KtrFrame& frame) {
      // The size before the push is the frame's index, so the first one gets 0.
      read.push_back(ReadChunks(frame, read.size()));
      return true;
    });
  } catch (...) {
    // Frames read before the failure are still printed. The rethrow then unwinds through restorer,
    // which sets the mode back.
    print(nullptr);
    throw;
  }
  print(&stats);
  // Called explicitly so that a failure here becomes the command's error, where the destructor
  // could only warn.
  restorer.Restore();
  // One incomplete or lost frame is enough for the special exit code, even though all records were
  // printed.
  return stats.lost + stats.incomplete > 0 ? kExitFramesLost : kExitOk;
}

}  // namespace ktrtool
