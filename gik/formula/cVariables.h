// The variable table of one formula evaluation: variable name -> value,
// looked up by the name's key (the CRC-32 of its characters, see
// FormulaKey) and then its text, so two names with the same checksum stay
// two variables. A table is small (the variables of one node), so it is a
// flat array searched linearly, which beats hashing at these sizes.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gik/EngineStatus.h"
#include "llk/core/pObject.h"

namespace gik {

class cValue;

// Key of a name: CRC-32 (reflected polynomial 0xEDB88320) from 0xFFFFFFFF,
// without the final complement.
uint32_t FormulaKey(std::string_view name);

class cVariables final : public llk::pObject {
 public:
  static constexpr uint32_t kKind = 0x10000001;

  // New table with room for `capacity` variables (autoreleased).
  static cVariables* Create(uint32_t capacity);

  cVariables() = default;
  ~cVariables() override;
  using llk::pObject::Init;
  Status Init(uint32_t capacity);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cVariables"; }

  // Binds the name to the value (retained); an existing binding is
  // replaced. 2 when memory runs out, 5 for a null value.
  Status SetVariable(std::string_view name, cValue* value);
  // `key` must be FormulaKey(name); callers that bind often keep it.
  Status SetVariableByKey(uint32_t key, std::string_view name, cValue* value);
  // The bound value (borrowed) or null.
  cValue* GetVariable(uint32_t key, std::string_view name) const {
    for (const cEntry& entry : entries_) {
      if (entry.key == key && entry.name.size() == name.size() &&
          std::memcmp(entry.name.data(), name.data(), name.size()) == 0) {
        return entry.value;
      }
    }
    return nullptr;
  }
  cValue* GetVariable(std::string_view name) const { return GetVariable(FormulaKey(name), name); }
  uint32_t Count() const { return uint32_t(entries_.size()); }

 private:
  struct cEntry {
    uint32_t key;
    std::string name;
    cValue* value;  // retained
  };
  std::vector<cEntry> entries_;
};

}  // namespace gik
