// `Enumeration` with its `EnumEntry` children: the value is a number; the
// entries give the names the product layer shows and the values they stand
// for. Entries are addressed by a value: a string names the entry, a number
// gives its value.
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "gik/cValue.h"
#include "gik/nodes/pValueNode.h"
#include "llk/core/Ref.h"

namespace gik {

class cEnumNode final : public pValueNode {
 public:
  static constexpr uint32_t kKind = 0x10000212;
  cEnumNode();
  ~cEnumNode() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cEnumNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status Finalize(cRuntime* runtime) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  bool IsImplemented(cRuntime* runtime) override;

  // Names (string values) of the entries implemented at the first call, in
  // entry order; the same list afterwards. 2 when it cannot be built.
  Status GetEntryNames(cRuntime* runtime, const std::vector<cValue*>** names);
  Status IsEntryAvailable(cRuntime* runtime, cValue* entry, bool* available);
  Status GetEntryValue(cRuntime* runtime, cValue* entry, int64_t* value);
  // The name of the first entry whose value equals the value, implemented
  // or not: the value read is the device's, whatever the description says
  // about the entry.
  Status GetEntryName(cRuntime* runtime, cValue* value, const char** name);
  // The value (borrowed) of the entry of that name, implemented or not; 15
  // when there is none.
  Status GetEntryValueByName(cRuntime* runtime, std::string_view name, cValue** value);
  // The display name falls back to the name; the description may be null.
  Status GetEntryTexts(cRuntime* runtime, cValue* entry, const char** name,
                       const char** description, const char** displayName);
  // The tool tip may be null.
  Status GetEntryDetails(cRuntime* runtime, cValue* entry, uint32_t* visibility,
                         const char** toolTip, const char** nameSpace);

  uint32_t EntryCount() const { return count_; }

 private:
  struct cEntry {
    cValueSlot value;
    cValueSlot available;
    cValueSlot implemented;
    const char* name = "";          // interned, no prefix
    const char* description = nullptr;
    const char* displayName = nullptr;
    const char* toolTip = nullptr;
    const char* nameSpace = nullptr;
    uint32_t visibility = 1;
  };

  Status LoadEntry(cRuntime* runtime, pugi::xml_node element, cEntry* entry);
  // Index of the matching entry, or -1.
  int FindEntry(cRuntime* runtime, cValue* key, bool checkAvailable);
  bool EntryImplemented(cRuntime* runtime, cEntry& entry);

  std::unique_ptr<cEntry[]> entries_;
  uint32_t count_ = 0;
  std::vector<cValue*>* names_ = nullptr;  // retained values, built once
  llk::Ref<cValue> pattern_;  // a value handed out as its signed bit pattern
};

pNode* NewEnumNode();

}  // namespace gik
