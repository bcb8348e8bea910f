// What describe and features --detail tell beyond a feature's value: its
// range and increment, and an enumeration's entries.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "KeltraC.h"
#include "cJsonWriter.h"

namespace ktrtool {

struct cFeatureDetails {
  // Integers and floats; texts by representation (integers) or shortest
  // round-trip (floats).
  bool hasRange = false;
  std::string minimum, maximum;
  bool hasIncrement = false;
  std::string increment;
  // The raw numbers of the same, for JSON.
  int64_t intMinimum = 0, intMaximum = 0, intIncrement = 0;
  double floatMinimum = 0, floatMaximum = 0, floatIncrement = 0;

  struct cEntry {
    std::string name;
    int64_t value = 0;
    bool available = false;
    std::string displayName, toolTip, description;
  };
  // Enumerations: the entries available now, then the others of `known`
  // that the feature has (implemented but not available now).
  std::vector<cEntry> entries;
};

// known: more entry names to look for beyond the available ones (those of
// the description); names the feature does not have are left out.
cFeatureDetails QueryDetails(KtrHandle module, const KtrFeatureInfo& info,
                             const std::vector<std::string>& known = {});

// "16 to 640, increment 4", "0 to 1" or "" when there is no range.
// "beginner", "expert", "guru", "invisible" or "none".
const char* VisibilityText(KtrFeatureVisibility visibility);
std::string RangeText(const cFeatureDetails& details);
// "Mono8, Mono16" (available entries only).
std::string EntriesText(const cFeatureDetails& details);
// JSON fields "range" ({"min","max","increment"} or null for numbers) and
// "entries" ([{"name","value","available"}] for enumerations), as fit the type.
void JsonDetails(cJsonWriter& json, const KtrFeatureInfo& info, const cFeatureDetails& details);

// The EnumEntry names the description text declares for the enumeration
// (every entry of every element of that name); empty when none or the text
// does not parse.
std::vector<std::string> DeclaredEntries(const std::string& descriptionXml, const std::string& feature);
// The module's description text (KtrDescriptionGet); nothing when it has none.
std::optional<std::string> ModuleDescription(KtrHandle module, KtrStatus* status = nullptr);

}  // namespace ktrtool
