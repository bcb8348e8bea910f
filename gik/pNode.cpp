/*
 * Implements the behaviour that node kinds share: it reads the common properties of an XML
 * element, links the node to others by name, and answers access, availability and dependency
 * queries. Load runs first and stores references as pending names; Finalize turns them into node
 * pointers, so it must wait until the nodes they name can be found through the runtime. Finalize
 * also fills the dependents_ lists, which CollectAffected later walks to find what a change
 * touches. CollectSelected walks selected_ in the same way, and both use collectedIn_ to expand a
 * node once per walk. Conditions such as pIsAvailable are not stored as results but read from
 * their slots at each query.
 */
#include "gik/pNode.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "gik/EngineState.h"
#include "gik/cQueryGuard.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "llk/system/Trace.h"
#include "llk/text/TextNumbers.h"

namespace gik {

namespace {

// Shared, locked literals for conditions; they live for the process.
cValue* SharedBool(bool value) {
  // Built on first use and shared from then on, so the literal must stay locked: a change made
  // through one slot would show in every other slot that holds it.
  static cValue* const kFalse = [] {
    cValue* v = new (std::nothrow) cValue();
    if (v) {
      v->SetBool(false);
      v->SetLocked(true);
    }
    return v;
  }();
  static cValue* const kTrue = [] {
    cValue* v = new (std::nothrow) cValue();
    if (v) {
      v->SetBool(true);
      v->SetLocked(true);
    }
    return v;
  }();
  return value ? kTrue : kFalse;
}

// The copy gets its own terminator because a string_view need not have one. Null stands for empty
// text and also for failed memory, so a node can lose its tooltip or description without its load
// failing.
std::unique_ptr<char[]> CopyText(std::string_view text) {
  if (text.empty()) return nullptr;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size() + 1]);
  if (!copy) return nullptr;
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// At least one character must follow the prefix. A bare "0x" therefore counts as decimal and reads
// as 0, and so does "-0x10", whose sign hides the prefix.
bool IsHexPrefixed(std::string_view text) {
  return text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Hexadecimal digits after "0x", read up to the first other character;
// saturates beyond 64 bits.
bool ReadHex(std::string_view digits, uint64_t* value) {
  uint64_t result = 0;
  size_t used = 0;
  bool saturated = false;
  for (char c : digits) {
    int digit = llk::HexDigitValue(c);
    if (digit < 0) break;
    // Tested before the shift, which would push the top four bits out. Sixteen F digits still fit,
    // because the value before the last one equals the limit; a seventeenth digit sets the flag.
    // Leading zeros do not count towards it.
    if (result > (std::numeric_limits<uint64_t>::max() >> 4)) saturated = true;
    result = (result << 4) | uint64_t(digit);
    ++used;
  }
  // Text without a single digit is refused and leaves the output untouched; characters after the
  // digits are ignored.
  if (used == 0) return false;
  *value = saturated ? std::numeric_limits<uint64_t>::max() : result;
  return true;
}

// Optional sign and decimal digits, read up to the first other character;
// the magnitude saturates at 2^64 - 1.
bool ReadDecimal(std::string_view text, bool* negative, uint64_t* magnitude) {
  size_t i = 0;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  uint64_t result = 0;
  size_t used = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++used) {
    uint64_t digit = uint64_t(text[i] - '0');
    // Checks that result * 10 + digit still fits, without computing it. With 1844674407370955161
    // read so far, a 5 gives exactly 2^64 - 1 and passes, while a 6 lowers the limit to
    // 1844674407370955160 and saturates.
    if (result > (std::numeric_limits<uint64_t>::max() - digit) / 10) saturated = true;
    result = result * 10 + digit;
  }
  if (used == 0) return false;
  *magnitude = saturated ? std::numeric_limits<uint64_t>::max() : result;
  return true;
}

// The match is exact and case-sensitive. Any other text gives 0, which Load stores without
// reporting an error.
uint32_t VisibilityNumber(std::string_view text) {
  if (text == "Beginner") return 1;
  if (text == "Expert") return 2;
  if (text == "Guru") return 3;
  if (text == "Invisible") return 4;
  return 0;
}

}  // namespace

pNode::pNode() = default;

pNode::~pNode() { llk::ReleaseIf(attachment_); }

void pNode::SetAttachment(llk::pObject* object) {
  // Retained before the old object is released, so that setting the same object again cannot drop
  // its last reference. Null just clears the attachment.
  if (object) object->Retain();
  llk::ReleaseIf(attachment_);
  attachment_ = object;
}

namespace {

size_t PointerSlot(const pNode* node, size_t mask) {
  // Multiplying spreads the address over the high bits, which are the ones used; the low bits of
  // aligned pointers barely differ. The mask works only for tables whose size is a power of two.
  uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(node)) * 0x9E3779B97F4A7C15ull;
  return size_t(h >> 32) & mask;
}

// Puts the node into the table; false when it was there already.
bool IndexInsert(std::vector<const pNode*>& table, const pNode* node) {
  // Linear probing that wraps at the end of the table. The loop has no other exit than a match or
  // an empty slot, so the table must always have a free one; AddToDependents sees to that by
  // growing it in time.
  const size_t mask = table.size() - 1;
  for (size_t i = PointerSlot(node, mask);; i = (i + 1) & mask) {
    if (table[i] == node) return false;
    if (!table[i]) {
      table[i] = node;
      return true;
    }
  }
}

}  // namespace

void pNode::AddToDependents(pNode* dependent) {
  if (!dependent) return;
  // A node adds itself once per reference, so a repeat is usually the last one.
  if (!dependents_.empty() && dependents_.back() == dependent) return;
  // Shorter lists are searched one by one. From this size on, dependentIndex_ holds the same
  // pointers as dependents_ for quick duplicate checks, while dependents_ alone keeps the order of
  // insertion.
  constexpr size_t kIndexFrom = 32;
  try {
    if (dependentIndex_.empty()) {
      for (pNode* listed : dependents_) {
        if (listed == dependent) return;
      }
    } else {
      // Kept at most half full; grow before inserting.
      if ((dependents_.size() + 1) * 2 > dependentIndex_.size()) {
        // Filled aside and swapped in when complete, so a failed allocation leaves the old table
        // intact. A table of 128 slots grows when the 65th dependent comes, since 65 * 2 exceeds
        // 128.
        std::vector<const pNode*> bigger(dependentIndex_.size() * 2, nullptr);
        for (const pNode* listed : dependents_) IndexInsert(bigger, listed);
        dependentIndex_.swap(bigger);
      }
      // The index takes the node before the list does. If push_back then throws, the index knows a
      // node that the list lacks, and the handler below drops the index so that a later attempt is
      // not mistaken for a repeat.
      if (!IndexInsert(dependentIndex_, dependent)) return;
    }
    if (dependents_.capacity() == 0) dependents_.reserve(4);
    dependents_.push_back(dependent);
    // The first index has 128 slots for 32 nodes, a quarter full. If it cannot be allocated, the
    // node is already in the list and the next new dependent tries again.
    if (dependentIndex_.empty() && dependents_.size() >= kIndexFrom) {
      std::vector<const pNode*> index(kIndexFrom * 4, nullptr);
      for (const pNode* listed : dependents_) IndexInsert(index, listed);
      dependentIndex_.swap(index);
    }
  } catch (const std::bad_alloc&) {
    // The list stays right; without memory for the index, fall back to the
    // linear search (an empty index) next time.
    if (!dependentIndex_.empty() &&
        (dependents_.empty() || dependents_.back() != dependent)) {
      // Swapping with an empty temporary frees the table without needing memory itself.
      std::vector<const pNode*>().swap(dependentIndex_);
    }
  }
}

// ---------------------------------------------------------------- helpers


std::string_view pNode::ChildText(pugi::xml_node element, const char* name, bool* found) {
  // The result points into the document's text and must not outlive it. `found` tells an absent
  // element from an empty one, since both give an empty view.
  pugi::xml_node child = element.child(name);
  if (found) *found = bool(child);
  if (!child) return {};
  return Trim(child.text().get());
}

// Hexadecimal text is taken as a bit pattern, decimal text as a number that is clamped:
// 0xFFFFFFFFFFFFFFFF reads -1, but 9223372036854775808 reads as the largest int64_t.
bool pNode::ParseIntLiteral(std::string_view text, int64_t* value) {
  if (IsHexPrefixed(text)) {
    uint64_t bits = 0;
    if (!ReadHex(text.substr(2), &bits)) return false;
    *value = int64_t(bits);
    return true;
  }
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadDecimal(text, &negative, &magnitude)) return false;
  // A magnitude of 2^63 is caught here for negative numbers too. It yields the minimum directly,
  // because that magnitude has no positive int64_t to negate.
  constexpr uint64_t kMaxPositive = uint64_t(std::numeric_limits<int64_t>::max());
  if (negative) {
    *value = magnitude > kMaxPositive ? std::numeric_limits<int64_t>::min()
                                      : -int64_t(magnitude);
  } else {
    *value = magnitude > kMaxPositive ? std::numeric_limits<int64_t>::max()
                                      : int64_t(magnitude);
  }
  return true;
}

// A negative decimal wraps instead of failing: "-16" becomes 2^64 - 16, which takes 16 away when
// added to an address in wrapping arithmetic.
bool pNode::ParseUIntLiteral(std::string_view text, uint64_t* value) {
  if (IsHexPrefixed(text)) return ReadHex(text.substr(2), value);
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadDecimal(text, &negative, &magnitude)) return false;
  *value = negative ? uint64_t(0) - magnitude : magnitude;
  return true;
}

bool pNode::ParseDoubleLiteral(std::string_view text, double* value) {
  // A null result is the sole sign of failure; the returned position is not compared with the end
  // of the text.
  return llk::ReadDouble(text.data(), text.data() + text.size(), value) != nullptr;
}

// `absent` is the answer for a slot that was never filled. A failed read counts as false instead,
// so it makes a node unavailable when it concerns pIsAvailable, but leaves it unlocked when it
// concerns pIsLocked.
bool pNode::ReadCondition(cRuntime* runtime, cValueSlot& slot, bool absent) {
  if (slot.IsEmpty()) return absent;
  cValue* value = nullptr;
  if (slot.Get(runtime, this, &value) != kOk || !value) return false;
  return value->AsBool();
}

// ---------------------------------------------------------------- loading

Status pNode::Load(cRuntime* runtime, pugi::xml_node element) {
  // These views point into the document, which must stay loaded until they are applied below. What
  // has to last is copied or interned.
  std::string_view implemented, toolTip, description, displayName, unit, representation,
      imposed, access, visibility, available, locked, cachable, streamable, polling;
  bool hasImplemented = false, hasToolTip = false, hasDescription = false,
       hasDisplayName = false, hasUnit = false, hasRepresentation = false, hasImposed = false,
       hasAccess = false, hasVisibility = false, hasAvailable = false, hasLocked = false,
       hasCachable = false, hasStreamable = false, hasPolling = false;

  // An empty element also sets `has`, so it still shadows a later one of the same name, and the
  // code that uses the text must cope with an empty view.
  auto take = [](bool& has, std::string_view& text, pugi::xml_node child) {
    if (has) return;
    has = true;
    text = Trim(child.text().get());
  };

  // One pass over the children; the first occurrence of each single-valued
  // property counts. pSelected and pInvalidator are collected in order.
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const char* n = child.name();
    // The first letter sorts out most names before any string comparison. Names that match nothing
    // are passed over without an error, since derived kinds read their own properties from the
    // same element.
    switch (n[0]) {
      case 'p':
        // References of other kinds (pValue, pAddress, pPort ...) are the
        // common case here; only pI... and pS... can be ours.
        if (n[1] != 'I' && n[1] != 'S') break;
        if (std::strcmp(n, "pIsImplemented") == 0) {
          take(hasImplemented, implemented, child);
        } else if (std::strcmp(n, "pIsAvailable") == 0) {
          take(hasAvailable, available, child);
        } else if (std::strcmp(n, "pIsLocked") == 0) {
          take(hasLocked, locked, child);
        } else if (std::strcmp(n, "pSelected") == 0 || std::strcmp(n, "pInvalidator") == 0) {
          // Only the name is kept here, because the node it refers to may not be loaded yet;
          // Finalize looks it up.
          const char* interned = nullptr;
          Status status = runtime->MakeName(Trim(child.text().get()), &interned);
          if (status != kOk) return status;
          try {
            auto& names = n[1] == 'S' ? pendingSelected_ : pendingInvalidators_;
            if (names.capacity() == 0) names.reserve(8);  // lists are short; grow once
            names.push_back(interned);
          } catch (const std::bad_alloc&) {
            return kNoMemory;
          }
        }
        break;
      case 'T':
        if (std::strcmp(n, "ToolTip") == 0) take(hasToolTip, toolTip, child);
        break;
      case 'D':
        if (std::strcmp(n, "Description") == 0) {
          take(hasDescription, description, child);
        } else if (std::strcmp(n, "DisplayName") == 0) {
          take(hasDisplayName, displayName, child);
        }
        break;
      case 'U':
        if (std::strcmp(n, "Unit") == 0) take(hasUnit, unit, child);
        break;
      case 'R':
        if (std::strcmp(n, "Representation") == 0) take(hasRepresentation, representation, child);
        break;
      case 'I':
        if (std::strcmp(n, "ImposedAccessMode") == 0) take(hasImposed, imposed, child);
        break;
      case 'A':
        if (std::strcmp(n, "AccessMode") == 0) take(hasAccess, access, child);
        break;
      case 'V':
        if (std::strcmp(n, "Visibility") == 0) take(hasVisibility, visibility, child);
        break;
      case 'C':
        if (std::strcmp(n, "Cachable") == 0) take(hasCachable, cachable, child);
        break;
      case 'S':
        if (std::strcmp(n, "Streamable") == 0) take(hasStreamable, streamable, child);
        break;
      case 'P':
        if (std::strcmp(n, "PollingTime") == 0) take(hasPolling, polling, child);
        break;
      default:
        break;
    }
  }

  Status status = kOk;
  if (hasImplemented) {
    status = implemented_.SetPending(runtime, implemented);
    if (status != kOk) return status;
  }

  // Comment serves as the name only when the Name attribute is absent; an empty Name is still
  // used. With neither, the element is malformed.
  pugi::xml_attribute nameAttribute = element.attribute("Name");
  if (!nameAttribute) nameAttribute = element.attribute("Comment");
  if (!nameAttribute) return kMalformed;
  status = runtime->MakeName(nameAttribute.value(), &name_);
  if (status != kOk) return status;

  // An absent attribute yields an empty string, so absent and empty both select the custom name
  // space.
  const char* nameSpace = element.attribute("NameSpace").value();
  nameSpace_ = *nameSpace ? cRuntime::Intern(nameSpace) : cEngineState::Get().CustomNameSpace();
  if (!nameSpace_) return kNoMemory;

  if (hasToolTip) toolTip_ = CopyText(toolTip);
  if (hasDescription) description_ = CopyText(description);
  if (hasDisplayName && !displayName.empty()) displayName_ = cRuntime::Intern(displayName);
  if (hasUnit && !unit.empty()) unit_ = cRuntime::Intern(unit);
  if (hasRepresentation && !representation.empty()) {
    representation_ = cRuntime::Intern(representation);
  }

  // ImposedAccessMode sets the starting bits and AccessMode can only take some away. Imposed RW
  // with RO leaves reading; imposed RO with WO leaves neither. Unknown words in either element
  // fail the load.
  uint32_t mode = kAccessReadWrite;
  if (hasImposed) {
    if (imposed == "RW") {
      mode = kAccessReadWrite;
    } else if (imposed == "RO") {
      mode = kAccessRead;
    } else if (imposed == "WO") {
      mode = kAccessWrite;
    } else {
      return kMalformed;
    }
  }
  if (hasAccess) {
    if (access == "RO") {
      mode &= ~kAccessWrite;
    } else if (access == "WO") {
      mode &= ~kAccessRead;
    } else if (access != "RW") {
      return kMalformed;
    }
  }
  // Replaces the two access bits only and keeps whatever other flags are already set.
  flags_ = (flags_ & ~kAccessReadWrite) | mode;

  if (hasVisibility) visibility_ = VisibilityNumber(visibility);

  if (hasAvailable) {
    status = available_.SetPending(runtime, available);
    if (status != kOk) return status;
  }
  if (hasLocked) {
    status = locked_.SetPending(runtime, locked);
    if (status != kOk) return status;
  }
  // Any other word, including a misspelt one, sets neither flag and is no error.
  if (hasCachable) {
    if (cachable == "NoCache") {
      flags_ |= kFlagNoCache;
    } else if (cachable == "WriteAround") {
      flags_ |= kFlagWriteAround;
    }
  }
  if (hasStreamable && streamable == "Yes") flags_ |= kFlagStreamable;
  // Decimal text must start with a digit, so a signed number gives 0 instead of losing its sign.
  // Trailing text is ignored: "250ms" reads 250.
  if (hasPolling) {
    uint64_t ms = 0;
    bool ok = false;
    if (IsHexPrefixed(polling)) {
      ok = ReadHex(polling.substr(2), &ms);
    } else if (!polling.empty() && polling[0] >= '0' && polling[0] <= '9') {
      bool negative = false;
      ok = ReadDecimal(polling, &negative, &ms);
    }
    pollingTime_ = ok ? ms : 0;
  }
  return kOk;
}

// ---------------------------------------------------------------- finalize

Status pNode::ResolveCondition(cRuntime* runtime, cValueSlot& slot, const char* element,
                               bool dependency) {
  // A slot that is empty or already resolved is left alone. With `dependency`, this node joins the
  // dependents of the condition node, so that a change of the condition reaches it.
  if (!slot.IsPending()) return kOk;
  pNode* node = runtime->FindNode(slot.PendingName());
  if (!node) {
    llk::TraceError("cRuntime - node '%s': %s '%s' names no node, taken as false", name_,
                    element, slot.PendingName());
    // False acts differently by condition: the node becomes unimplemented or unavailable, but an
    // unresolved pIsLocked leaves it unlocked.
    slot.SetConstant(SharedBool(false));
    return kOk;
  }
  slot.SetNode(node);
  return dependency ? AddDependent(runtime, node) : kOk;
}

Status pNode::Finalize(cRuntime* runtime) {
  // Implementation is the one condition resolved without a dependency, so this step does not list
  // the node among those affected by that condition.
  Status status = ResolveCondition(runtime, implemented_, "pIsImplemented", false);
  if (status != kOk) return status;
  status = ResolveCondition(runtime, available_, "pIsAvailable", true);
  if (status != kOk) return status;
  status = ResolveCondition(runtime, locked_, "pIsLocked", true);
  if (status != kOk) return status;

  for (const char* name : pendingSelected_) {
    pNode* node = runtime->FindNode(name);
    if (!node) continue;
    // The direction is the reverse of pInvalidator below. If A selects B, B joins A's dependents;
    // if A names B as its invalidator, A joins B's dependents. Names that match no node are
    // skipped in both loops.
    AddToDependents(node);
    try {
      selected_.push_back(node);  // not retained: the runtime owns the nodes
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  pendingSelected_.clear();
  pendingSelected_.shrink_to_fit();

  for (const char* name : pendingInvalidators_) {
    pNode* node = runtime->FindNode(name);
    if (node) AddDependent(runtime, node);
  }
  // Must be tested before the names are cleared. The flag records that invalidators were listed,
  // even if none of them was found.
  if (!pendingInvalidators_.empty()) flags_ |= kFlagHasInvalidators;
  pendingInvalidators_.clear();
  pendingInvalidators_.shrink_to_fit();
  return kOk;
}

// ---------------------------------------------------------------- queries

bool pNode::IsNoCache() { return (flags_ & kFlagNoCache) != 0; }
bool pNode::IsWriteAround() { return (flags_ & kFlagWriteAround) != 0; }
pNode* pNode::GetImplementation() { return this; }
bool pNode::IsExposed() { return exposed_; }

bool pNode::CommonIsImplemented(cRuntime* runtime) {
  return ReadCondition(runtime, implemented_, true);
}
bool pNode::IsImplemented(cRuntime* runtime) { return CommonIsImplemented(runtime); }

void pNode::SetExposed(bool exposed) {
  // Told already: conditions that name each other end here.
  if (exposed && exposed_) return;
  // The early return covers only exposing. When the flag is being cleared, conditions that name
  // each other are stopped by this depth limit.
  cQueryGuard guard;
  if (guard.TooDeep()) return;
  // Set before the calls below, so that a cycle leading back here finds the node already exposed.
  exposed_ = exposed;
  if (pNode* node = implemented_.Node()) node->SetExposed(exposed);
  if (pNode* node = available_.Node()) node->SetExposed(exposed);
  if (pNode* node = locked_.Node()) node->SetExposed(exposed);
}

// The flag is tested first, so an unreadable node never evaluates its conditions, which may mean
// reading other nodes.
bool pNode::CommonCanRead(cRuntime* runtime) { return IsReadable() && IsAvailable(runtime); }
bool pNode::CanRead(cRuntime* runtime) { return CommonCanRead(runtime); }
bool pNode::IsReadable() { return (flags_ & kFlagReadable) != 0; }

// The lock is read last, and only for a node that is writable and available.
bool pNode::CommonCanWrite(cRuntime* runtime) {
  return IsWritable() && IsAvailable(runtime) && !IsLocked(runtime);
}
bool pNode::CanWrite(cRuntime* runtime) { return CommonCanWrite(runtime); }
bool pNode::IsWritable() { return (flags_ & kFlagWritable) != 0; }

bool pNode::IsAvailable(cRuntime* runtime) {
  // Only exposed nodes are held to pIsImplemented here. The call is virtual, so a derived kind's
  // own rule counts as well.
  if (exposed_ && !IsImplemented(runtime)) return false;
  return ReadCondition(runtime, available_, true);
}

bool pNode::IsLocked(cRuntime* runtime) { return ReadCondition(runtime, locked_, false); }
bool pNode::IsStreamable() { return (flags_ & kFlagStreamable) != 0; }
bool pNode::HasInvalidators() { return (flags_ & kFlagHasInvalidators) != 0; }
// There is no fallback to name_ when a display name was not given.
const char* pNode::GetName(bool display) { return display ? displayName_ : name_; }
const char* pNode::GetDescription(bool toolTip) {
  return toolTip ? toolTip_.get() : description_.get();
}
const char* pNode::GetUnit() { return unit_; }
const char* pNode::GetNameSpace() { return nameSpace_; }
const char* pNode::GetRepresentation() { return representation_; }
uint32_t pNode::GetVisibility() { return visibility_; }
uint64_t pNode::GetPollingTime() { return pollingTime_; }

Status pNode::Invalidate(cRuntime* runtime) {
  return runtime->Invalidate(kNotifyValueChanged, nullptr, this);
}

Status pNode::SetValue(cRuntime*, cValue*, pNode*) { return kNotSupported; }

// Default for kinds without a value. The output is cleared so that a caller ignoring the status
// finds null and not an old pointer; a null output pointer is accepted here and in the two methods
// below.
Status pNode::GetValue(cRuntime*, cValue** value, pNode*) {
  if (value) *value = nullptr;
  return kNotSupported;
}

Status pNode::GetRange(cRuntime*, cValue** minimum, cValue** maximum, pNode*) {
  if (minimum) *minimum = nullptr;
  if (maximum) *maximum = nullptr;
  return kNotSupported;
}

Status pNode::GetIncrement(cRuntime*, cValue** increment) {
  if (increment) *increment = nullptr;
  // Differs from the kNotSupported of the range query, so callers can tell the two refusals apart.
  return kNoRange;
}

namespace {

bool Listed(const NodeList& list, pNode* node) {
  for (pNode* listed : list) {
    if (listed == node) return true;
  }
  return false;
}

}  // namespace

// Hidden nodes are passed through without being listed; each node is
// expanded once per walk, which ends cycles among them and keeps graphs
// of hidden nodes that meet again (diamonds) from being walked per path.
static Status CollectFrom(cRuntime* runtime, const NodeList& from, NodeList* list) {
  for (pNode* node : from) {
    // A listed node is neither added nor expanded again. The search is linear, so its cost grows
    // with the length of the result.
    if (Listed(*list, node)) continue;
    if (!node->IsHidden()) {
      try {
        list->push_back(node);
      } catch (const std::bad_alloc&) {
        return kNoMemory;
      }
    }
    // Visible nodes are expanded too, after being listed. For A with a hidden dependent H, whose
    // own dependent is C, the list receives C but not H.
    Status status = node->CollectAffected(runtime, list);
    if (status != kOk) return status;
  }
  return kOk;
}

Status pNode::CollectAffected(cRuntime* runtime, NodeList* list) {
  if (!list || !runtime) return kMissingOperand;
  // Nested calls must see the same walk number for the mark to work, so each EnterCollection needs
  // its LeaveCollection on every path out.
  const uint32_t walk = runtime->EnterCollection();
  Status status = kOk;
  if (collectedIn_ != walk) {
    // Marked before expanding, so a cycle that returns here stops. The starting node can still end
    // up in its own result: with A and B depending on each other, a walk from A lists B and then
    // A.
    collectedIn_ = walk;
    status = CollectFrom(runtime, dependents_, list);
  }
  runtime->LeaveCollection();
  return status;
}

Status pNode::CollectSelected(cRuntime* runtime, NodeList* list) {
  if (!list || !runtime) return kMissingOperand;
  const uint32_t walk = runtime->EnterCollection();
  Status status = kOk;
  if (collectedIn_ == walk) {
    runtime->LeaveCollection();
    return kOk;
  }
  collectedIn_ = walk;
  for (pNode* node : selected_) {
    if (Listed(*list, node)) continue;
    if (!node->IsHidden()) {
      try {
        list->push_back(node);
      } catch (const std::bad_alloc&) {
        status = kNoMemory;
        // Leaves the loop instead of returning, so that the walk is still closed below.
        break;
      }
    }
    status = node->CollectSelected(runtime, list);
    if (status != kOk) break;
  }
  runtime->LeaveCollection();
  return status;
}

Status pNode::CollectThrough(cRuntime* runtime, NodeList* list, pNode* next, bool selected) {
  if (!list || !runtime) return kMissingOperand;
  // Held open across both calls below, so that they belong to one walk and share its marks.
  const uint32_t walk = runtime->EnterCollection();
  // Must be read before the call below, which marks this node. On a repeat visit `next` has been
  // followed already and is skipped.
  const bool first = collectedIn_ != walk;
  // The qualified names bypass virtual dispatch; a plain call could land in an override that
  // itself comes through here, and recurse.
  Status status = selected ? pNode::CollectSelected(runtime, list)
                           : pNode::CollectAffected(runtime, list);
  if (status == kOk && first && next) {
    status = selected ? next->CollectSelected(runtime, list)
                      : next->CollectAffected(runtime, list);
  }
  runtime->LeaveCollection();
  return status;
}

uint32_t pNode::GetAccessMode() { return flags_ & kAccessReadWrite; }

// Makes this node a dependent of `node`, not the other way round; AddToDependents ignores repeats.
Status pNode::AddDependent(cRuntime*, pNode* node) {
  if (!node) return kMissingOperand;
  node->AddToDependents(this);
  return kOk;
}

// Empty hooks for kinds that keep nothing to refresh; the register nodes override both.
void pNode::OnInvalidate(cRuntime*, cNotification*) {}
void pNode::OnNotification(cRuntime*, cNotification*) {}
// Can add bits but not remove them.
void pNode::AddAccessBits(uint32_t bits) { flags_ |= bits; }
uint64_t pNode::GetLength(cRuntime*) { return 0; }

}  // namespace gik
