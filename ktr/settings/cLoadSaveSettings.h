// One save or load of a camera's settings. It works only through the public
// feature functions on the camera's handle, on the caller's thread, and
// counts the feature calls it makes.
//
// Save: every listed feature that is writable, not black-listed and of a
// type with a value text is stored with its current value, except selectors
// (an enumeration, or an integer whose name contains "Index", that affects
// other features): those are stepped through their values and store the
// value of each affected feature under each value; the affected features are
// then dropped from the plain list. The selectors are set back afterwards.
//
// Load: the stored values are compared with the camera's and the differing
// ones written, in passes over the whole list until a pass finds nothing to
// change or maxIterations passes are done, so that values a camera refuses
// until another one has changed get written in a later pass.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KeltraC.h"
#include "ktr/settings/cFeatureObject.h"

namespace pugi {
class xml_document;
class xml_node;
}

namespace ktr {

class cSettingsLog;

// A feature's access now and, in *writableWithControl, whether it would be
// writable on the camera opened with control (as the description gives it,
// whatever the handle was opened for).
using DescribedAccessQuery = KtrStatus (*)(KtrHandle camera, const char* name, KtrBool* readable,
                                           KtrBool* writable, KtrBool* writableWithControl);

class cLoadSaveSettings {
 public:
  // More values than this and an integer selector is not stepped through.
  static constexpr int64_t kMaxSelectorValues = 65536;
  // Longer settings files are refused before they are read.
  static constexpr uint64_t kMaxFileSize = uint64_t{64} << 20;

  // Without describedAccess the save takes the access as KtrFeatureAccessQuery
  // answers it.
  cLoadSaveSettings(KtrHandle camera, const KtrCameraSettingsRecord& settings, cSettingsLog& log,
                    DescribedAccessQuery describedAccess = nullptr);

  // Writes the document to the path (replacing the file only when the whole
  // document was made). On a camera opened for reading (some feature is
  // writable with control, not now) the save only reads: it stores what is
  // writable with control, each selector at its current entry alone. 0, -13 when a step failed, no value could be stored
  // or the camera was lost during the save (no file is written then) or when
  // a selector could not be set back (the file is written then), the feature
  // list's status.
  KtrStatus Save(const char* path, const KtrCameraInfo& camera);
  // 0 when every stored value was found equal or written in the last pass,
  // -19 when some were not, -7 when the file holds nothing this camera can
  // load, -13 for a file that cannot be read, is larger than kMaxFileSize or
  // has no settings structure, -14 when its bytes find no memory.
  KtrStatus Load(const char* path, const KtrCameraInfo& camera);

  // Public feature calls made so far.
  uint64_t FeatureCalls() const { return calls_; }
  // Features written by the load (selectors not counted).
  uint32_t Written() const { return written_; }

 private:
  // A feature of features_ that the save does not store; a selector is
  // listed with the number of features it affects.
  struct cIgnored {
    const cBaseFeatureObject* feature;
    bool selector;
    uint32_t selectedFeatures;
  };

  // Shared steps.
  KtrStatus GatherFeatures();
  const cBaseFeatureObject* Find(const char* name) const;
  bool IsIgnored(const cBaseFeatureObject& feature) const;
  static bool IsBlackListed(std::string_view name);
  KtrStatus ReadValue(const std::string& name, uint32_t type, cFeatureValue* value);
  KtrStatus WriteValue(const std::string& name, uint32_t type, const cFeatureValue& value);
  KtrStatus Compare(const cFeatureObject& stored, bool* equal);
  static bool SameValue(uint32_t type, const cFeatureValue& a, const cFeatureValue& b);
  // The load's write: an enumeration entry only when it is available now.
  KtrStatus WriteStored(const cFeatureObject& stored);
  KtrStatus Access(const std::string& name, bool* readable, bool* writable);
  // Every feature call's status passes through here: -4 (the camera was
  // closed) and -12 (it stopped answering; its port stays timed out from
  // then on) are remembered, since no later call reaches the camera either.
  KtrStatus Noted(KtrStatus status);

  // Save.
  // 1: a selector, put in *selector; 0: no selector; -1: a selector that
  // cannot be stepped through (ignored).
  int SelectorTest(const cBaseFeatureObject& feature, cFeatureSelectorObject* selector);
  bool SelectorValues(cFeatureSelectorObject* selector, std::vector<cFeatureValue>* values);
  void MakeCombinations(cFeatureSelectorObject* selector, const std::vector<cFeatureValue>& values);
  static bool IsSelectorIgnored(const cFeatureSelectorObject& selector);
  void BuildDocument(pugi::xml_node document, const KtrCameraInfo& camera) const;

  // Load.
  // Reads and parses the file into *document, which points into *bytes.
  KtrStatus ReadFile(const char* path, std::unique_ptr<char[]>* bytes, pugi::xml_document* document);
  KtrStatus ReadDocument(const pugi::xml_node& document, const KtrCameraInfo& camera);
  void ReadGroup(const pugi::xml_node& group);
  // The camera's feature for a Feature or Selector element: named, known,
  // not ignored and of the element's type; else null (with a warning).
  const cBaseFeatureObject* AcceptedFeature(const pugi::xml_node& element, const char* kind);
  bool MakeFeatureObject(const pugi::xml_node& element, cFeatureObject* object);
  bool MakeSelectorObject(const pugi::xml_node& element, cFeatureSelectorObject* object);
  KtrStatus LoadListToDevice(bool selectors);
  // One pass; false when something was not found equal and not written.
  bool LoadFeaturePass(bool* written, bool* allEqual);
  bool LoadSelectorPass(bool* written, bool* allEqual);

  KtrHandle camera_;
  KtrCameraSettingsRecord settings_;
  cSettingsLog& log_;
  uint64_t calls_ = 0;
  uint32_t written_ = 0;
  uint32_t storedElements_ = 0;  // Feature and Selector elements in the file's groups
  bool restoreFailed_ = false;
  DescribedAccessQuery describedAccess_ = nullptr;
  // The save asks the access with control (describedAccess_); readOnly_ once
  // a feature was writable with control but not now: nothing may be written.
  bool accessWithControl_ = false;
  bool readOnly_ = false;
  KtrStatus cameraLost_ = KtrStatusOk;  // -4 or -12 once a feature call answered it

  std::vector<cBaseFeatureObject> features_;  // in the camera's order
  std::unordered_map<std::string_view, size_t> map_;  // name -> index in features_
  std::vector<cIgnored> ignored_;
  std::vector<cFeatureObject> featureList_;
  std::vector<cFeatureSelectorObject> selectorList_;
};

}  // namespace ktr
