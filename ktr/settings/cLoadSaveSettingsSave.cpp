// The save: which features are stored, selectors stepped through their
// values, and the document.
#include <pugixml.hpp>

#include <string>
#include <unordered_set>
#include <utility>

#include "ktr/settings/cLoadSaveSettings.h"
#include "ktr/settings/cSettingsLog.h"
#include "llk/platform/Files.h"

namespace ktr {
namespace {

class cStringWriter final : public pugi::xml_writer {
 public:
  // The XML library hands over the document in pieces, so each call appends. Collecting it all
  // first lets Save replace the file in a single step.
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
  std::string text;
};

// The value as the element's text; an empty text makes no text node.
void SetValueText(pugi::xml_node element, uint32_t type, const cFeatureValue& value) {
  const std::string text = FormatValue(type, value);
  if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

}  // namespace

// Gathers the features, sorts each into the plain list, the selector list or the ignored list,
// then removes the affected features from the plain list and writes the document. All checks that
// can refuse the save stand before the file is replaced, so a failure up to there leaves the old
// file in place.
KtrStatus cLoadSaveSettings::Save(const char* path, const KtrCameraInfo& camera) {
  log_.Trace("ktr::cLoadSaveSettings::Save");
  // Set before the gathering, because the access the save asks for covers opening with control;
  // readOnly_ is looked at right after it.
  accessWithControl_ = true;
  KtrStatus status = GatherFeatures();
  if (status != KtrStatusOk) return status;
  if (readOnly_) log_.Info("Camera opened for reading. Selectors are stored at their current entry only...");

  for (const cBaseFeatureObject& feature : features_) {
    // A camera that is gone answers nothing more.
    if (cameraLost_ != KtrStatusOk) break;
    if (IsIgnored(feature)) {
      // The entry keeps a pointer into features_, so features_ must not grow or be reordered from
      // here until BuildDocument is done.
      ignored_.push_back({&feature, false, 0});
      log_.Debug("Feature will be ignored...[%s]", feature.name.c_str());
      continue;
    }
    cFeatureSelectorObject selector;
    const int test = SelectorTest(feature, &selector);
    if (test != 0) {
      // A selector that cannot be used is listed as ignored, and its affected features then stay
      // in the plain list with the values they have under the current entry, since only
      // selectorList_ decides what is removed below.
      if (test > 0 && !IsSelectorIgnored(selector)) {
        log_.Debug("Selector stored with %u combinations...[%s]",
                   static_cast<unsigned>(selector.combinations.size()), feature.name.c_str());
        selectorList_.push_back(std::move(selector));
      } else {
        log_.Debug("Selector will be ignored...[%s]", feature.name.c_str());
        ignored_.push_back({&feature, true, static_cast<uint32_t>(selector.affected.size())});
      }
      // Neither kind of selector reaches the plain list: a stored one is described by its
      // combinations, and its own current entry is not stored as a value.
      continue;
    }
    cFeatureObject object;
    static_cast<cBaseFeatureObject&>(object) = feature;
    status = ReadValue(feature.name, feature.type, &object.value);
    if (status != KtrStatusOk) {
      // A value that cannot be read is not stored at all: a default in its
      // place would be written into the camera by the next load.
      log_.Warning("Could not read feature value. Feature will be ignored...[error: %i, %s]", status,
                   feature.name.c_str());
      ignored_.push_back({&feature, false, 0});
      continue;
    }
    featureList_.push_back(std::move(object));
  }

  // The affected features are stored with their selectors, under each entry.
  std::unordered_set<std::string_view> affected;
  // The set holds views of names owned by selectorList_, so that list must not change while the
  // set is in use.
  for (const cFeatureSelectorObject& selector : selectorList_) {
    for (const cBaseFeatureObject& feature : selector.affected) affected.insert(feature.name);
  }
  // Done after the loop rather than during it, because a feature can come before its selector in
  // the camera's order and is then already in the list when the selector is found.
  std::erase_if(featureList_, [&](const cFeatureObject& object) {
    return affected.count(object.name) != 0;
  });
  if (cameraLost_ != KtrStatusOk) {
    // Whatever was read before, the rest of the camera is missing: the file
    // would replace a good one with a part of it.
    log_.Error("Camera was closed or stopped answering. Function failed...[error: %i]", cameraLost_);
    // The caller gets the general failure; which of the two reasons applied is only in the log.
    return KtrStatusFailed;
  }
  if (featureList_.empty() && selectorList_.empty()) {
    // A file without a single value would replace a good one for nothing.
    log_.Error("No feature value could be stored. Function failed...[error: %i, ignored: %u]", KtrStatusFailed,
               static_cast<unsigned>(ignored_.size()));
    return KtrStatusFailed;
  }
  // Each group must hold something: a file without selectors, or with a
  // group a filter emptied, would load back only part of the camera.
  if (affected.empty()) {
    log_.Error("Created temporary list was not filled and is empty. Function failed...[error: %i]", KtrStatusFailed);
    return KtrStatusFailed;
  }
  // The first empty group ends the save, before the document is built or the path touched.
  for (const auto& [name, empty] : {std::pair{"FeatureGroup", featureList_.empty()},
                                    std::pair{"SelectorGroup", selectorList_.empty()},
                                    std::pair{"IgnoredFeatures", ignored_.empty()}}) {
    if (empty) {
      log_.Error("Settings group has no child. Function failed...[error: %i, %s]", KtrStatusFailed, name);
      return KtrStatusFailed;
    }
  }

  pugi::xml_document document;
  BuildDocument(document, camera);
  cStringWriter writer;
  document.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
  if (llk::platform::ReplaceFileContents(path, writer.text.data(), writer.text.size()) != llk::kOk) {
    log_.Error("Could not write xml file. Function failed...[%s]", path);
    return KtrStatusFailed;
  }
  log_.Info("Settings written...[%s, features: %u, selectors: %u, ignored: %u]", path,
            static_cast<unsigned>(featureList_.size()), static_cast<unsigned>(selectorList_.size()),
            static_cast<unsigned>(ignored_.size()));
  // A selector that could not be set back does not spoil the values read, so the file is complete
  // by now; the failure tells the caller that the camera was left changed.
  return restoreFailed_ ? KtrStatusFailed : KtrStatusOk;
}

// The cheap tests on name, type and hasAffected come first, so an ordinary feature costs no
// feature call. An enumeration with "Selector" or "Index" in its name passes them. An integer
// needs "Index": one whose name has only "Selector" is treated as a plain feature.
int cLoadSaveSettings::SelectorTest(const cBaseFeatureObject& feature,
                                    cFeatureSelectorObject* selector) {
  const bool selectorName = feature.name.find("Selector") != std::string::npos;
  const bool indexName = feature.name.find("Index") != std::string::npos;
  if (!selectorName && !indexName) return 0;
  if (feature.type != KtrTypeInteger && feature.type != KtrTypeEnumeration) return 0;
  if (!feature.hasAffected) return 0;
  // An integer selects only when it is an index.
  if (feature.type == KtrTypeInteger && !indexName) return 0;
  log_.Trace("ktr::cLoadSaveSettings::SelectorTest");

  uint32_t count = 0;
  ++calls_;
  // Asked twice: with no list it gives the count, then the list is sized and filled.
  KtrStatus status = Noted(KtrFeatureListAffected(camera_, feature.name.c_str(), nullptr, 0, &count,
                                                  sizeof(KtrFeatureInfo)));
  std::vector<KtrFeatureInfo> list(count);
  if (status == KtrStatusOk && count != 0) {
    ++calls_;
    status = Noted(KtrFeatureListAffected(camera_, feature.name.c_str(), list.data(), count, &count,
                                          sizeof(KtrFeatureInfo)));
  }
  // Without the list nothing is known to depend on this feature, so it is stored like a plain one.
  // That differs from the -1 below, where the affected features are known but the values are not,
  // and the selector is ignored.
  if (status != KtrStatusOk) {
    log_.Warning("Could not list affected features. Feature will be handled as no selector...[error: %i, %s]",
                 status, feature.name.c_str());
    return 0;
  }
  if (count == 0) return 0;
  static_cast<cBaseFeatureObject&>(*selector) = feature;
  for (uint32_t i = 0; i < count; ++i) {
    // Only name and type are kept here. Access can differ from entry to entry, so MakeCombinations
    // asks for it under each one.
    cBaseFeatureObject affected;
    affected.name = list[i].name ? list[i].name : "";
    affected.type = list[i].dataType;
    selector->affected.push_back(std::move(affected));
  }
  std::vector<cFeatureValue> values;
  // The affected list is filled by now, so Save can report its size even for a selector that is
  // ignored.
  if (!SelectorValues(selector, &values)) return -1;
  // Counts the values the selector can take, including enumeration entries that are not available
  // now; it is not the number of combinations. With fewer than two there is nothing to select, so
  // no combination is made and IsSelectorIgnored turns the selector down.
  selector->entryCount = static_cast<uint32_t>(values.size());
  if (selector->entryCount >= 2) MakeCombinations(selector, values);
  return 1;
}

// Returning true with no values is possible, for an empty range or an enumeration without entries;
// the caller then sees an entry count of 0. False means the camera gave no answer or the range is
// too long.
bool cLoadSaveSettings::SelectorValues(cFeatureSelectorObject* selector,
                                       std::vector<cFeatureValue>* values) {
  const char* name = selector->name.c_str();
  if (selector->type == KtrTypeInteger) {
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t increment = 1;
    ++calls_;
    KtrStatus status = Noted(KtrFeatureIntRangeQuery(camera_, name, &minimum, &maximum));
    if (status == KtrStatusOk) {
      ++calls_;
      status = Noted(KtrFeatureIntIncrementQuery(camera_, name, &increment));
    }
    if (status != KtrStatusOk) {
      log_.Warning("Could not get selector range. Selector will be ignored...[error: %i, %s]", status, name);
      return false;
    }
    // Keeps the division below from dividing by zero and the values from running backwards.
    if (increment < 1) increment = 1;
    if (maximum < minimum) return true;
    // Minimum to maximum inclusive, by the increment.
    const unsigned __int128 steps =
        (static_cast<unsigned __int128>(static_cast<__int128>(maximum) - minimum)) /
        static_cast<uint64_t>(increment);
    // The steps are held in 128 bits because the full 64-bit range has 2^64 values, one more than
    // 64 bits can count. With increment 1, a range of 0 to 65535 has 65535 steps and 65536 values
    // and is accepted, while 0 to 65536 is refused.
    if (steps + 1 > static_cast<unsigned __int128>(kMaxSelectorValues)) {
      log_.Warning("Selector has too many values. Selector will be ignored...[%s, %lld to %lld]", name,
                   static_cast<long long>(minimum), static_cast<long long>(maximum));
      return false;
    }
    // Steps lie between the values, so there is one value more. For 0 to 10 by 4 the division
    // gives 2 steps and the values are 0, 4 and 8; a maximum that is off the grid is not visited.
    const uint64_t total = static_cast<uint64_t>(steps) + 1;
    values->resize(total);
    for (uint64_t i = 0; i < total; ++i) {
      (*values)[i].integer = minimum + static_cast<int64_t>(i) * increment;
    }
    return true;
  }
  uint32_t count = 0;
  ++calls_;
  KtrStatus status = Noted(KtrFeatureEnumRangeQuery(camera_, name, nullptr, 0, &count));
  std::vector<const char*> symbols(count);
  if (status == KtrStatusOk && count != 0) {
    ++calls_;
    status = Noted(KtrFeatureEnumRangeQuery(camera_, name, symbols.data(), count, &count));
  }
  if (status != KtrStatusOk) {
    log_.Warning("Could not get selector entries. Selector will be ignored...[error: %i, %s]", status, name);
    return false;
  }
  values->resize(count);
  // The symbols are copied into strings of our own, so the values do not depend on the library's
  // pointers later. A null symbol becomes an empty text.
  for (uint32_t i = 0; i < count; ++i) (*values)[i].text = symbols[i] ? symbols[i] : "";
  return true;
}

// Moves the selector through its values on the live camera and, under each one, reads the affected
// features that are writable there. The current value is read before the first move and written
// back after the last. With 4 entries and 3 affected features this makes at most 12 combinations,
// fewer where an entry is unavailable or a feature is not writable.
void cLoadSaveSettings::MakeCombinations(cFeatureSelectorObject* selector,
                                         const std::vector<cFeatureValue>& values) {
  log_.Trace("ktr::cLoadSaveSettings::MakeCombinations");
  const char* name = selector->name.c_str();
  cFeatureValue remembered;
  // Must come before any write, since after the first one the original value is gone. The early
  // return leaves no combinations, which makes the caller ignore the selector.
  KtrStatus status = ReadValue(selector->name, selector->type, &remembered);
  if (status != KtrStatusOk) {
    // Without its value it could not be set back: left alone.
    log_.Warning("Could not read selector value. Selector will be ignored...[error: %i, %s]", status, name);
    return;
  }
  // Read only: the selector stays where it is, and only that entry is stored.
  const std::vector<cFeatureValue> current{remembered};
  bool moved = false;
  for (const cFeatureValue& value : readOnly_ ? current : values) {
    const std::string entry = FormatValue(selector->type, value);
    if (selector->type == KtrTypeEnumeration) {
      KtrBool available = KtrBoolFalse;
      ++calls_;
      status = Noted(KtrFeatureEnumIsAvailable(camera_, name, value.text.c_str(), &available));
      if (status != KtrStatusOk || !available) {
        log_.Debug("Selector entry is not available. Entry will be skipped...[%s, %s]", name, entry.c_str());
        continue;
      }
    }
    // Set before the write and whatever its result: a write that reports a failure may still have
    // moved the selector, so it is set back in that case too.
    moved = !readOnly_;
    status = readOnly_ ? KtrStatusOk : WriteValue(selector->name, selector->type, value);
    if (status != KtrStatusOk) {
      log_.Error("Could not set selector value. No combination will be created...[error: %i, %s, %s]", status,
                 name, entry.c_str());
      // Gives up this entry only. Reading on would file the values of the previous entry under
      // this one.
      continue;
    }
    for (const cBaseFeatureObject& affected : selector->affected) {
      // A feature whose type has no value text can neither be written into the document nor read
      // back from it.
      if (!HasValueText(affected.type)) continue;
      cFeatureSelectorCombination combination;
      static_cast<cBaseFeatureObject&>(combination.selector) = *selector;
      combination.selector.value = value;
      static_cast<cBaseFeatureObject&>(combination.feature) = affected;
      // Under this entry: whether it can be written depends on the entry.
      Access(affected.name, &combination.feature.readable, &combination.feature.writable);
      // If a feature is writable under entry B but not under A, only the combination for B is
      // stored. Nothing would be gained by storing the other, as the load could not write it.
      if (!combination.feature.writable) continue;
      status = ReadValue(affected.name, affected.type, &combination.feature.value);
      if (status != KtrStatusOk) {
        log_.Warning("Could not read feature value. No combination will be created...[error: %i, %s, %s, %s]",
                     status, name, entry.c_str(), affected.name.c_str());
        continue;
      }
      // Entries form the outer loop, so all combinations of one entry stand next to each other.
      // LoadSelectorPass depends on that order to move the selector only once per entry.
      selector->combinations.push_back(std::move(combination));
    }
  }
  // Nothing was written, either because the save only reads or because no entry was available, so
  // there is nothing to set back.
  if (!moved) return;
  status = WriteValue(selector->name, selector->type, remembered);
  // One more attempt before giving up, since a selector left at another entry changes what the
  // affected features show to whoever uses the camera next.
  if (status != KtrStatusOk) status = WriteValue(selector->name, selector->type, remembered);
  if (status != KtrStatusOk) {
    restoreFailed_ = true;
    log_.Error("Could not set selector back to its value. Function failed...[error: %i, %s, %s]", status, name,
               FormatValue(selector->type, remembered).c_str());
  }
}

bool cLoadSaveSettings::IsSelectorIgnored(const cFeatureSelectorObject& selector) {
  // The two conditions are separate. In a save that only reads, a selector with 3 entries has
  // combinations for its current one alone, yet entryCount is 3 and it is kept.
  if (selector.combinations.empty() || selector.entryCount < 2) return true;
  for (const cFeatureSelectorCombination& combination : selector.combinations) {
    if (!combination.feature.writable) return true;
  }
  return false;
}

// The node is a light handle, so passing it by value still fills the caller's document. The
// library copies attribute strings when they are assigned, which is why temporary texts such as
// the formatted entry below may be given to it.
void cLoadSaveSettings::BuildDocument(pugi::xml_node document, const KtrCameraInfo& camera) const {
  // With a declaration of its own, the document is saved without the library adding a second one.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";

  pugi::xml_node setup = document.append_child("SettingsStruct");
  pugi::xml_node persist = setup.append_child("PersistType");
  persist.append_attribute("Value") = settings_.persistType;
  persist.append_attribute("Description") = PersistDescription(settings_.persistType);
  pugi::xml_node iterations = setup.append_child("MaxIterations");
  iterations.append_attribute("Value") = settings_.maxIterations;
  iterations.append_attribute("Description") = kMaxIterationsDescription;
  pugi::xml_node logging = setup.append_child("Logging");
  logging.append_attribute("Status") = "On";
  pugi::xml_node file = logging.append_child("LoggingFile");
  file.append_attribute("Value") = log_.Path().c_str();
  file.append_attribute("Description") = kLoggingFileDescription;
  pugi::xml_node level = logging.append_child("LoggingLevel");
  level.append_attribute("Value") = settings_.loggingLevel;
  level.append_attribute("Description") = LoggingDescription(settings_.loggingLevel);

  pugi::xml_node settings = document.append_child("CameraSettings");
  // A null id or model is stored as an empty text, not left out: ReadDocument refuses a file in
  // which either attribute is missing.
  settings.append_attribute("CameraID") = camera.id ? camera.id : "";
  settings.append_attribute("CameraModel") = camera.model ? camera.model : "";
  // This is the number of all gathered features, so it is not the size of any one group; the
  // groups carry their own counts.
  settings.append_attribute("FeatureCount") = static_cast<unsigned>(features_.size());

  pugi::xml_node features = settings.append_child("FeatureGroup");
  features.append_attribute("Count") = static_cast<unsigned>(featureList_.size());
  for (const cFeatureObject& object : featureList_) {
    pugi::xml_node element = features.append_child("Feature");
    element.append_attribute("Name") = object.name.c_str();
    element.append_attribute("Type") = TypeText(object.type);
    // MakeFeatureObject compares this text with the camera's at load time, so it decides whether
    // the feature is loaded at all.
    element.append_attribute("Access") = AccessText(object.readable, object.writable);
    SetValueText(element, object.type, object.value);
  }

  pugi::xml_node selectors = settings.append_child("SelectorGroup");
  selectors.append_attribute("Count") = static_cast<unsigned>(selectorList_.size());
  uint64_t selected = 0;
  // Adds up the affected features of each selector, whether or not they led to a combination. A
  // feature affected by two selectors counts twice: selectors with 3 and 2 affected features give
  // 5 even if one is shared.
  for (const cFeatureSelectorObject& selector : selectorList_) selected += selector.affected.size();
  selectors.append_attribute("SelectedFeatures") = static_cast<unsigned long long>(selected);
  for (const cFeatureSelectorObject& selector : selectorList_) {
    pugi::xml_node element = selectors.append_child("Selector");
    element.append_attribute("Name") = selector.name.c_str();
    element.append_attribute("Type") = TypeText(selector.type);
    element.append_attribute("SelectedFeatures") = static_cast<unsigned>(selector.affected.size());
    for (const cFeatureSelectorCombination& combination : selector.combinations) {
      // Each combination carries its own entry, feature and type, so the load can drop one without
      // losing its neighbours. The entry text goes back through ParseValue with the selector's
      // type.
      pugi::xml_node pair = element.append_child("SelectorCombination");
      pair.append_attribute("Entry") =
          FormatValue(combination.selector.type, combination.selector.value).c_str();
      pair.append_attribute("Feature") = combination.feature.name.c_str();
      pair.append_attribute("Type") = TypeText(combination.feature.type);
      SetValueText(pair, combination.feature.type, combination.feature.value);
    }
  }

  // Kept as a record for the reader of the file: ReadDocument accepts this group and passes over
  // its content.
  pugi::xml_node ignored = settings.append_child("IgnoredFeatures");
  ignored.append_attribute("Count") = static_cast<unsigned>(ignored_.size());
  for (const cIgnored& entry : ignored_) {
    const cBaseFeatureObject& feature = *entry.feature;
    pugi::xml_node element = ignored.append_child(entry.selector ? "Selector" : "Feature");
    element.append_attribute("Name") = feature.name.c_str();
    element.append_attribute("Type") = TypeText(feature.type);
    // For a selector the number of affected features is given in place of the access.
    if (entry.selector) {
      element.append_attribute("SelectedFeatures") = entry.selectedFeatures;
    } else {
      element.append_attribute("Access") = AccessText(feature.readable, feature.writable);
    }
  }
}

}  // namespace ktr
