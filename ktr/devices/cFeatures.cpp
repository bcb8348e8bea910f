/*
 * Loads the XML descriptions that ports deliver into one runtime of named feature nodes and serves
 * typed access to them by name. Loading comes first: BeginLoading, LoadFromPort for each port,
 * then Finalize; until then lookups by name answer kClosed. A lookup goes through Find, which also
 * checks the type, and the node it yields is then read, written or described. After a successful
 * write the nodes the runtime lists as touched are passed to the delegate. The calls share
 * runtime_ and scratch_ and nothing here locks them, so they must not overlap.
 */
#include "ktr/devices/cFeatures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "gik/cValue.h"
#include "gik/nodes/cBoolNode.h"
#include "gik/nodes/cCommandNode.h"
#include "gik/nodes/cConverterNode.h"
#include "gik/nodes/cEnumNode.h"
#include "gik/nodes/cFloatNode.h"
#include "gik/nodes/cFloatRegNode.h"
#include "gik/nodes/cIntRegNode.h"
#include "gik/nodes/cIntegerNode.h"
#include "gik/nodes/cMaskedIntNode.h"
#include "gik/nodes/cMaskedIntRegNode.h"
#include "gik/nodes/cMemoryNode.h"
#include "gik/nodes/cStringNode.h"
#include "gik/nodes/cStringRegNode.h"
#include "gik/nodes/cSwissKnifeNode.h"
#include "gik/pNode.h"
#include "ktr/ProductStatus.h"
#include "ktr/devices/DescriptionUrl.h"
#include "ktr/devices/ZipArchive.h"
#include "ktr/devices/pPort.h"
#include "llk/containers/cObjectList.h"
#include "llk/containers/cObjectMap.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

// 18: more exists than the caller's buffer or list holds (public "truncated").
constexpr llk::Status kTooSmall = llk::kNameTooLong;

// Deleter for memory from calloc, which must go back through free and not delete.
struct cFree {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

// A node's affected and selected lists, hung on the node the first time
// somebody asks for either.
class cFeatures::cLists final : public llk::pObject {
 public:
  // Index 0 holds the affected features, index 1 the selected ones; Lists picks the slot.
  gik::NodeList lists[2];
  // Kept apart from the lists because an empty list is a valid result: without the flag a node
  // that affects nothing would be collected again on every query.
  bool built[2] = {false, false};
};

cFeatures* cFeatures::Create() { return llk::CreateAutoreleased<cFeatures>(); }

cFeatures* cFeatures::CreateUncached() { return llk::CreateAutoreleased<cFeatures>(true); }

cFeatures::cFeatures() = default;
cFeatures::~cFeatures() = default;

// Both objects must exist before any other call, since the methods below use runtime_ and scratch_
// without a check. If either is missing the whole object counts as failed.
llk::Status cFeatures::Init(bool disableCaching) {
  runtime_ = gik::cRuntime::Create(disableCaching);
  scratch_ = gik::cValue::Create();
  return runtime_ && scratch_ ? llk::kOk : llk::kNoMemory;
}

// The kind code decides, so callers may cast by the result: KtrTypeEnumeration comes from
// cEnumNode alone and KtrTypeCommand from cCommandNode alone. A kind added to the runtime must be
// added here too, or its features show up as KtrTypeUnknown and every typed getter and setter
// refuses them.
KtrFeatureDataType cFeatures::DataTypeOf(gik::pNode* node) {
  if (!node) return KtrTypeUnknown;
  switch (node->KindCode()) {
    case gik::cIntRegNode::kKind:
    case gik::cMaskedIntRegNode::kKind:
    case gik::cMaskedIntNode::kKind:  // a structure entry: a bit field like a masked register
    case gik::cIntegerNode::kKind:
      return KtrTypeInteger;
    case gik::cConverterNode::kKind:
    case gik::cSwissKnifeNode::kKind:
      // Formula nodes have no fixed type; the node itself says whether its result is a float or an
      // integer.
      return static_cast<gik::pFormulaNode*>(node)->IsFloatKind() ? KtrTypeFloat : KtrTypeInteger;
    case gik::cFloatRegNode::kKind:
    case gik::cFloatNode::kKind:
      return KtrTypeFloat;
    case gik::cEnumNode::kKind:
      return KtrTypeEnumeration;
    case gik::cStringRegNode::kKind:
    case gik::cStringNode::kKind:
      return KtrTypeString;
    case gik::cBoolNode::kKind:
      return KtrTypeBoolean;
    case gik::cCommandNode::kKind:
      return KtrTypeCommand;
    case gik::cMemoryNode::kKind:
      return KtrTypeRaw;
    default:
      return KtrTypeUnknown;
  }
}

// ---- loading ----

llk::Status cFeatures::BeginLoading() {
  // Loading starts once per object. The state moves on after the prefixes are enabled, so a call
  // that failed for want of memory can be repeated.
  if (state_ != kEmpty) return llk::kRejected;
  if (runtime_->EnablePrefixes() != llk::kOk) return llk::kNoMemory;
  state_ = kLoading;
  return llk::kOk;
}

llk::Status cFeatures::LoadFromPort(const char* portName, pPort* port, bool replaceExisting,
                                    gik::cRuntime::DocumentHook hook, void* hookContext) {
  // Asks the port twice: the first call without a buffer yields the size and whether the text is
  // zipped, the second fetches the bytes. The runtime is touched after the text is complete, so a
  // port that fails to deliver changes nothing.
  if (state_ != kLoading) return llk::kRejected;
  if (!portName || !port) return llk::kNoMemory;
  uint64_t size = 0;
  bool zipped = false;
  llk::Status status = port->ReadDescription(nullptr, &size, &zipped);
  if (status != llk::kOk) return status;
  if (size == 0) return gik::kMalformed;  // nothing to load is a failed load
  // Checked before allocating: the size is the port's own claim, and the bound also keeps size + 1
  // below from wrapping to 0.
  if (size > kMaxDescriptionSize + 1) return llk::kRejected;
  // Zeroed: a port that claims more than it wrote leaves no stray bytes.
  std::unique_ptr<char, cFree> raw(static_cast<char*>(std::calloc(size + 1, 1)));
  if (!raw) return llk::kNoMemory;
  // Room in the buffer on the way in, bytes written on the way out. The zipped flag of this second
  // call is dropped; the answer of the first one counts.
  uint64_t read = size;
  bool ignored = false;
  status = port->ReadDescription(raw.get(), &read, &ignored);
  if (status != llk::kOk) return status;
  // Terminated after what was really read, whatever the port claims.
  read = std::min(read, size);
  // The buffer has size + 1 bytes and read is at most size, so the terminator fits even when the
  // description fills it completely.
  raw.get()[read] = '\0';
  if (read == 0) return gik::kMalformed;

  // Points into raw or, for a zipped description, into unpacked. Both live until the end of the
  // method because the text is needed again for the kept copy after loading.
  const char* text = raw.get();
  std::vector<char> unpacked;
  if (zipped) {
    status = UnpackDescription(raw.get(), read, &unpacked);
    if (status != llk::kOk) return status;
    text = unpacked.data();
  }

  // The hook is set for this one document. There is no return between here and the call that
  // clears it, so a failed load does not leave a hook with a stale context behind.
  runtime_->SetDocumentHook(hook, hookContext);
  // A failing document must not take away a port that earlier documents use.
  llk::Ref<gik::pPort> previous = runtime_->GetPort(portName);
  // The document is loaded with its port already registered under portName. The reference in
  // previous keeps a replaced port alive so that it can be put back.
  status = runtime_->SetPort(portName, port);
  if (status == llk::kOk) {
    status = runtime_->LoadDocument(text, false, nullptr, replaceExisting);
    if (status != llk::kOk) {
      // Undo the registration: if the name had a port before, that one returns; if it was new, the
      // name disappears again.
      if (previous) {
        runtime_->SetPort(portName, previous);
      } else {
        runtime_->RemovePort(portName);
      }
    }
  }
  runtime_->SetDocumentHook(nullptr, nullptr);
  // Chooses the text that GetDescription hands out. With keptPort_ set, a load from that port is
  // kept and others are not; without it the first successful load wins. Loading "A" and then "B"
  // with no keptPort_ keeps the text of "A".
  const bool keep = keptPort_ ? std::strcmp(keptPort_, portName) == 0 : !keptAny_;
  if (status == llk::kOk && keep) {
    try {
      // The flag follows the copy, so when memory runs out on the first copy keptAny_ stays false
      // and GetDescription answers kNotFound.
      description_.assign(text);
      keptAny_ = true;
    } catch (const std::bad_alloc&) {
      // Only the copy is lost; the features are loaded.
      description_.clear();
    }
  }
  return status;
}

// Adds a document from memory, replacing existing nodes. It does not look at state_, so it works
// before BeginLoading and after Finalize as well. The text is not kept for GetDescription.
llk::Status cFeatures::LoadFromText(const char* portName, gik::pPort* port, const char* xmlText) {
  if (!xmlText) return llk::kNoMemory;
  runtime_->SetDocumentHook(nullptr, nullptr);
  bool added = false;
  // A port already registered under the name stays in place and the one passed in is ignored. The
  // flag added remembers which case applied, so a failed load removes a port this call brought in
  // and leaves an older one alone.
  if (portName && port && !runtime_->HasPort(portName)) {
    const llk::Status status = runtime_->SetPort(portName, port);
    if (status != llk::kOk) return status;
    added = true;
  }
  const llk::Status status = runtime_->LoadDocument(xmlText, false, nullptr, true);
  if (status != llk::kOk && added) runtime_->RemovePort(portName);
  runtime_->SetDocumentHook(nullptr, nullptr);
  return status;
}

// The state becomes kReady whatever the runtime answers: after a failure lookups are open and
// LoadFromPort is closed, and the returned status is the one sign of it.
llk::Status cFeatures::Finalize() {
  if (state_ != kLoading) return llk::kRejected;
  const llk::Status status = runtime_->Finalize();
  state_ = kReady;
  return status;
}

// ---- services ----

void cFeatures::ReportTouched(bool discard) {
  // Either forgets the touched nodes or reports each one to the delegate. Reporting does not clear
  // the list; the next write does that before it starts.
  if (discard) {
    runtime_->ClearTouched();
    return;
  }
  if (!delegate_) return;
  for (gik::pNode* node : runtime_->GetTouched()) delegate_->OnFeatureInvalidated(node, true);
}

// Looks the node up without Find, so no type is checked and a null name answers kNotFound. The
// delegate is not called from here; ReportTouched does that.
llk::Status cFeatures::InvalidateNode(const char* name) {
  if (state_ != kReady) return llk::kClosed;
  gik::pNode* node = name ? runtime_->FindNode(name, false) : nullptr;
  if (!node) return llk::kNotFound;
  node->Invalidate(runtime_);
  return llk::kOk;
}

llk::Status cFeatures::InvalidateMemory(const gik::pPort* port, const uint64_t* addresses,
                                        uint32_t count, uint64_t length) {
  if (state_ != kReady) return llk::kClosed;
  return runtime_->InvalidateMemory(port, addresses, count, length);
}

// The feature may be declared as an integer or as a boolean, so the flag is put into scratch_ in
// the matching form. It then takes the normal write path, including the report to the delegate.
llk::Status cFeatures::SetTLParamsLocked(bool locked) {
  if (state_ != kReady) return llk::kClosed;
  gik::pNode* node = runtime_->FindNode("TLParamsLocked", false);
  if (!node) return llk::kNotFound;
  switch (DataTypeOf(node)) {
    case KtrTypeInteger:
      scratch_->SetInt64(locked ? 1 : 0);
      break;
    case KtrTypeBoolean:
      scratch_->SetBool(locked);
      break;
    default:
      return kTypeMismatch;
  }
  return Write(node, scratch_);
}

// Sorts the names of polled features into lists keyed by polling time. Features with times 1000,
// 500 and 1000 give two lists, the one under 1000 holding two names. When memory runs out the map
// keeps the groups made so far.
llk::Status cFeatures::CollectPollingGroups(llk::cObjectMap* groups) {
  if (!groups) return llk::kNoMemory;
  if (state_ != kReady) return llk::kClosed;
  for (gik::pNode* node : runtime_->GetFeatures()) {
    KtrFeatureInfo info;
    // A time of 0 means the feature is not polled. A feature that cannot be described is passed
    // over as well, so that one bad node does not cost the others their polling.
    if (FillInfo(node, &info) != llk::kOk || info.pollingTime == 0) continue;
    auto* group = static_cast<llk::cObjectList*>(groups->ObjectForKey(info.pollingTime));
    // The first feature with this time creates the list; later ones find it under the same key.
    if (!group) {
      group = llk::cObjectList::Create(8, true);
      if (!group || groups->SetObjectForKey(info.pollingTime, group) != llk::kOk) {
        return llk::kNoMemory;
      }
    }
    // Node names are interned for the life of the process: borrow them.
    llk::cString* featureName = llk::cString::WithText(info.name, true);
    if (!featureName || group->Add(featureName, true) != llk::kOk) return llk::kNoMemory;
  }
  return llk::kOk;
}

// ---- lookup, records and lists ----

llk::Status cFeatures::Find(const char* name, KtrFeatureDataType type, gik::pNode** node) const {
  // The gate for access by name. *node is written on success alone, so callers must look at the
  // status before using it.
  if (state_ != kReady) return llk::kClosed;
  if (!name) return kNullPointer;
  gik::pNode* found = runtime_->FindNode(name, true);
  if (!found) return llk::kNotFound;
  // KtrTypeUnknown asks for any type. Otherwise the type must match exactly, with no conversion:
  // asking for KtrTypeFloat on an integer feature answers kTypeMismatch.
  if (type != KtrTypeUnknown && DataTypeOf(found) != type) return kTypeMismatch;
  *node = found;
  return llk::kOk;
}

llk::Status cFeatures::Lists(gik::pNode* node, bool selected, const gik::NodeList** list) {
  // The cast relies on a rule: nothing but a cLists may be attached to these nodes.
  auto* holder = static_cast<cLists*>(node->Attachment());
  if (!holder) {
    holder = new (std::nothrow) cLists();
    if (!holder) return llk::kNoMemory;
    // After the Release the node holds the remaining reference. The holder, and the list pointers
    // given out from it, therefore live as long as the attachment.
    node->SetAttachment(holder);  // retains
    holder->Release();
  }
  const int slot = selected ? 1 : 0;
  // Each list is collected on first demand and then reused without a refresh. The flag is set
  // after the filter has run, so a failed collection leaves the slot unbuilt and the next call
  // tries again.
  if (!holder->built[slot]) {
    gik::NodeList& made = holder->lists[slot];
    made.clear();
    const gik::Status collected = selected ? node->CollectSelected(runtime_, &made)
                                           : node->CollectAffected(runtime_, &made);
    if (collected != gik::kOk) {
      made.clear();
      return gik::kNoValue;
    }
    // Only other features with a place in the tree are worth telling about.
    std::erase_if(made, [node](gik::pNode* entry) {
      // Drops the node itself, nodes that are not features and features without a category path,
      // so hasAffected and hasSelected speak of what a caller can find in the tree.
      return entry == node || !entry->IsFeature() || !entry->CategoryPath();
    });
    holder->built[slot] = true;
  }
  *list = &holder->lists[slot];
  return llk::kOk;
}

// Fills a record from the node's present state. The strings are the node's own pointers, not
// copies. The lists are fetched first because they are what can fail; on failure *info is
// untouched.
llk::Status cFeatures::FillInfo(gik::pNode* node, KtrFeatureInfo* info) {
  const gik::NodeList* affected = nullptr;
  const gik::NodeList* selected = nullptr;
  llk::Status status = Lists(node, false, &affected);
  if (status == llk::kOk) status = Lists(node, true, &selected);
  if (status != llk::kOk) return status;

  // Clears the padding too, since the list methods copy the record byte by byte into the caller's
  // memory.
  std::memset(info, 0, sizeof *info);
  gik::cRuntime* runtime = runtime_;
  info->name = node->GetName(false);
  info->dataType = DataTypeOf(node);
  const bool writable = node->CanWrite(runtime);
  const bool noCache = node->IsNoCache();
  uint32_t flags = 0;
  if (node->CanRead(runtime)) flags |= KtrFeatureFlagReadable;
  if (writable) flags |= KtrFeatureFlagWritable;
  if (noCache) flags |= KtrFeatureFlagVolatile;
  if (node->IsWriteAround()) flags |= KtrFeatureFlagWriteAround;
  // Constant means a value may be read once and kept: it cannot be written, it may be cached and
  // no other node invalidates it. A read-only register with an invalidator is therefore not
  // constant.
  if (!writable && !noCache && !node->HasInvalidators()) flags |= KtrFeatureFlagConstant;
  info->flags = flags;
  // Callers get an empty path instead of null, and below the plain name stands in for a missing
  // display name.
  info->categoryPath = node->CategoryPath() ? node->CategoryPath() : "";
  const char* display = node->GetName(true);
  info->displayName = display ? display : info->name;
  // Clamped, not cut: a time of 5000000000 becomes 4294967295, where a plain cast would give
  // 705032704.
  info->pollingTime = static_cast<uint32_t>(std::min<uint64_t>(node->GetPollingTime(), UINT32_MAX));
  info->unit = node->GetUnit();
  info->representation = node->GetRepresentation();
  info->visibility = node->GetVisibility();
  info->toolTip = node->GetDescription(true);
  info->description = node->GetDescription(false);
  info->nameSpace = node->GetNameSpace();
  info->streamable = node->IsStreamable() ? 1 : 0;
  info->hasAffected = affected->empty() ? 0 : 1;
  info->hasSelected = selected->empty() ? 0 : 1;
  return llk::kOk;
}

llk::Status cFeatures::ListFeatures(void* buffer, uint32_t recordSize, uint32_t capacity,
                                    uint32_t* count, bool treeOrder) {
  // With a null buffer this counts; with one it also copies. *count is the number of visible
  // features either way, so it can be used to size the buffer for a second call.
  if (state_ != kReady) return llk::kClosed;
  // Callers may use a shorter or longer record than this library. A shorter one gets the leading
  // fields; in a longer one the bytes past the known fields stay as they were.
  const uint32_t copied = std::min<uint32_t>(recordSize, sizeof(KtrFeatureInfo));
  uint32_t listed = 0;
  llk::Status status = llk::kOk;
  const gik::NodeList& nodes =
      treeOrder ? runtime_->GetFeaturesInTreeOrder() : runtime_->GetFeatures();
  for (gik::pNode* node : nodes) {
    KtrFeatureInfo info;
    // Invisible features and those that cannot be described are neither copied nor counted.
    if (FillInfo(node, &info) != llk::kOk || info.visibility == KtrVisibilityInvisible) continue;
    if (buffer) {
      if (listed < capacity) {
        // Records are spaced by the caller's size, not by sizeof. The offset is computed in 64
        // bits so that a large list cannot wrap it.
        std::memcpy(static_cast<uint8_t*>(buffer) + uint64_t{listed} * recordSize, &info, copied);
      } else {
        // The loop goes on after the buffer is full to complete the count. Five features and room
        // for three give three records, a count of 5 and kTooSmall.
        status = kTooSmall;
      }
    }
    ++listed;
  }
  if (count) *count = listed;
  return status;
}

// Needs no finished loading, just a kept text. *size always leaves with the full size including
// the terminator, unless nothing is kept.
llk::Status cFeatures::GetDescription(char* buffer, uint32_t* size) const {
  if (!size) return kNullPointer;
  if (!keptAny_) return llk::kNotFound;
  const uint64_t needed = uint64_t{description_.size()} + 1;
  // Saved here because *size is overwritten next.
  const uint32_t capacity = buffer ? *size : 0;
  *size = static_cast<uint32_t>(std::min<uint64_t>(needed, UINT32_MAX));
  if (!buffer) return llk::kOk;
  // Must come before the truncation, where capacity - 1 would wrap for 0.
  if (capacity == 0) return kTooSmall;
  // A cut text is still terminated. For 100 characters and room for 10 the caller gets 9
  // characters, the terminator, 101 in *size and kTooSmall.
  if (capacity < needed) {
    std::memcpy(buffer, description_.data(), capacity - 1);
    buffer[capacity - 1] = '\0';
    return kTooSmall;
  }
  std::memcpy(buffer, description_.c_str(), needed);
  return llk::kOk;
}

llk::Status cFeatures::ListRelated(const char* name, bool selected, void* buffer,
                                   uint32_t recordSize, uint32_t capacity, uint32_t* count) {
  gik::pNode* node = nullptr;
  llk::Status status = Find(name, KtrTypeUnknown, &node);
  if (status != llk::kOk) return status;
  const gik::NodeList* list = nullptr;
  status = Lists(node, selected, &list);
  if (status != llk::kOk) return status;
  // The count reported is the length of the whole list, whatever fits and whatever is left out.
  // Unlike ListFeatures, invisible features are included.
  const uint32_t n = static_cast<uint32_t>(list->size());
  if (buffer) {
    const uint32_t copied = std::min<uint32_t>(recordSize, sizeof(KtrFeatureInfo));
    uint32_t slot = 0;
    // i counts the entries tried and slot the records written. slot never passes i, so the copy
    // stays within capacity even when entries are left out.
    for (uint32_t i = 0; i < n && i < capacity; ++i) {
      KtrFeatureInfo info;
      // An entry that cannot be described is left out; the next moves up.
      if (FillInfo((*list)[i], &info) != llk::kOk) continue;
      std::memcpy(static_cast<uint8_t*>(buffer) + uint64_t{slot} * recordSize, &info, copied);
      ++slot;
    }
    if (n > capacity) status = kTooSmall;
  }
  if (count) *count = n;
  return status;
}

llk::Status cFeatures::ListAffected(const char* name, void* buffer, uint32_t recordSize,
                                    uint32_t capacity, uint32_t* count) {
  return ListRelated(name, false, buffer, recordSize, capacity, count);
}

llk::Status cFeatures::ListSelected(const char* name, void* buffer, uint32_t recordSize,
                                    uint32_t capacity, uint32_t* count) {
  return ListRelated(name, true, buffer, recordSize, capacity, count);
}

llk::Status cFeatures::QueryInfo(const char* name, void* record, uint32_t recordSize) {
  if (!record) return kNullPointer;
  gik::pNode* node = nullptr;
  llk::Status status = Find(name, KtrTypeUnknown, &node);
  if (status != llk::kOk) return status;
  // Filled locally first: the caller's record stays unchanged on failure, and a record shorter
  // than KtrFeatureInfo is not overrun.
  KtrFeatureInfo info;
  status = FillInfo(node, &info);
  if (status == llk::kOk) {
    std::memcpy(record, &info, std::min<uint32_t>(recordSize, sizeof info));
  }
  return status;
}

llk::Status cFeatures::QueryAccess(const char* name, bool* readable, bool* writable, bool* writableWithControl) {
  gik::pNode* node = nullptr;
  const llk::Status status = Find(name, KtrTypeUnknown, &node);
  if (status != llk::kOk) return status;
  if (readable) *readable = node->CanRead(runtime_);
  if (writable) *writable = node->CanWrite(runtime_);
  if (writableWithControl) {
    // The guard works for as long as it lives, so the plain answers are taken before it is created
    // and the scope ends right after the question.
    gik::cRuntime::cAccessWithControl described(runtime_);
    *writableWithControl = node->CanWrite(runtime_);
  }
  return llk::kOk;
}

// ---- getters ----

llk::Status cFeatures::Read(const char* name, KtrFeatureDataType type, gik::pNode** node,
                            gik::cValue** value) {
  gik::pNode* found = nullptr;
  llk::Status status = Find(name, type, &found);
  if (status != llk::kOk) return status;
  if (node) *node = found;
  status = found->GetValue(runtime_, value, nullptr);
  // Turns a success without a value into an error, so that callers may use the value without a
  // null check. This needs *value to be null on entry, as the getters set it.
  if (status == llk::kOk && !*value) return gik::kNoValue;
  return status;
}

template <class T>
llk::Status cFeatures::GetNumber(const char* name, KtrFeatureDataType type, T* value) {
  // One body for three getters: the conversion is chosen at compile time by T, while type is what
  // the feature must be. The two have to be passed as a matching pair.
  if (!value) return kNullPointer;
  gik::cValue* read = nullptr;
  const llk::Status status = Read(name, type, nullptr, &read);
  if (status != llk::kOk) return status;
  if constexpr (std::is_same_v<T, int64_t>) {
    *value = read->AsInt64();
  } else if constexpr (std::is_same_v<T, double>) {
    *value = read->AsDouble();
  } else {
    *value = read->AsBool();
  }
  return llk::kOk;
}

llk::Status cFeatures::GetInt(const char* name, int64_t* value) {
  return GetNumber(name, KtrTypeInteger, value);
}

llk::Status cFeatures::GetFloat(const char* name, double* value) {
  return GetNumber(name, KtrTypeFloat, value);
}

llk::Status cFeatures::GetBool(const char* name, bool* value) {
  return GetNumber(name, KtrTypeBoolean, value);
}

llk::Status cFeatures::GetEnum(const char* name, const char** symbol) {
  if (!symbol) return kNullPointer;
  gik::pNode* node = nullptr;
  gik::cValue* read = nullptr;
  const llk::Status status = Read(name, KtrTypeEnumeration, &node, &read);
  if (status != llk::kOk) return status;
  // The cast holds because Read accepted the node as KtrTypeEnumeration. GetEntryName turns the
  // value just read into the entry's symbol.
  return static_cast<gik::cEnumNode*>(node)->GetEntryName(runtime_, read, symbol);
}

// *size is updated when asking for the size and otherwise left alone, even on truncation. For
// "Mono8" a null buffer yields 6; a buffer of 4 receives "Mon" with its terminator and kTooSmall,
// and *size stays 4.
llk::Status cFeatures::GetString(const char* name, char* buffer, uint32_t* size) {
  if (!size) return kNullPointer;
  gik::cValue* read = nullptr;
  const llk::Status status = Read(name, KtrTypeString, nullptr, &read);
  if (status != llk::kOk) return status;
  if (!read->IsString()) return kTypeMismatch;
  const char* text = read->TextOrNull();
  const uint64_t length = read->Text() ? read->Text()->Length() : 0;
  if (!buffer) {
    *size = static_cast<uint32_t>(std::min<uint64_t>(length + 1, UINT32_MAX));
    return llk::kOk;
  }
  if (*size == 0) return kTooSmall;
  // *size is at least 1 here, so the subtraction cannot wrap, and length is at least 1 too, so
  // there is text to copy.
  if (*size < length + 1) {
    std::memcpy(buffer, text, *size - 1);
    buffer[*size - 1] = '\0';
    return kTooSmall;
  }
  // A value without text has length 0 and perhaps a null pointer, which memcpy must not be given.
  // The result is then an empty string.
  if (length) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return llk::kOk;
}

// Finds the register behind a feature, or null when its value is computed or held in the
// description. The kinds let through here are the ones GetRaw and SetRaw know how to cast, so both
// must be changed together.
gik::pNode* cFeatures::RegisterOf(gik::pNode* node) {
  gik::pNode* implementation = node->GetImplementation();
  if (!implementation) return nullptr;
  switch (implementation->KindCode()) {
    case gik::cIntRegNode::kKind:
    case gik::cMaskedIntRegNode::kKind:
    case gik::cStringRegNode::kKind:
    case gik::cFloatRegNode::kKind:
    case gik::cMemoryNode::kKind:
      return implementation;
    default:
      return nullptr;
  }
}

llk::Status cFeatures::RawTarget(const char* name, bool write, const void* buffer,
                                 const uint32_t* size, gik::pNode** node, gik::pNode** reg,
                                 uint64_t* length) {
  // Shared checks of GetRaw and SetRaw. The length is the smaller of buffer and register: 16 bytes
  // offered for a 4-byte register give 4, and 2 bytes offered give 2.
  if (!buffer || !size) return kNullPointer;
  const llk::Status status = Find(name, KtrTypeUnknown, node);
  if (status != llk::kOk) return status;
  *reg = RegisterOf(*node);
  if (!*reg) return kTypeMismatch;
  // Access is asked of the named feature, not of its register, so a lock or condition on the
  // feature also holds for raw access.
  if (write ? !(*node)->CanWrite(runtime_) : !(*node)->CanRead(runtime_)) return gik::kAccessDenied;
  // Never beyond the register, whatever the caller's buffer holds.
  *length = std::min<uint64_t>(*size, (*reg)->GetLength(runtime_));
  return llk::kOk;
}

llk::Status cFeatures::GetRaw(const char* name, void* buffer, uint32_t* size) {
  gik::pNode *node = nullptr, *reg = nullptr;
  uint64_t wanted = 0;
  llk::Status status = RawTarget(name, false, buffer, size, &node, &reg, &wanted);
  if (status != llk::kOk) return status;
  uint64_t done = wanted;
  // A memory node is cast to its own class; the other kinds RegisterOf returns share
  // pRegisterNode.
  status = reg->KindCode() == gik::cMemoryNode::kKind
               ? static_cast<gik::cMemoryNode*>(reg)->ReadRegister(runtime_, wanted, buffer, &done)
               : static_cast<gik::pRegisterNode*>(reg)->ReadRegister(runtime_, wanted, buffer, &done);
  // Limited to what was asked for, so the caller is not told of more bytes than its buffer can
  // hold.
  if (status == llk::kOk) *size = static_cast<uint32_t>(std::min(done, wanted));
  return status;
}

llk::Status cFeatures::SetRaw(const char* name, const void* buffer, uint32_t* size) {
  gik::pNode *node = nullptr, *reg = nullptr;
  uint64_t wanted = 0;
  llk::Status status = RawTarget(name, true, buffer, size, &node, &reg, &wanted);
  if (status != llk::kOk) return status;
  uint64_t done = wanted;
  // Raw writes bypass Write, so the list is cleared here; otherwise Report would repeat nodes
  // touched by an earlier write.
  runtime_->ClearTouched();
  status = reg->KindCode() == gik::cMemoryNode::kKind
               ? static_cast<gik::cMemoryNode*>(reg)->WriteRegister(runtime_, wanted, buffer, &done)
               : static_cast<gik::pRegisterNode*>(reg)->WriteRegister(runtime_, wanted, buffer,
                                                                     &done);
  if (status != llk::kOk) return status;
  *size = static_cast<uint32_t>(std::min(done, wanted));
  return Report(node);
}

llk::Status cFeatures::IsCommandDone(const char* name, bool* done) {
  if (!done) return kNullPointer;
  gik::pNode* node = nullptr;
  llk::Status status = Find(name, KtrTypeCommand, &node);
  if (status != llk::kOk) return status;
  // A command that cannot be read now is not running.
  if (!node->CanRead(runtime_)) {
    *done = true;
    return llk::kOk;
  }
  // A local result, so that *done keeps its old value when the question fails.
  bool finished = false;
  status = static_cast<gik::cCommandNode*>(node)->IsDone(runtime_, &finished);
  if (status == llk::kOk) *done = finished;
  return status;
}

// ---- setters ----

llk::Status cFeatures::Report(gik::pNode* written) {
  // The written node is skipped in the loop and reported last, so the delegate hears of it exactly
  // once whether or not the runtime lists it. Touched nodes A, W and B with W written give A, B,
  // W.
  if (!delegate_) return llk::kOk;
  for (gik::pNode* node : runtime_->GetTouched()) {
    if (node != written) delegate_->OnFeatureInvalidated(node, true);
  }
  delegate_->OnFeatureInvalidated(written, true);
  return llk::kOk;
}

llk::Status cFeatures::Write(gik::pNode* node, gik::cValue* value) {
  // Cleared before writing so that the list afterwards holds the effects of this write alone.
  runtime_->ClearTouched();
  // SymbolValue gives null when memory runs out; catching it here spares SetEnum and SetString a
  // check of their own.
  if (!value) return llk::kNoMemory;
  const llk::Status status = node->SetValue(runtime_, value, nullptr);
  if (status != llk::kOk) return status;
  return Report(node);
}

llk::Status cFeatures::WriteNumber(const char* name, KtrFeatureDataType type, gik::cValue* value) {
  gik::pNode* node = nullptr;
  const llk::Status status = Find(name, type, &node);
  if (status != llk::kOk) return status;
  return Write(node, value);
}

llk::Status cFeatures::SetInt(const char* name, int64_t value) {
  // scratch_ saves an allocation per call. It is overwritten by the next setter, by
  // SetTLParamsLocked and by EnumAsString, so its content means nothing between calls.
  scratch_->SetInt64(value);
  return WriteNumber(name, KtrTypeInteger, scratch_);
}

llk::Status cFeatures::SetFloat(const char* name, double value) {
  scratch_->SetDouble(value);
  return WriteNumber(name, KtrTypeFloat, scratch_);
}

llk::Status cFeatures::SetBool(const char* name, bool value) {
  scratch_->SetBool(value);
  return WriteNumber(name, KtrTypeBoolean, scratch_);
}

// The text is borrowed, not copied, as with the names in CollectPollingGroups: symbol must stay
// valid while the value is in use.
gik::cValue* cFeatures::SymbolValue(const char* symbol) {
  return gik::cValue::FromString(llk::cString::WithText(symbol, true));
}

llk::Status cFeatures::SetEnum(const char* name, const char* symbol) {
  if (!symbol) return kNullPointer;
  gik::pNode* node = nullptr;
  const llk::Status status = Find(name, KtrTypeEnumeration, &node);
  if (status != llk::kOk) return status;
  // The symbol is not compared with the entries here; the node's SetValue receives it as it is.
  return Write(node, SymbolValue(symbol));
}

llk::Status cFeatures::SetString(const char* name, const char* text) {
  if (!text) return kNullPointer;
  gik::pNode* node = nullptr;
  const llk::Status status = Find(name, KtrTypeString, &node);
  if (status != llk::kOk) return status;
  return Write(node, SymbolValue(text));
}

// Runs a command by writing to its node. scratch_ is passed, with whatever it holds, because Write
// takes a null value for a lack of memory.
llk::Status cFeatures::RunCommand(const char* name) {
  gik::pNode* node = nullptr;
  const llk::Status status = Find(name, KtrTypeCommand, &node);
  if (status != llk::kOk) return status;
  // Executing ignores the value.
  return Write(node, scratch_);
}

// ---- ranges and increments ----

llk::Status cFeatures::Range(const char* name, KtrFeatureDataType type, gik::cValue** low,
                             gik::cValue** high) {
  gik::pNode* node = nullptr;
  llk::Status status = Find(name, type, &node);
  if (status == llk::kOk) status = node->GetRange(runtime_, low, high, nullptr);
  // A range needs both ends; a feature with one bound alone answers kNoRange. The callers preset
  // both pointers to null, which makes a missing bound visible here.
  if (status == llk::kOk && (!*low || !*high)) return gik::kNoRange;
  return status;
}

llk::Status cFeatures::QueryIntRange(const char* name, int64_t* minimum, int64_t* maximum) {
  gik::cValue *low = nullptr, *high = nullptr;
  const llk::Status status = Range(name, KtrTypeInteger, &low, &high);
  if (status != llk::kOk) return status;
  // Either bound may be left out by passing null.
  if (minimum) *minimum = low->AsInt64();
  if (maximum) *maximum = high->AsInt64();
  return llk::kOk;
}

llk::Status cFeatures::QueryFloatRange(const char* name, double* minimum, double* maximum) {
  gik::cValue *low = nullptr, *high = nullptr;
  const llk::Status status = Range(name, KtrTypeFloat, &low, &high);
  if (status != llk::kOk) return status;
  if (minimum) *minimum = low->AsDouble();
  if (maximum) *maximum = high->AsDouble();
  return llk::kOk;
}

// Success has two forms: *step set, or *step null for a feature without an increment. Callers must
// therefore test the pointer as well as the status.
llk::Status cFeatures::Increment(const char* name, KtrFeatureDataType type, gik::cValue** step) {
  gik::pNode* node = nullptr;
  const llk::Status status = Find(name, type, &node);
  if (status != llk::kOk) return status;
  *step = nullptr;
  const llk::Status answered = node->GetIncrement(runtime_, step);
  // Kinds that never have an increment (formulas) say so with "no range".
  if (answered == gik::kNoRange) {
    *step = nullptr;
    return llk::kOk;
  }
  return answered;
}

llk::Status cFeatures::QueryIntIncrement(const char* name, int64_t* increment, bool* has) {
  if (!increment) return kNullPointer;
  gik::cValue* step = nullptr;
  const llk::Status status = Increment(name, KtrTypeInteger, &step);
  if (status != llk::kOk) return status;
  // Without an increment *increment keeps the caller's value and *has is false, so a caller that
  // passes no has cannot tell the two cases apart.
  if (step) *increment = step->AsInt64();
  if (has) *has = step != nullptr;
  return llk::kOk;
}

llk::Status cFeatures::QueryFloatIncrement(const char* name, double* increment, bool* has) {
  gik::cValue* step = nullptr;
  const llk::Status status = Increment(name, KtrTypeFloat, &step);
  if (status != llk::kOk) return status;
  // Unlike the integer version, increment may be null here, which allows asking just whether there
  // is one.
  if (step && increment) *increment = step->AsDouble();
  if (has) *has = step != nullptr;
  return llk::kOk;
}

// ---- enumerations ----

llk::Status cFeatures::QueryEnumRange(const char* name, const char** symbols, uint32_t* count) {
  if (!count) return kNullPointer;
  gik::pNode* node = nullptr;
  llk::Status status = Find(name, KtrTypeEnumeration, &node);
  if (status != llk::kOk) return status;
  auto* enumeration = static_cast<gik::cEnumNode*>(node);
  const std::vector<gik::cValue*>* names = nullptr;
  status = enumeration->GetEntryNames(runtime_, &names);
  if (status != llk::kOk) return status;
  // A count of 0 is treated like a null array: the call then counts and succeeds instead of
  // answering kTooSmall.
  const bool copy = symbols && *count > 0;
  uint32_t available = 0, copied = 0;
  for (gik::cValue* entry : *names) {
    bool now = false;
    // Entries whose availability cannot be found out are treated as unavailable.
    if (enumeration->IsEntryAvailable(runtime_, entry, &now) != llk::kOk || !now) continue;
    if (copy && copied < *count) {
      const char* symbol = nullptr;
      // An entry without readable texts is skipped before it is counted, so it does not turn a
      // complete list into a truncated one.
      if (enumeration->GetEntryTexts(runtime_, entry, &symbol, nullptr, nullptr) != llk::kOk) {
        continue;
      }
      symbols[copied++] = symbol;
    }
    ++available;
  }
  // The two modes report different numbers. With four available entries a counting call gives 4; a
  // call with room for two copies two, sets *count to 2 and answers kTooSmall, so the total must
  // be asked for separately.
  if (!copy) {
    *count = available;
    return llk::kOk;
  }
  *count = copied;
  return copied < available ? kTooSmall : llk::kOk;
}

llk::Status cFeatures::IsEnumEntryAvailable(const char* name, const char* symbol, bool* available) {
  if (!available || !symbol) return kNullPointer;
  gik::pNode* node = nullptr;
  llk::Status status = Find(name, KtrTypeEnumeration, &node);
  if (status != llk::kOk) return status;
  gik::cValue* entry = SymbolValue(symbol);
  if (!entry) return llk::kNoMemory;
  // *available is written once the node has answered; on an error it keeps the caller's value.
  bool now = false;
  status = static_cast<gik::cEnumNode*>(node)->IsEntryAvailable(runtime_, entry, &now);
  if (status == llk::kOk) *available = now;
  return status;
}

llk::Status cFeatures::EnumAsInt(const char* name, const char* symbol, int64_t* value) {
  if (!value || !symbol) return kNullPointer;
  gik::pNode* node = nullptr;
  llk::Status status = Find(name, KtrTypeEnumeration, &node);
  if (status != llk::kOk) return status;
  gik::cValue* entry = SymbolValue(symbol);
  if (!entry) return llk::kNoMemory;
  int64_t number = 0;
  status = static_cast<gik::cEnumNode*>(node)->GetEntryValue(runtime_, entry, &number);
  if (status == llk::kOk) *value = number;
  return status;
}

llk::Status cFeatures::EnumAsString(const char* name, int64_t value, const char** symbol) {
  if (!symbol) return kNullPointer;
  gik::pNode* node = nullptr;
  const llk::Status status = Find(name, KtrTypeEnumeration, &node);
  if (status != llk::kOk) return status;
  // The number is wrapped in scratch_ because GetEntryName takes a value, the same way GetEnum
  // passes the one it has read.
  scratch_->SetInt64(value);
  return static_cast<gik::cEnumNode*>(node)->GetEntryName(runtime_, scratch_, symbol);
}

llk::Status cFeatures::GetEnumEntry(const char* name, const char* symbol,
                                    KtrFeatureEnumEntry* entry) {
  if (!entry || !symbol) return kNullPointer;
  gik::pNode* node = nullptr;
  llk::Status status = Find(name, KtrTypeEnumeration, &node);
  if (status != llk::kOk) return status;
  gik::cValue* key = SymbolValue(symbol);
  if (!key) return llk::kNoMemory;
  auto* enumeration = static_cast<gik::cEnumNode*>(node);
  // Step by step; a failing step leaves the fields of later steps alone.
  int64_t value = 0;
  status = enumeration->GetEntryValue(runtime_, key, &value);
  if (status != llk::kOk) return status;
  // Each step collects into locals and then stores its fields together. If GetEntryDetails fails,
  // value, name, description and displayName are already set while visibility, toolTip and
  // nameSpace keep the caller's values.
  entry->value = value;
  const char *entryName = nullptr, *description = nullptr, *displayName = nullptr;
  status = enumeration->GetEntryTexts(runtime_, key, &entryName, &description, &displayName);
  if (status != llk::kOk) return status;
  entry->name = entryName;
  entry->description = description;
  entry->displayName = displayName;
  uint32_t visibility = 0;
  const char *toolTip = nullptr, *nameSpace = nullptr;
  status = enumeration->GetEntryDetails(runtime_, key, &visibility, &toolTip, &nameSpace);
  if (status != llk::kOk) return status;
  entry->visibility = visibility;
  entry->toolTip = toolTip;
  entry->nameSpace = nameSpace;
  return llk::kOk;
}

llk::Status cFeatures::FeatureDataType(const char* name, KtrFeatureDataType* type) const {
  gik::pNode* node = nullptr;
  const llk::Status status = Find(name, KtrTypeUnknown, &node);
  // type may be null, which makes the call a plain test for whether the feature exists.
  if (status == llk::kOk && type) *type = DataTypeOf(node);
  return status;
}

// Gives the buffer size for GetRaw and SetRaw. Access is not checked, so the length can be asked
// for while the feature is neither readable nor writable.
llk::Status cFeatures::QueryRegisterLength(const char* name, uint64_t* length) {
  if (!length) return kNullPointer;
  gik::pNode* node = nullptr;
  const llk::Status status = Find(name, KtrTypeUnknown, &node);
  if (status != llk::kOk) return status;
  gik::pNode* reg = RegisterOf(node);
  if (!reg) return kTypeMismatch;
  *length = reg->GetLength(runtime_);
  return llk::kOk;
}

}  // namespace ktr
