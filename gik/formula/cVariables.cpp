#include "gik/formula/cVariables.h"

#include <cstring>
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
  if (name.size() > UINT32_MAX) return kMissingOperand;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[name.size() + 1]);
  if (!copy) return kNoMemory;
  std::memcpy(copy.get(), name.data(), name.size());
  copy[name.size()] = '\0';
  try {
    cEntry& entry = entries_.emplace_back();
    entry.key = key;
    entry.length = uint32_t(name.size());
    entry.name = copy.get();
    entry.owned = std::move(copy);
    entry.value = value;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  value->Retain();
  return kOk;
}

Status cVariables::AddLazy(uint32_t key, std::string_view name, uint32_t index,
                           uint32_t* position) {
  if (!resolver_ || !position || name.size() > UINT32_MAX) return kMissingOperand;
  try {
    cEntry& entry = entries_.emplace_back();
    entry.key = key;
    entry.length = uint32_t(name.size());
    entry.name = name.data();
    entry.index = index;
    entry.armed = true;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  *position = uint32_t(entries_.size() - 1);
  return kOk;
}

cValue* cVariables::Read(size_t position) const {
  // Disarmed and emptied first: a lookup of this variable nested in its own
  // read finds no value. (A nested evaluation of the same node arms the
  // table again and reads anew; the runtime's nesting limit ends a cycle.)
  entries_[position].armed = false;
  llk::ReleaseIf(entries_[position].value);
  entries_[position].value = nullptr;
  cValue* value = resolver_(context_, entries_[position].index);
  cEntry& entry = entries_[position];
  if (entry.armed) return value;  // re-armed by a nested evaluation: read again next time
  if (value) value->Retain();
  llk::ReleaseIf(entry.value);
  entry.value = value;
  return value;
}


}  // namespace gik
