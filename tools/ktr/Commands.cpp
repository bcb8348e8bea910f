/*
 * Maps a command's name to the function that runs it, and holds helpers the command functions
 * share: the stream for messages, the reading of the CAMERA argument and the JSON form of feature
 * values. One table serves both the dispatch and the list of names, so the two cannot differ.
 */
#include "Commands.h"

#include <optional>

#include "NumberText.h"
#include "cToolError.h"

namespace ktrtool {

namespace {
// Null stands for stderr. The stream is borrowed: nothing here closes it, so it must stay open
// while it is set.
std::FILE* gMessages = nullptr;
}  // namespace

std::FILE* Messages() { return gMessages ? gMessages : stderr; }
void SetMessages(std::FILE* stream) { gMessages = stream; }

namespace {
// The order is that of CommandNames.
const struct {
  const char* name;
  int (*run)(cCommandLine&);
} kCommands[] = {
    {"list", RunListCommand},         {"info", RunInfoCommand},     {"features", RunFeaturesCommand},
    {"get", RunGetCommand},           {"set", RunSetCommand},       {"stream", RunStreamCommand},
    {"snapshot", RunSnapshotCommand}, {"save", RunSaveCommand},     {"load", RunLoadCommand},
    {"events", RunEventsCommand},     {"chunk", RunChunkCommand},   {"demo", RunDemoCommand},
    {"mem", RunMemCommand},           {"reg", RunRegCommand},       {"describe", RunDescribeCommand},
    {"xml", RunXmlCommand},           {"producers", RunProducersCommand},
    {"reset", RunResetCommand},
};
}  // namespace

int RunCommand(cCommandLine& line) {
  for (const auto& c : kCommands)
    if (line.Command() == c.name) return c.run(line);
  // An empty command name ends here too.
  throw cUsageError("unknown command '" + line.Command() + "'");
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const auto& c : kCommands) names.emplace_back(c.name);
  return names;
}

// With others = 1, two words give the first as the camera, one word gives "", and three throw. Too
// few words also give "", so the caller must check for missing ones itself.
std::string CameraArgument(const cCommandLine& line, size_t others) {
  const auto& p = line.Positionals();
  if (p.size() > others + 1) throw cUsageError("too many arguments for '" + line.Command() + "'");
  if (p.size() < others + 1) return std::string();
  RefuseEmptyCamera(p.front());
  return p.front();
}

// "" already means the first camera further on, so a typed empty word must be stopped before it is
// taken for that.
void RefuseEmptyCamera(const std::string& word) {
  if (word.empty()) throw cUsageError("an empty CAMERA names no camera (omit it for the first camera)");
}

cCamera OpenCameraBeforeNames(std::vector<std::string>& names, bool* named) {
  std::optional<cCameraRecord> record;
  // A single word is taken as a name, even if a camera is called the same.
  if (names.size() > 1) {
    RefuseEmptyCamera(names.front());
    // When no camera is found, the word stays in the caller's list as a name.
    if ((record = cCamera::Find(names.front()))) names.erase(names.begin());
  }
  if (named) *named = record.has_value();
  return record ? cCamera::Open(*record, true) : cCamera::Open(std::string(), true);
}

void JsonFeatureValue(cJsonWriter& json, KtrFeatureDataType type, const cFeatureReading& reading) {
  if (reading.status != KtrStatusOk) return json.Null();
  int64_t integer = 0;
  bool outOfRange = false;
  double number = 0;
  switch (type) {
    case KtrTypeInteger:
      // The object carries the number beside its shown text, which need not parse as an integer.
      if (reading.represented) {
        json.BeginObject();
        json.Field("value", reading.integer);
        json.Field("text", reading.text);
        return json.EndObject();
      }
      // Text that does not parse becomes null; outOfRange is only there for the call.
      return ParseInteger(reading.text, &integer, &outOfRange) ? json.Integer(integer) : json.Null();
    // Infinities and NaN have no JSON form.
    case KtrTypeFloat: return ParseFloat(reading.text, &number) ? json.Float(number) : json.Null();
    case KtrTypeBoolean: return json.Bool(reading.text == "true");
    default: return json.String(reading.text);
  }
}

}  // namespace ktrtool
