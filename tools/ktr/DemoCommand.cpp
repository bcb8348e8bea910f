// ktr demo: a guided run on the first camera: list, info, features, a short
// stream, a snapshot and a settings round trip, each step with its result.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cFeatureValue.h"
#include "cLibrarySession.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

// Goes through the same dispatch as a typed command, so a step behaves like the line shown for it;
// what the command throws passes through to the step loop.
int Run(std::vector<std::string> words) {
  cCommandLine line(std::move(words));
  return RunCommand(line);
}

// Whether the camera offers the enumeration entry (false when it cannot tell).
bool HasEntry(const std::string& id, const char* feature, const char* entry) {
  try {
    cCamera camera = cCamera::Open(id, true);
    KtrBool available = 0;
    return KtrFeatureEnumIsAvailable(camera.Handle(), feature, entry, &available) == KtrStatusOk && available;
  } catch (const cToolError&) {
    return false;
  }
}

std::string Shown(const std::vector<std::string>& words) {
  std::string text = "$ ktr";
  for (const auto& w : words) text += " " + w;
  return text;
}

}  // namespace

int RunDemoCommand(cCommandLine& line) {
  line.Declare({}, {"out"});
  const std::string selector = CameraArgument(line, 0);
  const std::string out = line.Value("out").value_or(".");
  if (mkdir(out.c_str(), 0755) != 0 && errno != EEXIST)
    throw cToolError("demo: cannot create the folder " + out + ": " + std::strerror(errno));
  cLibrarySession session(line.Sim());
  const std::string id = cCamera::Resolve(selector).id;
  const std::string png = out + "/ktr-demo.png";
  const std::string xml = out + "/ktr-demo-settings.xml";

  std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> steps = {
      {"the interfaces and cameras the producers report", {{"list"}}},
      {"the camera's record and key features", {{"info", id}}},
      {"a few features: read, write, read back",
       {{"get", id, "Width", "Height", "PixelFormat", "ExposureTime"}, {"set", id, "ExposureTime=5000"}}},
      {"a 2-second stream", {{"stream", id, "--seconds", "2"}}},
      {"one frame as PNG", {{"snapshot", id, png}}},
      {"the settings saved, a feature changed, the settings loaded back",
       {{"save", id, xml}, {"set", id, "ExposureTime=20000"}, {"load", id, xml}, {"get", id, "ExposureTime"}}},
  };
  // A camera with test images (the simulator's) shows one that looks like a
  // camera's picture, in colour where it can, exposed to near full scale.
  if (HasEntry(id, "TestPattern", "ColorBars")) {
    auto& writes = steps[2].second;
    writes.pop_back();  // instead of the plain exposure write
    writes.push_back({"set", id, "TestPattern=ColorBars"});
    if (HasEntry(id, "PixelFormat", "RGB8")) writes.push_back({"set", id, "PixelFormat=RGB8"});
    writes.push_back({"set", id, "ExposureTime=1200"});
    writes.push_back({"get", id, "TestPattern", "PixelFormat", "ExposureTime"});
  }
  int failed = 0;
  for (size_t n = 0; n < steps.size(); ++n) {
    std::printf("\n== Step %zu of %zu: %s\n", n + 1, steps.size(), steps[n].first.c_str());
    int status = kExitOk;
    std::string error;
    for (const auto& words : steps[n].second) {
      std::printf("%s\n", Shown(words).c_str());
      std::fflush(stdout);
      try {
        status = Run(words);
      } catch (const cToolError& e) {
        status = e.ExitStatus();
        error = e.what();
      }
      std::fflush(stdout);
      if (status != kExitOk) break;
    }
    if (status == kExitOk) {
      std::printf("-> ok\n");
    } else {
      ++failed;
      std::printf("-> FAILED%s%s\n", error.empty() ? "" : ": ", error.c_str());
    }
  }
  std::printf("\nDemo finished on %s: %zu of %zu steps ok. Files: %s, %s\n", id.c_str(), steps.size() - failed,
              steps.size(), png.c_str(), xml.c_str());
  return failed ? kExitFailed : kExitOk;
}

}  // namespace ktrtool
