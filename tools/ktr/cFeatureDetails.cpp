/*
 * Gathers the metadata of one feature from the module and turns it into text or JSON. QueryDetails
 * asks the library and fills a cFeatureDetails; RangeText, EntriesText and JsonDetails then work
 * from that record alone, without another call to the module. ModuleDescription fetches the XML
 * and DeclaredEntries pulls entry names out of it, which fit the `known` argument of QueryDetails.
 * A query that fails leaves its part of the record at the defaults, so callers see a missing range
 * or entry rather than an error.
 */
#include "cFeatureDetails.h"

#include <pugixml.hpp>

#include <algorithm>

#include "NumberText.h"
#include "cFeatureValue.h"

namespace ktrtool {

namespace {

// Fills *entry for one name and returns false, leaving it untouched, when the feature has no
// record for that name. Null texts in the record become empty strings, because assigning a null
// pointer to std::string is undefined.
bool EntryOf(KtrHandle module, const char* feature, const std::string& name, cFeatureDetails::cEntry* entry) {
  KtrFeatureEnumEntry record{};
  if (KtrFeatureEnumEntryGet(module, feature, name.c_str(), &record, sizeof record) != KtrStatusOk) return false;
  entry->name = name;
  entry->value = record.value;
  entry->displayName = record.displayName ? record.displayName : "";
  entry->toolTip = record.toolTip ? record.toolTip : "";
  entry->description = record.description ? record.description : "";
  KtrBool available = KtrBoolFalse;
  // A failed availability query counts as not available; the entry itself is still kept.
  entry->available =
      KtrFeatureEnumIsAvailable(module, feature, name.c_str(), &available) == KtrStatusOk && available;
  return true;
}

}  // namespace

// Branches on the data type, so only the members for that type are filled. Types other than
// integer, float and enumeration return an all-default record.
cFeatureDetails QueryDetails(KtrHandle module, const KtrFeatureInfo& info, const std::vector<std::string>& known) {
  cFeatureDetails d;
  const char* name = info.name;
  const std::string_view how = info.representation ? info.representation : "";
  if (info.dataType == KtrTypeInteger) {
    // The raw numbers and their texts are set from the same query; the flag tells whether both may
    // be used.
    if (KtrFeatureIntRangeQuery(module, name, &d.intMinimum, &d.intMaximum) == KtrStatusOk) {
      d.hasRange = true;
      d.minimum = IntegerText(d.intMinimum, how);
      d.maximum = IntegerText(d.intMaximum, how);
    }
    // The call reports 1 for a feature without an increment, so 1 counts as none.
    if (KtrFeatureIntIncrementQuery(module, name, &d.intIncrement) == KtrStatusOk && d.intIncrement != 1) {
      d.hasIncrement = true;
      d.increment = std::to_string(d.intIncrement);
    }
  } else if (info.dataType == KtrTypeFloat) {
    if (KtrFeatureFloatRangeQuery(module, name, &d.floatMinimum, &d.floatMaximum) == KtrStatusOk) {
      d.hasRange = true;
      d.minimum = FloatText(d.floatMinimum);
      d.maximum = FloatText(d.floatMaximum);
    }
    // Unlike the integer query, the float one reports through a separate flag whether an increment
    // exists, so no number has to stand for "none".
    KtrBool has = KtrBoolFalse;
    if (KtrFeatureFloatIncrementQuery(module, name, &has, &d.floatIncrement) == KtrStatusOk && has) {
      d.hasIncrement = true;
      d.increment = FloatText(d.floatIncrement);
    }
  } else if (info.dataType == KtrTypeEnumeration) {
    // Merges without duplicates: available B, A and known A, C give B, A, C. The linear search
    // keeps the order, which a set would lose.
    std::vector<std::string> names = AvailableEntries(module, name);
    for (const auto& k : known)
      if (std::find(names.begin(), names.end(), k) == names.end()) names.push_back(k);
    for (const auto& n : names) {
      cFeatureDetails::cEntry entry;
      // This is where known names that the feature lacks drop out: EntryOf fails for them.
      if (EntryOf(module, name, n, &entry)) d.entries.push_back(std::move(entry));
    }
    // Available ones first, each group in its order.
    std::stable_partition(d.entries.begin(), d.entries.end(), [](const auto& e) { return e.available; });
  }
  return d;
}

const char* VisibilityText(KtrFeatureVisibility v) {
  switch (v) {
    case KtrVisibilityBeginner: return "beginner";
    case KtrVisibilityExpert: return "expert";
    case KtrVisibilityGuru: return "guru";
    case KtrVisibilityInvisible: return "invisible";
    default: return "none";
  }
}

// The increment is appended only after a range, so a feature with an increment but no range still
// gives an empty text.
std::string RangeText(const cFeatureDetails& d) {
  if (!d.hasRange) return {};
  return d.minimum + " to " + d.maximum + (d.hasIncrement ? ", increment " + d.increment : "");
}

std::string EntriesText(const cFeatureDetails& d) {
  std::string text;
  for (const auto& e : d.entries)
    if (e.available) text += (text.empty() ? "" : ", ") + e.name;
  return text;
}

// Writes keys into an object the caller has already begun and must end. Numbers get "range",
// enumerations get "entries", and other types write nothing.
void JsonDetails(cJsonWriter& json, const KtrFeatureInfo& info, const cFeatureDetails& d) {
  if (info.dataType == KtrTypeInteger || info.dataType == KtrTypeFloat) {
    json.Key("range");
    if (!d.hasRange) {
      json.Null();
    } else {
      const bool integer = info.dataType == KtrTypeInteger;
      json.BeginObject();
      json.Key("min");
      integer ? json.Integer(d.intMinimum) : json.Float(d.floatMinimum);
      json.Key("max");
      integer ? json.Integer(d.intMaximum) : json.Float(d.floatMaximum);
      json.Key("increment");
      // The else belongs to the if, and the conditional after it just picks the writer call by
      // type. The key is written either way, so null marks a missing increment.
      if (!d.hasIncrement) json.Null();
      else integer ? json.Integer(d.intIncrement) : json.Float(d.floatIncrement);
      json.EndObject();
    }
  }
  if (info.dataType == KtrTypeEnumeration) {
    json.Key("entries");
    json.BeginArray();
    for (const auto& e : d.entries) {
      json.BeginObject();
      json.Field("name", e.name);
      json.Field("value", e.value);
      json.Field("available", e.available);
      json.EndObject();
    }
    json.EndArray();
  }
}

std::vector<std::string> DeclaredEntries(const std::string& xml, const std::string& feature) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size())) return {};
  std::vector<std::string> names;
  // The name goes into a single-quoted XPath literal, which has no escape for a quote; a name
  // containing one is therefore turned away before the query is run.
  const std::string query = "//Enumeration[@Name='" + feature + "']/EnumEntry";
  if (feature.find('\'') != std::string::npos) return {};
  try {
    for (const auto& hit : document.select_nodes(query.c_str())) {
      const char* n = hit.node().attribute("Name").value();
      // Entries without a Name attribute read as "" and are skipped. A name declared by several
      // elements is kept once, at its first place.
      if (*n && std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
    }
  } catch (const pugi::xpath_exception&) {
    return {};
  }
  return names;
}

// Returns nothing both on failure and for an empty answer; *status tells the two apart, and may be
// null when the caller does not care.
std::optional<std::string> ModuleDescription(KtrHandle module, KtrStatus* status) {
  KtrStatus result = KtrStatusOk;
  // The text does not change while the module is open; one retry covers
  // nothing but a failed first answer.
  uint32_t needed = 0;
  result = KtrDescriptionGet(module, nullptr, 0, &needed);
  std::optional<std::string> text;
  if (result == KtrStatusOk && needed > 0) {
    std::string buffer(needed, '\0');
    result = KtrDescriptionGet(module, buffer.data(), needed, &needed);
    if (result == KtrStatusOk) {
      // The reported size includes the closing NUL, which std::string must not hold: a size of 6
      // leaves 5 characters. The check for needed > 0 above keeps the first allocation from being
      // empty.
      buffer.resize(needed - 1);
      text = std::move(buffer);
    }
  }
  if (status) *status = result;
  return text;
}

}  // namespace ktrtool
