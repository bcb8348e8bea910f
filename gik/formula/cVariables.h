// The variable table of one formula evaluation: variable name -> value,
// looked up by the name's key (the CRC-32 of its characters, see
// FormulaKey) and then its text, so two names with the same checksum stay
// two variables. A table is small (the variables of one node), so it is a
// flat array searched linearly, which beats hashing at these sizes.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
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

  // A variable read only when a formula asks for it, so that a formula
  // never reads an input it does not use (the branch not taken, the inputs
  // of the other direction of a converter). The table's one resolver gives
  // the value of lazy variable `index` (borrowed, the table retains it), or
  // null for no value.
  using Resolver = cValue* (*)(void* context, uint32_t index);
  void SetResolver(Resolver resolver, void* context) {
    resolver_ = resolver;
    context_ = context;
  }
  // Adds the name (which must not be bound yet) in the unread state and
  // gives its position for Arm. The table keeps the name's characters by
  // reference: they must stay in place as long as the table lives.
  Status AddLazy(uint32_t key, std::string_view name, uint32_t index, uint32_t* position);
  // Forgets what the variable read last: the next lookup reads it again.
  void Arm(uint32_t position) { entries_[position].armed = true; }

  // The bound value (borrowed) or null.
  cValue* GetVariable(uint32_t key, std::string_view name) const {
    for (size_t i = 0, n = entries_.size(); i < n; ++i) {
      const cEntry& entry = entries_[i];
      if (entry.key == key && entry.Name() == name) {
        return entry.armed ? Read(i) : entry.value;
      }
    }
    return nullptr;
  }
  cValue* GetVariable(std::string_view name) const { return GetVariable(FormulaKey(name), name); }
  uint32_t Count() const { return uint32_t(entries_.size()); }

  // Formulas of the floating kinds (SwissKnife, Converter) compute every
  // operand as a double, so that 7 / 2 is 3.5 there and 3 in the integer
  // kinds.
  void SetFloatArithmetic(bool on) { floatArithmetic_ = on; }
  bool FloatArithmetic() const { return floatArithmetic_; }

 private:
  struct cEntry {
    uint32_t key = 0;
    uint32_t length = 0;
    const char* name = nullptr;     // `owned`, or a lazy variable's own name
    std::unique_ptr<char[]> owned;  // a copy of a name that was bound
    cValue* value = nullptr;        // retained; null for a lazy variable without value
    uint32_t index = 0;             // of a lazy variable, for the resolver
    bool armed = false;             // a lazy variable not read since Arm
    std::string_view Name() const { return std::string_view(name, length); }
  };
  // Reads an armed variable. The resolver may evaluate other formulas, even
  // this table's own (a cycle, which the runtime's nesting limit ends):
  // entries are addressed by position throughout.
  cValue* Read(size_t position) const;
  // Lookups read lazy variables in place; the table is one evaluation's
  // scratch, not observable state.
  mutable std::vector<cEntry> entries_;
  Resolver resolver_ = nullptr;
  void* context_ = nullptr;
  bool floatArithmetic_ = false;
};

}  // namespace gik
