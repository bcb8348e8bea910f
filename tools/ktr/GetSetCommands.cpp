// ktr get and ktr set: feature values by name, every data type.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cFeatureValue.h"
#include "cJsonWriter.h"
#include "cLibrarySession.h"
#include "cTable.h"
#include "cToolError.h"

namespace ktrtool {

void ApplySettings(KtrHandle camera, const std::vector<std::string>& words, std::FILE* report) {
  for (const auto& word : words) {
    const size_t eq = word.find('=');
    const std::string name = word.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    if (name.empty()) throw cUsageError("'" + word + "' names no feature");
    const KtrFeatureInfo info = DescribeFeature(camera, name);
    if (eq == std::string::npos && info.dataType != KtrTypeCommand)
      throw cToolError(name + ": needs a value (" + name + "=VALUE; the feature is of type " +
                       TypeText(info.dataType) + ")");
    WriteFeature(camera, name, value);
    if (info.dataType == KtrTypeCommand) {
      if (report) std::fprintf(report, "%s: run\n", name.c_str());
      continue;
    }
    const cFeatureReading after = ReadFeature(camera, name.c_str(), info.dataType, info.representation);
    if (!report) continue;
    if (after.status == KtrStatusOk)
      std::fprintf(report, "%s = %s%s%s\n", name.c_str(), OneLine(after.text).c_str(), info.unit && *info.unit ? " " : "",
                  info.unit ? info.unit : "");
    else
      std::fprintf(report, "%s written (%s)\n", name.c_str(), FeatureStatusText(after.status, false).c_str());
  }
}

int RunGetCommand(cCommandLine& line) {
  line.Declare({}, {});
  std::vector<std::string> names = line.Positionals();
  if (names.empty()) throw cUsageError("'get' needs at least one feature name");
  cLibrarySession session(line.Sim());
  bool named = false;
  cCamera camera = OpenCameraBeforeNames(names, &named);
  if (!named && names.size() > 1) {
    KtrFeatureInfo info{};
    if (KtrFeatureInfoQuery(camera.Handle(), names.front().c_str(), &info, sizeof info) == KtrStatusUnknownId)
      throw cToolError("no camera or feature '" + names.front() + "' ('ktr list' shows the cameras)");
  }

  struct cResult {
    std::string name;
    KtrFeatureDataType type = KtrTypeUnknown;
    cFeatureReading reading;
    std::string unit;
  };
  std::vector<cResult> results;
  int exitStatus = kExitOk;
  for (const auto& name : names) {
    cResult r{name, KtrTypeUnknown, {}, ""};
    KtrFeatureInfo info{};
    r.reading.status = KtrFeatureInfoQuery(camera.Handle(), name.c_str(), &info, sizeof info);
    if (r.reading.status == KtrStatusOk) {
      r.type = info.dataType;
      r.unit = info.unit ? info.unit : "";
      r.reading = ReadFeature(camera.Handle(), name.c_str(), info.dataType, info.representation);
    }
    if (r.reading.status != KtrStatusOk) {
      std::fprintf(Messages(), "ktr: %s: %s\n", name.c_str(), FeatureStatusText(r.reading.status, false).c_str());
      exitStatus = kExitFailed;
    }
    results.push_back(std::move(r));
  }

  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("camera", camera.Name());
    json.Key("features");
    json.BeginObject();
    for (const auto& r : results) {
      json.Key(r.name);
      JsonFeatureValue(json, r.type, r.reading);
    }
    json.EndObject();
    json.EndObject();
    return exitStatus;
  }
  cTable table({"", ""});
  for (const auto& r : results)
    if (r.reading.status == KtrStatusOk)
      table.Add({r.name, "= " + OneLine(r.reading.text) + (r.unit.empty() ? "" : " " + r.unit)});
  table.Print(stdout);
  return exitStatus;
}

int RunSetCommand(cCommandLine& line) {
  line.Declare({}, {});
  std::vector<std::string> words = line.Positionals();
  if (words.empty()) throw cUsageError("'set' needs NAME=VALUE (or a command's NAME)");
  // A first word without '=' may name the camera.
  RefuseEmptyCamera(words.front());
  cLibrarySession session(line.Sim());
  std::optional<cCameraRecord> named;
  if (words.front().find('=') == std::string::npos && (named = cCamera::Find(words.front())))
    words.erase(words.begin());
  if (words.empty()) throw cUsageError("'set' needs NAME=VALUE (or a command's NAME) after the camera");
  cCamera camera = named ? cCamera::Open(*named) : cCamera::Open(std::string());

  ApplySettings(camera.Handle(), words, stdout);
  return kExitOk;
}

}  // namespace ktrtool
