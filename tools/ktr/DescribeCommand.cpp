// ktr describe: everything the library tells about named features: type,
// access, value, unit, range and increment, enumeration entries,
// representation, visibility, texts, and the selector relations.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cFeatureDetails.h"
#include "cFeatureValue.h"
#include "cJsonWriter.h"
#include "cLibrarySession.h"
#include "cTable.h"  // OneLine, Joined
#include "cToolError.h"

namespace ktrtool {

namespace {

std::vector<std::string> RelatedNames(KtrHandle module, const char* name, bool selected) {
  std::vector<std::string> names;
  for (const auto& f : RelatedFeatures(module, name, selected))
    if (f.name) names.emplace_back(f.name);
  return names;
}

// The listed features whose selected list names this one.
std::vector<std::string> SelectingNames(KtrHandle module, const std::vector<KtrFeatureInfo>& listed,
                                        const std::string& name) {
  std::vector<std::string> names;
  for (const auto& f : listed) {
    if (!f.hasSelected) continue;
    for (const auto& s : RelatedNames(module, f.name, true))
      if (s == name) names.emplace_back(f.name);
  }
  return names;
}

std::string FlagsText(uint32_t flags) {
  std::string text;
  if (flags & KtrFeatureFlagConstant) text += ", constant";
  if (flags & KtrFeatureFlagVolatile) text += ", volatile";
  if (flags & KtrFeatureFlagWriteAround) text += ", write-around";
  return text;
}

struct cDescription {
  KtrFeatureInfo info{};
  cFeatureReading reading;
  cFeatureDetails details;
  std::vector<std::string> selected, selecting, affected;
};

void PrintText(const cDescription& d) {
  const KtrFeatureInfo& f = d.info;
  std::printf("%s\n", f.name);
  // A fixed label column, the same for every feature, so scripts can cut it.
  auto row = [](const char* label, const std::string& value) { std::printf("  %-15s %s\n", label, value.c_str()); };
  auto add = [&](const char* label, const std::string& value) {
    if (!value.empty()) row(label, OneLine(value));
  };
  if (f.displayName && std::string(f.displayName) != f.name) add("display name", f.displayName);
  add("type", TypeText(f.dataType));
  add("access", AccessText(f.flags) + FlagsText(f.flags));
  std::string value;
  if (f.dataType == KtrTypeCommand) value = "(command)";
  else if (!(f.flags & KtrFeatureFlagReadable)) value = "(not readable now)";
  else if (d.reading.status != KtrStatusOk) value = "(" + FeatureStatusText(d.reading.status, false) + ")";
  else value = d.reading.text + (f.unit && *f.unit ? std::string(" ") + f.unit : "");
  add("value", value);
  if (d.reading.represented) add("integer", std::to_string(d.reading.integer));
  add("unit", f.unit ? f.unit : "");
  if (f.dataType == KtrTypeInteger || f.dataType == KtrTypeFloat) {
    add("range", d.details.hasRange ? d.details.minimum + " to " + d.details.maximum : "(none)");
    add("increment", d.details.hasIncrement ? d.details.increment : "(none)");
  }
  for (size_t i = 0; i < d.details.entries.size(); ++i) {
    const auto& e = d.details.entries[i];
    std::string text = e.name + " = " + std::to_string(e.value) + (e.available ? "  (available)" : "  (not available now)");
    if (!e.displayName.empty() && e.displayName != e.name) text += "  \"" + e.displayName + "\"";
    row(i == 0 ? "entries" : "", OneLine(text));
  }
  add("representation", f.representation ? f.representation : "");
  add("visibility", VisibilityText(f.visibility));
  add("category", f.categoryPath ? f.categoryPath : "");
  add("name space", f.nameSpace ? f.nameSpace : "");
  if (f.pollingTime) add("polling", std::to_string(f.pollingTime) + " ms");
  if (f.streamable) add("streamable", "yes");
  add("tooltip", f.toolTip ? f.toolTip : "");
  add("description", f.description ? f.description : "");
  add("selects", Joined(d.selected));
  add("selected by", Joined(d.selecting));
  add("affects", Joined(d.affected));
}

void PrintJson(cJsonWriter& json, const cDescription& d) {
  const KtrFeatureInfo& f = d.info;
  json.BeginObject();
  json.Field("name", f.name);
  json.Field("displayName", f.displayName);
  json.Field("type", TypeText(f.dataType));
  json.Field("access", AccessText(f.flags));
  json.Key("flags");
  json.BeginObject();
  json.Field("readable", (f.flags & KtrFeatureFlagReadable) != 0);
  json.Field("writable", (f.flags & KtrFeatureFlagWritable) != 0);
  json.Field("constant", (f.flags & KtrFeatureFlagConstant) != 0);
  json.Field("volatile", (f.flags & KtrFeatureFlagVolatile) != 0);
  json.Field("writeAround", (f.flags & KtrFeatureFlagWriteAround) != 0);
  json.EndObject();
  json.Key("value");
  JsonFeatureValue(json, f.dataType, d.reading);
  json.Field("unit", f.unit);
  JsonDetails(json, f, d.details);
  json.Field("representation", f.representation);
  json.Field("visibility", VisibilityText(f.visibility));
  json.Field("category", f.categoryPath ? f.categoryPath : "");
  json.Field("nameSpace", f.nameSpace);
  json.Field("pollingTime", int64_t{f.pollingTime});
  json.Field("streamable", f.streamable != 0);
  json.Field("toolTip", f.toolTip);
  json.Field("description", f.description);
  for (const auto& [key, names] : {std::pair{"selects", &d.selected}, std::pair{"selectedBy", &d.selecting},
                                   std::pair{"affects", &d.affected}}) {
    json.Key(key);
    json.BeginArray();
    for (const auto& n : *names) json.String(n);
    json.EndArray();
  }
  json.EndObject();
}

}  // namespace

int RunDescribeCommand(cCommandLine& line) {
  line.Declare({}, {});
  std::vector<std::string> names = line.Positionals();
  if (names.empty()) throw cUsageError("'describe' needs at least one feature name");
  cLibrarySession session(line.Sim());
  cCamera camera = OpenCameraBeforeNames(names);
  const KtrHandle module = camera.Handle();

  std::vector<KtrFeatureInfo> listed;
  ListFeatures(module, &listed);
  std::optional<std::string> xml;
  bool askedXml = false;
  std::vector<cDescription> described;
  int exitStatus = kExitOk;
  for (const auto& name : names) {
    cDescription d;
    const KtrStatus status = KtrFeatureInfoQuery(module, name.c_str(), &d.info, sizeof d.info);
    if (status != KtrStatusOk) {
      std::fprintf(Messages(), "ktr: %s: %s\n", name.c_str(), FeatureStatusText(status, false).c_str());
      exitStatus = kExitFailed;
      continue;
    }
    if (d.info.dataType != KtrTypeCommand && (d.info.flags & KtrFeatureFlagReadable))
      d.reading = ReadFeature(module, d.info);
    else
      d.reading.status = d.info.dataType == KtrTypeCommand ? KtrStatusOk : KtrStatusAccessDenied;
    std::vector<std::string> known;
    if (d.info.dataType == KtrTypeEnumeration) {
      // Entries not available now are listed by no call; the description names them.
      if (!askedXml) xml = ModuleDescription(module), askedXml = true;
      if (xml) known = DeclaredEntries(*xml, name);
    }
    d.details = QueryDetails(module, d.info, known);
    d.selected = RelatedNames(module, d.info.name, true);
    d.affected = RelatedNames(module, d.info.name, false);
    d.selecting = SelectingNames(module, listed, name);
    described.push_back(std::move(d));
  }

  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("camera", camera.Name());
    json.Key("features");
    json.BeginArray();
    for (const auto& d : described) PrintJson(json, d);
    json.EndArray();
    json.EndObject();
    return exitStatus;
  }
  for (size_t i = 0; i < described.size(); ++i) {
    if (i) std::printf("\n");
    PrintText(described[i]);
  }
  return exitStatus;
}

}  // namespace ktrtool
