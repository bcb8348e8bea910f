#include "gik/formula/cVariables.h"

#include <new>

#include "gik/cValue.h"
#include "llk/system/Crc32.h"

namespace gik {

uint32_t FormulaKey(std::string_view name) { return llk::Crc32(name.data(), name.size()); }

cVariables* cVariables::Create(uint32_t capacity) {
  return llk::CreateAutoreleased<cVariables>(capacity);
}

Status cVariables::Init(uint32_t capacity) {
  entries_.reserve(capacity);
  return kOk;
}

cVariables::~cVariables() {
  for (cEntry& entry : entries_) entry.value->Release();
}

Status cVariables::SetVariable(std::string_view name, cValue* value) {
  return SetVariableByKey(FormulaKey(name), name, value);
}

Status cVariables::SetVariableByKey(uint32_t key, std::string_view name, cValue* value) {
  if (!value) return kMissingOperand;
  for (cEntry& entry : entries_) {
    if (entry.key == key && entry.name == name) {
      if (entry.value != value) {
        value->Retain();
        entry.value->Release();
        entry.value = value;
      }
      return kOk;
    }
  }
  if (entries_.size() == entries_.capacity()) {
    // Growing past the announced capacity is allowed but must not throw.
    try {
      entries_.reserve(entries_.size() * 2 + 1);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  try {
    entries_.push_back(cEntry{key, std::string(name), value});
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  value->Retain();
  return kOk;
}


}  // namespace gik
