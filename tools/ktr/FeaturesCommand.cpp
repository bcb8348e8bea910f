// ktr features: the camera's category tree, in the order its description
// declares it, with each feature's type, access and current value; with
// --detail also ranges, increments and enumeration entries.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cFeatureDetails.h"
#include "cFeatureValue.h"
#include "cJsonWriter.h"
#include "cLibrarySession.h"
#include "cTable.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

// In the order of the category tree the description declares.
std::vector<KtrFeatureInfo> ListedFeatures(KtrHandle module) {
  std::vector<KtrFeatureInfo> list;
  Check(ListFeatures(module, &list, true), "listing the features");
  return list;
}

// The library lists visible features only; invisible ones are reached
// through the affected and selected lists of the others.
std::vector<KtrFeatureInfo> AllFeatures(KtrHandle module) {
  std::vector<KtrFeatureInfo> all = ListedFeatures(module);
  std::set<std::string> seen;
  for (const auto& f : all) seen.insert(f.name);
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string name = all[i].name;
    for (bool selected : {false, true})
      for (const auto& r : RelatedFeatures(module, name.c_str(), selected))
        if (r.name && seen.insert(r.name).second) all.push_back(r);
  }
  return all;
}

// Splits "Root/DeviceControl" into {"DeviceControl"}: the leading "Root" is dropped, as it would
// head the whole tree, and empty parts are skipped. A null or empty path gives no parts, which the
// table shows as "(no category)".
std::vector<std::string> PathOf(const KtrFeatureInfo& f) {
  std::vector<std::string> parts;
  const std::string path = f.categoryPath ? f.categoryPath : "";
  size_t start = 0;
  while (start <= path.size()) {
    // The last part has no slash after it, so the end is capped at the path's size; `start` then
    // becomes size + 1 and the loop ends.
    const size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (!parts.empty() && parts.front() == "Root") parts.erase(parts.begin());
  return parts;
}

// Orders the features as a tree: a category stands where its first feature
// stood in the list, a feature within its category where it stood, so that
// features reached later (the invisible ones) join their categories.
void SortAsTree(std::vector<KtrFeatureInfo>& features) {
  std::map<std::vector<std::string>, size_t> first;  // category path -> first position
  std::vector<std::vector<std::string>> paths;
  for (size_t i = 0; i < features.size(); ++i) {
    paths.push_back(PathOf(features[i]));
    std::vector<std::string> prefix;
    for (const auto& part : paths.back()) {
      prefix.push_back(part);
      first.emplace(prefix, i);
    }
  }
  std::vector<std::vector<size_t>> keys(features.size());
  for (size_t i = 0; i < features.size(); ++i) {
    std::vector<std::string> prefix;
    for (const auto& part : paths[i]) {
      prefix.push_back(part);
      keys[i].push_back(first[prefix]);
    }
    keys[i].push_back(i);
  }
  std::vector<size_t> order(features.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<KtrFeatureInfo> sorted;
  sorted.reserve(features.size());
  for (size_t i : order) sorted.push_back(features[i]);
  features.swap(sorted);
}

// Without the option the limit is guru. An unknown word throws, and since RunFeaturesCommand calls
// this before opening the session, it does so before the library is used.
KtrFeatureVisibility VisibilityLimit(const cCommandLine& line) {
  const auto v = line.Value("visibility");
  if (!v || *v == "guru") return KtrVisibilityGuru;
  if (*v == "beginner") return KtrVisibilityBeginner;
  if (*v == "expert") return KtrVisibilityExpert;
  throw cUsageError("--visibility takes beginner, expert or guru, not '" + *v + "'");
}

}  // namespace

int RunFeaturesCommand(cCommandLine& line) {
  line.Declare({"all", "detail"}, {"visibility"});
  const std::string selector = CameraArgument(line, 0);
  const bool all = line.Flag("all");
  const bool detail = line.Flag("detail");
  const KtrFeatureVisibility limit = all ? KtrFeatureVisibility{KtrVisibilityInvisible} : VisibilityLimit(line);
  cLibrarySession session(line.Sim());
  cCamera camera = cCamera::Open(selector, true);

  std::vector<KtrFeatureInfo> features = all ? AllFeatures(camera.Handle()) : ListedFeatures(camera.Handle());
  features.erase(std::remove_if(features.begin(), features.end(),
                                [&](const KtrFeatureInfo& f) { return f.visibility > limit; }),
                 features.end());
  SortAsTree(features);

  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("camera", camera.Name());
    json.Key("features");
    json.BeginArray();
    for (const auto& f : features) {
      json.BeginObject();
      json.Field("name", f.name);
      json.Field("category", f.categoryPath ? f.categoryPath : "");
      json.Field("type", TypeText(f.dataType));
      json.Field("access", AccessText(f.flags));
      json.Field("visibility", VisibilityText(f.visibility));
      json.Field("unit", f.unit);
      json.Key("value");
      const cFeatureReading r = (f.flags & KtrFeatureFlagReadable) ? ReadFeature(camera.Handle(), f)
                                                                   : cFeatureReading{KtrStatusAccessDenied, ""};
      JsonFeatureValue(json, f.dataType, r);
      json.Field("representation", f.representation);
      if (detail) JsonDetails(json, f, QueryDetails(camera.Handle(), f));
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return 0;
  }

  std::printf("Features of %s (%zu%s)\n", camera.Name().c_str(), features.size(),
              all ? ", invisible ones included" : "");
  // One table for the whole tree, so that the columns line up across
  // categories: a heading is a row of one cell, a feature's name carries the
  // indentation of its depth.
  cTable table(detail ? std::vector<std::string>{"", "", "", "", ""} : std::vector<std::string>{"", "", "", ""});
  std::vector<std::string> open;  // the category path of the last row
  bool first = true;
  for (const auto& f : features) {
    const std::vector<std::string> path = PathOf(f);
    if (first || path != open) {
      size_t common = 0;
      while (common < path.size() && common < open.size() && path[common] == open[common]) ++common;
      if (path.empty() && (first || !open.empty())) table.Add({"  (no category)"});
      for (size_t depth = common; depth < path.size(); ++depth)
        table.Add({std::string(2 * depth + 2, ' ') + path[depth]});
      open = path;
      first = false;
    }
    std::string value;
    if (f.dataType == KtrTypeCommand) {
      value = "(command)";
    } else if (f.dataType == KtrTypeUnknown) {
      value = "(no value type the library serves)";
    } else if (!(f.flags & KtrFeatureFlagReadable)) {
      value = "(not readable now)";
    } else {
      const cFeatureReading r = ReadFeature(camera.Handle(), f);
      value = r.status == KtrStatusOk ? OneLine(r.text, 64) : "(" + FeatureStatusText(r.status, false) + ")";
      if (r.status == KtrStatusOk && f.unit && *f.unit) value += std::string(" ") + f.unit;
    }
    std::vector<std::string> row{std::string(2 * path.size() + 2, ' ') + f.name, TypeText(f.dataType),
                                 AccessText(f.flags), value};
    if (detail) {
      const cFeatureDetails d = QueryDetails(camera.Handle(), f);
      const std::string range = RangeText(d), entries = EntriesText(d);
      row.push_back(!range.empty() ? "[" + range + "]" : !entries.empty() ? "{" + OneLine(entries) + "}" : "");
    }
    table.Add(std::move(row));
  }
  table.Print(stdout);
  return 0;
}

}  // namespace ktrtool
