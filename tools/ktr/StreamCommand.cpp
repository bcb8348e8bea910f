// ktr stream: frames from a camera, counted, with a live progress line.
#include <unistd.h>

#include <cstdio>

#include "Commands.h"
#include "cCamera.h"
#include "cLibrarySession.h"
#include "cStreamer.h"
#include "cJsonWriter.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

constexpr double kDefaultSeconds = 5;
constexpr uint64_t kMaxBuffers = 1024;

}  // namespace

int RunStreamCommand(cCommandLine& line) {
  line.Declare({"callback", "wait"}, {"frames", "seconds", "buffers", "set"});
  const std::string selector = CameraArgument(line, 0);
  // Optionals keep "not given" apart from a given value, which the conflict checks and the
  // defaults below depend on.
  const auto frames = line.Unsigned("frames");
  const auto seconds = line.Double("seconds");
  const auto buffers = line.Unsigned("buffers");
  if (frames && seconds) throw cUsageError("give --frames or --seconds, not both");
  if (line.Flag("callback") && line.Flag("wait")) throw cUsageError("give --callback or --wait, not both");
  // Zero is refused because options.frames is 0 below when --frames is absent, so it cannot also
  // be a count.
  if (frames && *frames == 0) throw cUsageError("--frames needs at least 1");
  if (buffers && (*buffers == 0 || *buffers > kMaxBuffers))
    throw cUsageError("--buffers needs a number from 1 to " + std::to_string(kMaxBuffers));

  cStreamOptions options;
  options.frames = frames.value_or(0);
  // "--frames 100" sets seconds to 0, "--seconds 2.5" sets 2.5, and neither option gives 5.
  options.seconds = frames ? 0 : seconds.value_or(kDefaultSeconds);
  // Without --buffers the default of cStreamOptions stays. The cast loses nothing, as the value is
  // at most kMaxBuffers.
  options.buffers = static_cast<uint32_t>(buffers.value_or(options.buffers));
  options.useCallback = !line.Flag("wait");
  // A pipe or a file gets the summary alone.
  options.progress = isatty(STDOUT_FILENO) && !line.Json() ? stdout : nullptr;

  // Declared before the camera so that it is destroyed after it: the camera's destructor may still
  // save settings and closes its handle through the library.
  cLibrarySession session(line.Sim());
  cCamera camera = cCamera::Open(selector);
  ApplySetOptions(line, camera.Handle());
  const cStreamStats stats = cStreamer(camera.Handle(), options).Run();
  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("camera", camera.Name());
    JsonStreamStats(json, stats);
    json.EndObject();
  } else {
    std::printf("%s: %s\n", camera.Name().c_str(), stats.Summary().c_str());
    std::printf("%s: %llu underruns; delivery latency spread: %s\n", camera.Name().c_str(),
                static_cast<unsigned long long>(stats.underruns), stats.latency.Text().c_str());
  }
  // The sum is compared with 0, so one incomplete frame is enough for kExitFramesLost. Underruns
  // are reported but do not change the exit code.
  return stats.lost + stats.incomplete > 0 ? kExitFramesLost : kExitOk;
}

}  // namespace ktrtool
