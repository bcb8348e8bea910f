// Feature values as text, by data type: how the tool reads, prints and
// writes every kind of feature.
#pragma once
#include <string>
#include <vector>

#include "KeltraC.h"

namespace ktrtool {

struct cFeatureReading {
  KtrStatus status = KtrStatusOk;  // of the read; text is "" unless Ok
  std::string text;                // integers in decimal (or by representation, see
                                   // ReadFeature), floats shortest round-trip,
                                   // enumerations by symbol, booleans true/false,
                                   // raw bytes in hex, commands "done"/"running"
  int64_t integer = 0;             // an integer's value as read
  bool represented = false;        // text is the integer by its representation, not decimal
};

// "Integer", "Float", "Enumeration", "String", "Boolean", "Command", "Raw".
const char* TypeText(KtrFeatureDataType type);
// "RW", "RO", "WO" or "NA" from KtrFeatureInfo.flags.
const char* AccessText(uint32_t flags);

// The module's listed features (KtrFeaturesList, or with treeOrder
// KtrFeaturesListInTreeOrder); throws nothing, so that frame callbacks may
// use it.
KtrStatus ListFeatures(KtrHandle module, std::vector<KtrFeatureInfo>* features, bool treeOrder = false);
// The features the named one selects (selected) or affects; empty when there
// are none or they cannot be listed.
std::vector<KtrFeatureInfo> RelatedFeatures(KtrHandle module, const char* name, bool selected);
// The symbols of the enumeration's entries available now; empty when there
// are none or they cannot be listed.
std::vector<std::string> AvailableEntries(KtrHandle module, const char* name);

// representation (KtrFeatureInfo.representation, may be null): integers as
// IntegerText writes them (IPv4 dotted, MAC with colons, hex).
cFeatureReading ReadFeature(KtrHandle module, const char* name, KtrFeatureDataType type,
                            const char* representation = nullptr);
// The same for the feature the record describes.
cFeatureReading ReadFeature(KtrHandle module, const KtrFeatureInfo& info);
// The feature's record; throws cToolError "NAME: no such feature" and such.
KtrFeatureInfo DescribeFeature(KtrHandle module, const std::string& name);
// Parses text for the feature's type and writes it (commands: text is
// ignored, the command runs; integers in every form ParseIntegerText takes). Throws cToolError "NAME=TEXT: <reason in words>".
void WriteFeature(KtrHandle module, const std::string& name, const std::string& text);

}  // namespace ktrtool
