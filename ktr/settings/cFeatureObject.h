// The objects a settings run works on: a feature with its stored value, and
// a selector with one combination per selector value and affected feature.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ktr/settings/SettingsText.h"

namespace ktr {

// What a run knows of a camera feature: its name, type and flags.
class cBaseFeatureObject {
 public:
  std::string name;
  uint32_t type = KtrTypeUnknown;
  bool readable = false;
  bool writable = false;
  bool streamable = false;
  bool hasAffected = false;
};

// A feature and one value of it.
class cFeatureObject : public cBaseFeatureObject {
 public:
  cFeatureValue value;
};

// The value of an affected feature while the selector holds one value.
class cFeatureSelectorCombination {
 public:
  cFeatureObject selector;  // value: the selector's entry
  cFeatureObject feature;   // value: the affected feature's value under that entry
};

class cFeatureSelectorObject : public cBaseFeatureObject {
 public:
  std::vector<cFeatureSelectorCombination> combinations;
  uint32_t entryCount = 0;                   // how many values the selector steps through
  std::vector<cBaseFeatureObject> affected;  // names and types as the camera lists them
};

}  // namespace ktr
