// The load: the document read into objects, then the stored values written
// in passes until the camera agrees.
#include <pugixml.hpp>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ktr/settings/cLoadSaveSettings.h"
#include "ktr/settings/cSettingsLog.h"
#include "llk/platform/Files.h"

namespace ktr {
namespace {

// All character data of the element: its text and CDATA children joined,
// so that comments inside a value do not cut it. False when it has none.
bool ElementText(const pugi::xml_node& element, std::string* text) {
  bool found = false;
  text->clear();
  // Only direct children count: text inside a nested element is left out, and comment nodes are
  // passed over. A value written as "ab", a comment, then "cd" comes back as "abcd".
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text->append(child.value());
      found = true;
    }
  }
  return found;
}

// The stored value of the element: a string without text is the empty one;
// other types need a readable text.
bool ElementValue(const pugi::xml_node& element, uint32_t type, cFeatureValue* value) {
  std::string text;
  // The text is empty when ElementText finds none, so a string goes on to ParseValue as "". For
  // the other types a missing text is a failure, which keeps an empty element from turning into a
  // made-up number. SetValueText relies on this: it writes no text node for an empty string.
  if (!ElementText(element, &text) && type != KtrTypeString) return false;
  return ParseValue(type, text.c_str(), value);
}

}  // namespace

// Runs in a fixed order. The file is read and parsed before the camera's features are gathered, so
// an unreadable file costs no feature call. The features must be gathered before ReadDocument,
// because each element is looked up among them. Nothing is written to the camera until the whole
// document has been accepted, so any early return here leaves the camera's values as they were.
KtrStatus cLoadSaveSettings::Load(const char* path, const KtrCameraInfo& camera) {
  log_.Trace("ktr::cLoadSaveSettings::Load");
  // The parser works in the file's bytes and points into them: they outlive
  // the document.
  std::unique_ptr<char[]> bytes;
  pugi::xml_document document;
  KtrStatus status = ReadFile(path, &bytes, &document);
  if (status != KtrStatusOk) return status;
  status = GatherFeatures();
  if (status != KtrStatusOk) return status;
  status = ReadDocument(document, camera);
  if (status != KtrStatusOk) return status;
  if (featureList_.empty() && selectorList_.empty()) {
    // Nothing would be written: no success to report (-7: nothing to load).
    if (storedElements_ == 0) {
      log_.Error("Settings file stores no feature. Nothing was loaded. Function failed...[error: %i]",
                 KtrStatusNullPointer);
    } else {
      log_.Error("No stored feature fits the camera. Nothing was loaded. Function failed...[error: %i, stored: %u]",
                 KtrStatusNullPointer, storedElements_);
    }
    return KtrStatusNullPointer;
  }
  const KtrStatus features = LoadListToDevice(false);
  // The selectors are loaded whatever the plain features gave.
  const KtrStatus selectors = LoadListToDevice(true);
  // When both lists fail, the status of the plain features is the one reported; the selectors' own
  // result then shows only in the log.
  return features != KtrStatusOk ? features : selectors;
}

KtrStatus cLoadSaveSettings::ReadFile(const char* path, std::unique_ptr<char[]>* bytes,
                                      pugi::xml_document* document) {
  uint64_t size = 0;
  // With a null buffer the call is used for the length alone, which decides whether and how much
  // to allocate.
  llk::Status read = llk::platform::ReadRegularFile(path, nullptr, &size);
  if (read == llk::kOk && size > kMaxFileSize) {
    // Refused by its length alone: nothing of it is read.
    log_.Error("Settings file is too large. Function failed...[error: %i, %llu bytes, at most %llu]",
               KtrStatusFailed, static_cast<unsigned long long>(size),
               static_cast<unsigned long long>(kMaxFileSize));
    return KtrStatusFailed;
  }
  if (read == llk::kOk) {
    // An allocation failure must come back as a null pointer to be reported as a status, hence
    // nothrow. A file of length 0 still gets one byte, and the parser then receives size 0.
    bytes->reset(new (std::nothrow) char[size ? size : 1]);
    if (!*bytes) {
      log_.Error("Could not get memory for xml file. Function failed...[error: %i, %llu bytes]",
                 KtrStatusNoResources, static_cast<unsigned long long>(size));
      return KtrStatusNoResources;
    }
    // Read again: at most the length just checked, whatever the file is now.
    read = llk::platform::ReadRegularFile(path, bytes->get(), &size);
  }
  // The parser is reached only after a good second read, with the size that read gave. It changes
  // the buffer while parsing, so the buffer must be writable and must not be used for anything
  // else afterwards. parse_ws_pcdata_single keeps text made only of white space when it is the
  // element's sole child; the default options drop it, and a stored string of two spaces would
  // load as an empty one.
  if (read != llk::kOk ||
      !document->load_buffer_inplace(bytes->get(), size, pugi::parse_default | pugi::parse_ws_pcdata_single)) {
    log_.Error("Could not load xml file. Function failed...");
    return KtrStatusFailed;
  }
  return KtrStatusOk;
}

KtrStatus cLoadSaveSettings::ReadDocument(const pugi::xml_node& document, const KtrCameraInfo& camera) {
  log_.Trace("ktr::cLoadSaveSettings::ReadDocument");
  // Only CameraSettings is looked up. The SettingsStruct element that BuildDocument writes beside
  // it is not read, so the pass limit used by the load comes from settings_, not from the file.
  const pugi::xml_node settings = document.child("CameraSettings");
  if (!settings || !settings.first_child()) {
    log_.Error("Could not find camera settings in xml file. Function failed...");
    return KtrStatusFailed;
  }
  const pugi::xml_attribute id = settings.attribute("CameraID");
  const pugi::xml_attribute model = settings.attribute("CameraModel");
  // Both attributes must exist but may be empty, as BuildDocument writes them when the camera
  // information has a null id or model. The id is not compared, so a file from another camera of
  // the same model loads without a warning.
  if (!id || !model) {
    log_.Error("Could not find camera id or model in xml file. Function failed...");
    return KtrStatusFailed;
  }
  const char* used = camera.model ? camera.model : "";
  // Another model is no reason to stop: AcceptedFeature later sorts out, element by element, what
  // this camera does not have or has with another type.
  if (std::strcmp(used, model.value()) != 0) {
    log_.Warning("Different device model used...[used device: %s, xml device: %s]", used, model.value());
  }
  // An unknown element ends the load even when groups before it were already read into the lists.
  // Load returns on that status before its first write, so half a document never reaches the
  // camera.
  for (pugi::xml_node child = settings.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const char* name = child.name();
    // The group's name only admits it. ReadGroup goes by the name of each element inside, so a
    // Selector element in a FeatureGroup still lands in selectorList_.
    if (std::strcmp(name, "FeatureGroup") == 0 || std::strcmp(name, "SelectorGroup") == 0) {
      ReadGroup(child);
    } else if (std::strcmp(name, "IgnoredFeatures") != 0) {
      log_.Error("Corrupted xml file with unknown structure detected. Processing xml file will be aborted...[%s]",
                 name);
      return KtrStatusFailed;
    }
  }
  return KtrStatusOk;
}

void cLoadSaveSettings::ReadGroup(const pugi::xml_node& group) {
  for (pugi::xml_node element = group.first_child(); element; element = element.next_sibling()) {
    if (element.type() != pugi::node_element) continue;
    const char* kind = element.name();
    // Counted before the element is checked. Load needs this to tell a file that stores nothing
    // from one whose elements were all turned down: 12 stored elements and two empty lists give
    // the second message, with 12 in it.
    if (std::strcmp(kind, "Feature") == 0 || std::strcmp(kind, "Selector") == 0) ++storedElements_;
    if (std::strcmp(kind, "Feature") == 0) {
      cFeatureObject object;
      if (MakeFeatureObject(element, &object)) featureList_.push_back(std::move(object));
    } else if (std::strcmp(kind, "Selector") == 0) {
      cFeatureSelectorObject object;
      if (MakeSelectorObject(element, &object)) selectorList_.push_back(std::move(object));
    } else {
      log_.Warning("Unknown xml element. Element will be skipped...[%s]", kind);
    }
  }
}

// The returned pointer leads into features_, so that list must stay unchanged while it is used;
// both callers copy what they need. The kind serves the messages only.
const cBaseFeatureObject* cLoadSaveSettings::AcceptedFeature(const pugi::xml_node& element, const char* kind) {
  const char* name = element.attribute("Name").value();
  if (!*name) {
    log_.Warning("%s element without name. No object for loading will be created...", kind);
    return nullptr;
  }
  const cBaseFeatureObject* feature = Find(name);
  if (!feature) {
    log_.Warning("%s not found at device. No object for loading will be created...[error: %i, %s]", kind,
                 KtrStatusUnknownId, name);
    return nullptr;
  }
  if (IsIgnored(*feature)) {
    log_.Info("Feature will be ignored. No object for loading will be created...[error: %i, %s]", KtrStatusOk, name);
    return nullptr;
  }
  // The stored text is parsed by the camera's type, so the two types must agree first. A missing
  // Type attribute reads as an empty text and is compared like any other.
  if (std::strcmp(element.attribute("Type").value(), TypeText(feature->type)) != 0) {
    log_.Warning("%s type differs from device. No object for loading will be created...[%s, %s]", kind, name,
                 element.attribute("Type").value());
    return nullptr;
  }
  return feature;
}

// Takes name, type and access from the camera's own feature and only the value from the file. When
// it returns false the object may be partly filled, and ReadGroup drops it.
bool cLoadSaveSettings::MakeFeatureObject(const pugi::xml_node& element, cFeatureObject* object) {
  const cBaseFeatureObject* feature = AcceptedFeature(element, "Feature");
  if (!feature) return false;
  const char* name = feature->name.c_str();
  const char* access = AccessText(feature->readable, feature->writable);
  // The access texts must match exactly, in both directions: a feature stored as writable is left
  // out when it is read only now, and the reverse. This is decided once, before the first pass,
  // and is not asked again in later passes.
  if (std::strcmp(element.attribute("Access").value(), access) != 0) {
    log_.Warning("Feature access differs from device. No object for loading will be created...[%s, %s, %s]",
                 name, element.attribute("Access").value(), access);
    return false;
  }
  // Assigns only the base part of the object, leaving its value for ElementValue to fill.
  static_cast<cBaseFeatureObject&>(*object) = *feature;
  if (!ElementValue(element, feature->type, &object->value)) {
    log_.Warning("Could not read feature value. No object for loading will be created...[%s]", name);
    return false;
  }
  return true;
}

// Builds the selector from its SelectorCombination children. A bad combination costs only itself,
// so a selector can load with some of its entries; it is turned down as a whole only when none is
// left.
bool cLoadSaveSettings::MakeSelectorObject(const pugi::xml_node& element, cFeatureSelectorObject* object) {
  const cBaseFeatureObject* feature = AcceptedFeature(element, "Selector");
  if (!feature) return false;
  const char* name = feature->name.c_str();
  if (feature->type != KtrTypeInteger && feature->type != KtrTypeEnumeration) {
    log_.Warning("Feature is no selector. No object for loading will be created...[%s]", name);
    return false;
  }
  static_cast<cBaseFeatureObject&>(*object) = *feature;
  for (pugi::xml_node pair = element.child("SelectorCombination"); pair;
       pair = pair.next_sibling("SelectorCombination")) {
    cFeatureSelectorCombination combination;
    // The selector half of each pair is a full feature with name, type and value, so that
    // LoadSelectorPass can hand it to Compare and WriteStored just like a plain feature.
    static_cast<cBaseFeatureObject&>(combination.selector) = *feature;
    const char* entry = pair.attribute("Entry").value();
    const char* affectedName = pair.attribute("Feature").value();
    const cBaseFeatureObject* affected = Find(affectedName);
    const uint32_t type = TypeFromText(pair.attribute("Type").value());
    // The affected feature is tested for null before its type is used, so the order of these
    // conditions matters. Its stored type must equal the camera's and must have a value text,
    // because the value below is parsed by it.
    if (!ParseValue(feature->type, entry, &combination.selector.value) || !affected ||
        affected->type != type || !HasValueText(type)) {
      log_.Warning("Could not read selector combination. Combination will be skipped...[%s, %s, %s]", name,
                   entry, affectedName);
      continue;
    }
    static_cast<cBaseFeatureObject&>(combination.feature) = *affected;
    if (!ElementValue(pair, type, &combination.feature.value)) {
      log_.Warning("Could not read selector combination. Combination will be skipped...[%s, %s, %s]", name,
                   entry, affectedName);
      continue;
    }
    object->combinations.push_back(std::move(combination));
  }
  if (object->combinations.empty()) {
    log_.Warning("Selector without combinations. No object for loading will be created...[%s]", name);
    return false;
  }
  return true;
}

// Suppose X is refused until Y has changed, and X stands first. Pass 1 fails on X and writes Y,
// pass 2 writes X and finds Y equal, and pass 3 finds both equal and ends the loop. A pass that
// writes nothing also ends it, since repeating it would meet the same camera state.
KtrStatus cLoadSaveSettings::LoadListToDevice(bool selectors) {
  log_.Trace("ktr::cLoadSaveSettings::LoadListToDevice");
  if (selectors ? selectorList_.empty() : featureList_.empty()) {
    log_.Info("List is empty. Nothing to load...[%s]", selectors ? "selectors" : "features");
    return KtrStatusOk;
  }
  uint32_t passes = 0;
  // Starts as true so that the first pass runs at all. With maxIterations 0 no pass runs, complete
  // stays false and the result is KtrStatusIncomplete.
  bool written = true;
  bool complete = false;
  while (written && passes < settings_.maxIterations) {
    bool allEqual = true;
    written = false;
    // The result is replaced on each pass, so a failure in an early pass is forgotten once a later
    // one succeeds. If the limit ends the loop right after a pass that wrote everything, that
    // still counts as complete, without a pass to confirm it.
    complete = selectors ? LoadSelectorPass(&written, &allEqual) : LoadFeaturePass(&written, &allEqual);
    ++passes;
    log_.Debug("Pass %u of %u done...[%s, all equal: %s, written: %s]", passes, settings_.maxIterations,
               selectors ? "selectors" : "features", allEqual ? "yes" : "no", written ? "yes" : "no");
    if (allEqual) break;
  }
  return complete ? KtrStatusOk : KtrStatusIncomplete;
}

KtrStatus cLoadSaveSettings::WriteStored(const cFeatureObject& stored) {
  if (stored.type == KtrTypeEnumeration) {
    KtrBool available = KtrBoolFalse;
    ++calls_;
    // Asked on each attempt, because a value written earlier in the same pass can change which
    // entries are available. An entry refused now can therefore succeed in the next pass.
    const KtrStatus status =
        KtrFeatureEnumIsAvailable(camera_, stored.name.c_str(), stored.value.text.c_str(), &available);
    if (status != KtrStatusOk || !available) {
      log_.Error("Desired enum value is not available at device. Function failed...[%s, %s]",
                 stored.name.c_str(), stored.value.text.c_str());
      return status != KtrStatusOk ? status : KtrStatusFailed;
    }
  }
  return WriteValue(stored.name, stored.type, stored.value);
}

bool cLoadSaveSettings::LoadFeaturePass(bool* written, bool* allEqual) {
  bool complete = true;
  for (const cFeatureObject& object : featureList_) {
    const char* name = object.name.c_str();
    // Passed over without touching complete or allEqual: these properties are fixed copies, so a
    // further pass could not compare the feature either.
    if (object.name.empty() || !object.readable || !HasValueText(object.type)) {
      log_.Warning("Feature cannot be compared. Feature will be skipped...[%s]", name);
      continue;
    }
    bool equal = false;
    KtrStatus status = Compare(object, &equal);
    if (status != KtrStatusOk) {
      log_.Warning("Could not compare feature values. Feature will be skipped...[error: %i, %s]", status, name);
      // A failed comparison leaves *written alone, so it gets another pass only if some other
      // feature was written in this one.
      complete = false;
      *allEqual = false;
      continue;
    }
    if (equal) {
      log_.Info("Feature values are equal. No writing necessary...[%s].", name);
      continue;
    }
    *allEqual = false;
    status = WriteStored(object);
    if (status == KtrStatusOk) {
      *written = true;
      // Counts writes that succeeded, so a feature written again in a later pass is counted again.
      ++written_;
      log_.Info("Feature value was written to device...[%s].", name);
    } else {
      complete = false;
      log_.Warning("Could not write feature value...[error: %i, %s]", status, name);
    }
  }
  return complete;
}

// Moving a selector sets neither *written nor *allEqual. With entries A and B stored, each pass
// has to move to A and then to B even when all values under them agree; if those moves counted as
// changes, the loop would run on to maxIterations.
bool cLoadSaveSettings::LoadSelectorPass(bool* written, bool* allEqual) {
  bool complete = true;
  for (const cFeatureSelectorObject& selector : selectorList_) {
    const char* name = selector.name.c_str();
    if (!selector.readable) {
      log_.Warning("Selector is not readable. Selector will be skipped...[%s]", name);
      complete = false;
      *allEqual = false;
      continue;
    }
    // The entry the selector holds, once read or written in this pass: the
    // combinations of one entry follow each other, so it is read only once.
    const cFeatureValue* held = nullptr;
    // For combinations under entries A, A, B with the camera at A, the first compares with the
    // camera, the second is settled by held without a call, and the third differs from held and
    // writes B.
    for (const cFeatureSelectorCombination& combination : selector.combinations) {
      const std::string entry = FormatValue(selector.type, combination.selector.value);
      const char* feature = combination.feature.name.c_str();
      bool equal = false;
      KtrStatus status = KtrStatusOk;
      if (held) {
        equal = SameValue(selector.type, *held, combination.selector.value);
      } else {
        status = Compare(combination.selector, &equal);
      }
      if (status == KtrStatusOk && !equal) {
        // A selector that cannot be written still serves the combinations of the entry it already
        // holds; only those of other entries are denied.
        status = selector.writable ? WriteStored(combination.selector) : KtrStatusAccessDenied;
      }
      // Points into selectorList_, which does not change during the pass. After a failure the
      // camera's entry is unknown, so held is cleared and the next combination asks the camera
      // again.
      held = status == KtrStatusOk ? &combination.selector.value : nullptr;
      if (status != KtrStatusOk) {
        // Written under another entry, the value would land in the wrong place.
        log_.Warning("Could not set selector value. Combination will be skipped...[error: %i, %s, %s, %s]",
                     status, name, entry.c_str(), feature);
        complete = false;
        *allEqual = false;
        continue;
      }
      status = Compare(combination.feature, &equal);
      if (status != KtrStatusOk) {
        log_.Warning("Could not compare feature values. Combination will be skipped...[error: %i, %s, %s, %s]",
                     status, name, entry.c_str(), feature);
        complete = false;
        *allEqual = false;
        continue;
      }
      if (equal) {
        log_.Info("Feature values are equal. No writing necessary...[%s].", feature);
        continue;
      }
      *allEqual = false;
      status = combination.feature.writable ? WriteStored(combination.feature) : KtrStatusAccessDenied;
      if (status == KtrStatusOk) {
        *written = true;
        ++written_;
        log_.Info("Feature value was written to device...[%s].", feature);
      } else {
        complete = false;
        log_.Warning("Could not write feature value...[error: %i, %s, %s, %s]", status, name, entry.c_str(),
                     feature);
      }
    }
  }
  return complete;
}

}  // namespace ktr
