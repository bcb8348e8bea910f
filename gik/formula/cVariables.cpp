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
  for (cEntry& entry : entries_) llk::ReleaseIf(entry.value);
}

Status cVariables::SetVariable(std::string_view name, cValue* value) {
  return SetVariableByKey(FormulaKey(name), name, value);
}

Status cVariables::SetVariableByKey(uint32_t key, std::string_view name, cValue* value) {
  if (!value) return kMissingOperand;
  for (cEntry& entry : entries_) {
    if (entry.key == key && entry.Name() == name) {
      entry.armed = false;
      if (entry.value != value) {
        value->Retain();
        llk::ReleaseIf(entry.value);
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
    entries_.push_back(cEntry{key, std::string(name)});
    entries_.back().value = value;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  value->Retain();
  return kOk;
}

Status cVariables::AddLazy(uint32_t key, std::string_view name, Resolver resolver,
                           void* context, uint32_t index, uint32_t* position) {
  if (!resolver || !position) return kMissingOperand;
  try {
    cEntry& entry = entries_.emplace_back();
    entry.key = key;
    entry.external = name.data();
    entry.length = name.size();
    entry.resolver = resolver;
    entry.context = context;
    entry.index = index;
    entry.armed = true;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  *position = uint32_t(entries_.size() - 1);
  return kOk;
}

cValue* cVariables::Read(size_t position) const {
  // Disarmed first: a cycle back into this variable finds no value instead
  // of reading again.
  entries_[position].armed = false;
  llk::ReleaseIf(entries_[position].value);
  entries_[position].value = nullptr;
  cValue* value = entries_[position].resolver(entries_[position].context,
                                              entries_[position].index);
  cEntry& entry = entries_[position];
  if (entry.armed) return value;  // re-armed by a nested evaluation: read again next time
  if (value) value->Retain();
  llk::ReleaseIf(entry.value);
  entry.value = value;
  return value;
}


}  // namespace gik
