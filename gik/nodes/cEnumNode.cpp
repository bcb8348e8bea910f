/*
 * Limits a value to a list of named entries, each with its own value slot and optional conditions.
 * Load counts the entries, allocates them as one array and fills them; Finalize then resolves the
 * references of the node and of each entry. FindEntry does the lookup for writes and for the
 * detail queries, taking a text as an entry name and anything else as an entry value. GetEntryName
 * and GetEntryValueByName search on their own and do not look at the conditions.
 */
#include "gik/nodes/cEnumNode.h"

#include <cstring>
#include <new>

#include "gik/EngineState.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "llk/text/cString.h"

namespace gik {

namespace {

uint32_t VisibilityNumber(std::string_view text) {
  if (text == "Beginner") return 1;
  if (text == "Expert") return 2;
  if (text == "Guru") return 3;
  if (text == "Invisible") return 4;
  return 0;
}

// Treats a missing element and a blank one alike, so a text that was not given is stored as null.
const char* InternOrNull(pugi::xml_node child) {
  if (!child) return nullptr;
  std::string_view text = pNode::Trim(child.text().get());
  return text.empty() ? nullptr : cRuntime::Intern(text);
}

}  // namespace

pNode* NewEnumNode() { return new (std::nothrow) cEnumNode(); }

cEnumNode::cEnumNode() = default;

// The list holds one reference per name, taken in GetEntryNames. The vector and its names belong
// to the node, so callers of GetEntryNames must not release them or use them after the node is
// gone.
cEnumNode::~cEnumNode() {
  if (names_) {
    for (cValue* name : *names_) name->Release();
    delete names_;
  }
}

Status cEnumNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  static const char* const kNames[] = {"Value", "pValue"};
  pugi::xml_node found[2];
  FindChildren(element, kNames, found);
  status = LoadSlot(runtime, found[0], found[1], value_, [](std::string_view text) {
    return static_cast<cValue*>(llk::Retained(cValue::Parse(text, true)));
  });
  if (status != kOk) return status;
  // The node's own value has no default and its absence is an error, whereas an entry without a
  // value gets 0.
  if (value_.IsEmpty()) return kUnknownNode;
  status = LoadCopies(runtime, element);
  if (status != kOk) return status;

  uint32_t count = 0;
  // The entries are counted first so that the array can be allocated once at its final size.
  for (pugi::xml_node entry = element.child("EnumEntry"); entry;
       entry = entry.next_sibling("EnumEntry")) {
    ++count;
  }
  if (count == 0) return kMalformed;
  entries_.reset(new (std::nothrow) cEntry[count]);
  if (!entries_) return kNoMemory;
  count_ = count;
  uint32_t i = 0;
  for (pugi::xml_node entry = element.child("EnumEntry"); entry;
       entry = entry.next_sibling("EnumEntry"), ++i) {
    status = LoadEntry(runtime, entry, &entries_[i]);
    if (status != kOk) return status;
  }
  return kOk;
}

Status cEnumNode::LoadEntry(cRuntime* runtime, pugi::xml_node element, cEntry* entry) {
  static const char* const kNames[] = {"Value",       "pValue",      "pIsAvailable",
                                      "pIsImplemented", "Description", "DisplayName",
                                      "ToolTip",     "Visibility"};
  pugi::xml_node found[8];
  FindChildren(element, kNames, found);
  Status status = LoadSlot(runtime, found[0], found[1], entry->value, IntConstant);
  if (status == kOk && entry->value.IsEmpty()) status = SetDefault(entry->value, NewInt(0));
  if (status != kOk) return status;
  if (found[2]) {
    status = entry->available.SetPending(runtime, Trim(found[2].text().get()));
    if (status != kOk) return status;
  }
  if (found[3]) {
    status = entry->implemented.SetPending(runtime, Trim(found[3].text().get()));
    if (status != kOk) return status;
  }
  entry->name = cRuntime::Intern(element.attribute("Name").value());
  if (!entry->name) return kNoMemory;
  entry->description = InternOrNull(found[4]);
  entry->displayName = InternOrNull(found[5]);
  entry->toolTip = InternOrNull(found[6]);
  if (found[7]) entry->visibility = VisibilityNumber(Trim(found[7].text().get()));
  const char* nameSpace = element.attribute("NameSpace").value();
  // pugixml returns an empty string, not null, for a missing attribute, so it can be dereferenced
  // here; the engine's custom name space then takes its place.
  entry->nameSpace =
      *nameSpace ? cRuntime::Intern(nameSpace) : cEngineState::Get().CustomNameSpace();
  return kOk;
}

Status cEnumNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status == kOk) status = value_.Resolve(runtime, this, true);
  if (status == kOk) status = FinalizeIndexedAndCopies(runtime);
  for (uint32_t i = 0; status == kOk && i < count_; ++i) {
    cEntry& entry = entries_[i];
    status = ResolveCondition(runtime, entry.available, "pIsAvailable", true);
    if (status == kOk) {
      status = ResolveCondition(runtime, entry.implemented, "pIsImplemented", true);
    }
    if (status == kOk) status = entry.value.Resolve(runtime, this, true);
  }
  return status;
}

bool cEnumNode::EntryImplemented(cRuntime* runtime, cEntry& entry) {
  return ReadCondition(runtime, entry.implemented, true);
}

// Returns the index of the matching entry, or −1. The first match in document order decides: if it
// is not implemented, or not available while checkAvailable is set, no later entry with the same
// name or value is tried. SetValue asks for availability; the queries do not, so they can also
// describe an entry that is unavailable at the moment.
int cEnumNode::FindEntry(cRuntime* runtime, cValue* key, bool checkAvailable) {
  if (!key) return -1;
  int match = -1;
  if (key->IsString()) {
    const char* text = key->TextOrNull();
    if (!text) return -1;
    // Texts compare byte for byte, as value equality does.
    const llk::cString* keyText = key->Text();
    for (uint32_t i = 0; i < count_; ++i) {
      const char* name = entries_[i].name;
      // Comparing the lengths first keeps memcmp inside both texts and tells a prefix apart:
      // "Auto" with 4 bytes does not match "AutoLow" with 7.
      if (std::strlen(name) == keyText->Length() &&
          std::memcmp(name, text, keyText->Length()) == 0) {
        match = int(i);
        break;
      }
    }
  } else {
    for (uint32_t i = 0; i < count_; ++i) {
      cValue* value = nullptr;
      // An entry whose value cannot be read is passed over, so it does not keep the others from
      // being found.
      if (entries_[i].value.Get(runtime, this, &value) != kOk || !value) continue;
      if (cValue::Equals(key, value)) {
        match = int(i);
        break;
      }
    }
  }
  if (match < 0) return -1;
  cEntry& entry = entries_[match];
  if (!EntryImplemented(runtime, entry)) return -1;
  if (checkAvailable && !ReadCondition(runtime, entry.available, true)) return -1;
  return match;
}

// An enumeration without a single implemented entry counts as not implemented itself.
bool cEnumNode::IsImplemented(cRuntime* runtime) {
  if (!pValueNode::IsImplemented(runtime)) return false;
  for (uint32_t i = 0; i < count_; ++i) {
    if (EntryImplemented(runtime, entries_[i])) return true;
  }
  return false;
}

Status cEnumNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  if (!CanReadOwn(runtime)) {
    *value = nullptr;
    return kAccessDenied;
  }
  Status status = value_.Get(runtime, this, value);
  if (status != kOk || !*value) return status;
  if (!BeyondSigned(*value)) return kOk;
  // The value is handed out as the signed number with the same 64 bits: 2^64 − 1 becomes −1.
  return HandOut(int64_t((*value)->AsUInt64()), pattern_, value) ? kOk : kNoMemory;
}

Status cEnumNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  int index = FindEntry(runtime, value, true);
  if (index < 0) return kValueRefused;
  cValue* entryValue = nullptr;
  Status status = entries_[index].value.Get(runtime, this, &entryValue);
  if (status != kOk) return status;
  if (!entryValue) return kNoValue;
  Status copied = kOk;
  status = WriteValue(runtime, entryValue, &copied);
  if (status != kOk) return status;
  // Changed is given the value as the caller passed it, which may be a name, although the entry's
  // own value was written. A copy failure is returned only afterwards, so it does not suppress the
  // notification.
  Changed(runtime, value, caller);
  return copied;
}

Status cEnumNode::GetEntryNames(cRuntime* runtime, const std::vector<cValue*>** names) {
  if (!names) return kMissingOperand;
  *names = nullptr;
  // The list is built on the first successful call and reused from then on, so it reflects which
  // entries were implemented at that time.
  if (!names_) {
    auto* list = new (std::nothrow) std::vector<cValue*>();
    if (!list) return kNoMemory;
    try {
      // With the room reserved, push_back never has to allocate below, so this is the one call
      // that needs the catch.
      list->reserve(count_);
    } catch (const std::bad_alloc&) {
      delete list;
      return kNoMemory;
    }
    for (uint32_t i = 0; i < count_; ++i) {
      if (!EntryImplemented(runtime, entries_[i])) continue;
      cValue* name = cValue::FromText(entries_[i].name);
      if (!name) {
        // Gives back the references taken so far. names_ is still null, so the next call starts
        // afresh.
        for (cValue* made : *list) made->Release();
        delete list;
        return kNoMemory;
      }
      name->Retain();
      list->push_back(name);
    }
    names_ = list;
  }
  *names = names_;
  return kOk;
}

Status cEnumNode::IsEntryAvailable(cRuntime* runtime, cValue* entry, bool* available) {
  if (!available) return kMissingOperand;
  *available = false;
  int index = FindEntry(runtime, entry, false);
  // An unknown or unimplemented entry is an error, which callers can tell apart from a known entry
  // that is unavailable.
  if (index < 0) return kValueRefused;
  *available = ReadCondition(runtime, entries_[index].available, true);
  return kOk;
}

Status cEnumNode::GetEntryValue(cRuntime* runtime, cValue* entry, int64_t* value) {
  if (!value) return kMissingOperand;
  *value = 0;
  int index = FindEntry(runtime, entry, false);
  if (index < 0) return kValueRefused;
  cValue* number = nullptr;
  Status status = entries_[index].value.Get(runtime, this, &number);
  if (status != kOk) return status;
  if (!number) return kNoValue;
  *value = number->AsInt64();
  return kOk;
}

// Maps a value back to its entry name, for an unimplemented entry too. When several entries share
// the value, the first readable one wins.
Status cEnumNode::GetEntryName(cRuntime* runtime, cValue* value, const char** name) {
  if (!name) return kMissingOperand;
  *name = nullptr;
  if (!value) return kMissingOperand;
  for (uint32_t i = 0; i < count_; ++i) {
    cValue* entryValue = nullptr;
    if (entries_[i].value.Get(runtime, this, &entryValue) != kOk || !entryValue) continue;
    if (!cValue::Equals(value, entryValue)) continue;
    *name = entries_[i].name;
    return kOk;
  }
  return kValueRefused;
}

Status cEnumNode::GetEntryValueByName(cRuntime* runtime, std::string_view name,
                                      cValue** value) {
  if (!value) return kMissingOperand;
  *value = nullptr;
  for (uint32_t i = 0; i < count_; ++i) {
    if (name != entries_[i].name) continue;
    Status status = entries_[i].value.Get(runtime, this, value);
    if (status != kOk) return status;
    return *value ? kOk : kNoValue;
  }
  return kValueRefused;
}

// Each output may be null if it is not wanted; those given are cleared before a failed lookup
// returns.
Status cEnumNode::GetEntryTexts(cRuntime* runtime, cValue* entry, const char** name,
                                const char** description, const char** displayName) {
  int index = FindEntry(runtime, entry, false);
  if (name) *name = nullptr;
  if (description) *description = nullptr;
  if (displayName) *displayName = nullptr;
  if (index < 0) return kValueRefused;
  const cEntry& found = entries_[index];
  if (name) *name = found.name;
  if (description) *description = found.description;
  // A missing display name falls back to the entry name, while a missing description stays null.
  if (displayName) *displayName = found.displayName ? found.displayName : found.name;
  return kOk;
}

Status cEnumNode::GetEntryDetails(cRuntime* runtime, cValue* entry, uint32_t* visibility,
                                  const char** toolTip, const char** nameSpace) {
  int index = FindEntry(runtime, entry, false);
  if (visibility) *visibility = 0;
  if (toolTip) *toolTip = nullptr;
  if (nameSpace) *nameSpace = nullptr;
  if (index < 0) return kValueRefused;
  const cEntry& found = entries_[index];
  if (visibility) *visibility = found.visibility;
  if (toolTip) *toolTip = found.toolTip;
  if (nameSpace) *nameSpace = found.nameSpace;
  return kOk;
}

}  // namespace gik
