/*
 * Turns a register description into a graph of nodes and carries changes through it. LoadDocument
 * parses and rewrites the text, makes the nodes, then walks the categories, which look those nodes
 * up by name. Finalize lets the nodes bind themselves and derives the feature lists; categories
 * can be hidden only before it, and memory writes invalidate registers only after it. order_ owns
 * the nodes, nodes_ is a hash table of positions in order_, and touched_ lists the nodes that
 * invalidation has reached.
 */
#include "gik/cRuntime.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <new>

#include "gik/EngineState.h"
#include "gik/NodeFactory.h"
#include "gik/cRegisterIndex.h"
#include "gik/pPort.h"
#include "gik/preprocess/DescriptionRewriter.h"
#include "gik/preprocess/TextRuns.h"
#include "llk/core/Ref.h"
#include "llk/platform/Files.h"
#include "llk/system/Trace.h"

namespace gik {

namespace {

constexpr size_t kPrefixBufferSize = 256;  // prefix + name + terminator

// Name attribute, else Comment attribute (empty when neither).
const char* ElementName(pugi::xml_node element) {
  pugi::xml_attribute name = element.attribute("Name");
  if (!name) name = element.attribute("Comment");
  return name.value();
}

// The whole file, through the platform's reader of regular files (a FIFO
// or a device cannot stall the load), or what went wrong in the parser's
// own wording.
const char* ReadWholeFile(const char* path, std::unique_ptr<char[]>* text, size_t* size) {
  // Two passes: the call without a buffer yields the length that sizes the allocation, the second
  // call fills it. The size handed back is the length as the second call left it.
  uint64_t length = 0;
  llk::Status status = llk::platform::ReadRegularFile(path, nullptr, &length);
  if (status == llk::kOk && length < SIZE_MAX) {
    // Not zero-filled first: it is read over at once.
    text->reset(new (std::nothrow) char[size_t(length) + 1]);
    if (!*text) return "Could not allocate memory";
    status = llk::platform::ReadRegularFile(path, text->get(), &length);
  }
  if (status == llk::kNotFound) return "File was not found";
  if (status != llk::kOk) return "Error reading from file/stream";
  *size = size_t(length);
  return nullptr;
}

}  // namespace

// The categories of a document by name (first occurrence wins), searched
// among the children of RegisterDescription and of Group elements at any
// depth. Other elements named by pFeature are looked up as nodes; only when
// no node has the name is the document searched for an element of that name.
struct cRuntime::cDocumentIndex {
  struct cHash {
    size_t operator()(std::string_view text) const noexcept { return size_t(HashText(text)); }
  };
  // The keys are views of attribute text inside the parsed document, so the index must not outlive
  // it.
  std::unordered_map<std::string_view, pugi::xml_node, cHash> categories;
  pugi::xml_node description;
  pugi::xml_node root;
  std::vector<pugi::xml_node> walking;  // categories being walked (cycle guard)

  void Add(pugi::xml_node parent) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      const char* element = child.name();
      if (element[0] == 'C' && std::strcmp(element, "Category") == 0) {
        const char* name = child.attribute("Name").value();
        categories.emplace(name, child);
        // Follows the same rule as emplace: the first category named Root starts the tree, a later
        // one is ignored.
        if (!root && std::strcmp(name, "Root") == 0) root = child;
      } else if (element[0] == 'G' && std::strcmp(element, "Group") == 0) {
        Add(child);
      }
    }
  }

  // The first element with that Name, in the same search order.
  static pugi::xml_node FindElement(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      if (name == child.attribute("Name").value()) return child;
      if (std::strcmp(child.name(), "Group") == 0) {
        pugi::xml_node found = FindElement(child, name);
        if (found) return found;
      }
    }
    return pugi::xml_node();
  }
};

cRuntime* cRuntime::Create(bool disableCaching) {
  return llk::CreateAutoreleased<cRuntime>(disableCaching);
}

cRuntime::cRuntime() = default;

// Only ports_ and order_ hold references. The feature lists, touched_ and nodes_ merely refer to
// nodes, so clearing them releases nothing.
cRuntime::~cRuntime() {
  for (auto& port : ports_) port.second->Release();
  ports_.clear();
  features_.clear();
  featuresInTreeOrder_.clear();
  touched_.clear();
  nodes_.clear();
  // Nodes hold plain pointers to each other; release them all after the
  // lists that point at them are gone.
  for (pNode* node : order_) node->Release();
  order_.clear();
}

Status cRuntime::Init(bool disableCaching) {
  Status status = cEngineState::Get().InitStatus();
  if (status != kOk) return status;
  cachingEnabled_ = !disableCaching;
  try {
    // The slot count must be a power of two, because FindSlot masks the hash with size - 1. The
    // table must also be filled before the first look-up, since FindSlot has no case for an empty
    // one.
    nodes_.assign(64, cNodeSlot{0, kFree, 0});
    order_.reserve(32);
    features_.reserve(32);
    touched_.reserve(16);
    ports_.reserve(8);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

void cRuntime::SetDocumentHook(DocumentHook hook, void* context) {
  hook_ = hook;
  hookContext_ = hook ? context : nullptr;
}

Status cRuntime::EnablePrefixes() {
  try {
    // Reserved in full here so that the assign in LoadDocument, which stands outside any try, need
    // not allocate: the longest prefix accepted there has 255 characters.
    prefix_.reserve(kPrefixBufferSize);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  prefixesEnabled_ = true;
  return kOk;
}

// Parsing, joining of split text, rewriting, the hook and the build run in this order, so the hook
// sees the rewritten tree and can still stop the load. Nodes stored before a failure stay in the
// runtime. The prefix and the replace flag hold for this one build and are reset whatever status
// it returns.
Status cRuntime::LoadDocument(const char* source, bool fromFile, const char* prefix,
                              bool replaceExisting) {
  if (!source) return kMissingOperand;
  // The index is a snapshot of order_; this load may add nodes or replace some that it points at.
  // The next InvalidateMemory builds a new one.
  registerIndex_.reset();
  // A file is read here rather than by the parser so that its bytes can be
  // checked for split text before the document is walked for it.
  std::unique_ptr<char[]> fileText;
  const char* text = source;
  size_t size = 0;
  if (fromFile) {
    const char* problem = ReadWholeFile(source, &fileText, &size);
    if (problem) {
      llk::TraceError("cRuntime - failed to parse document (%s)", problem);
      return kMalformed;
    }
    text = fileText.get();
  } else {
    size = std::strlen(source);
  }
  // Before parsing: a file's buffer is parsed in place, and so changed.
  const bool maySplit = TextMayBeSplit(text, size);
  // Declared after fileText and so destroyed before it: a document parsed in place keeps pointing
  // into that buffer.
  pugi::xml_document document;
  pugi::xml_parse_result parsed = fromFile
      ? document.load_buffer_inplace(fileText.get(), size, pugi::parse_default,
                                     pugi::encoding_auto)
      : document.load_buffer(source, size, pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    llk::TraceError("cRuntime - failed to parse document (%s)", parsed.description());
    return kMalformed;
  }
  if (maySplit && !JoinTextRuns(document)) {
    llk::TraceError("cRuntime - failed to parse document (%s)", "out of memory");
    return kNoMemory;
  }
  Status status = RewriteDocument(document);
  if (status != kOk) {
    llk::TraceError("cRuntime - failed to parse document (%s)",
                    status == kRewriteFailed ? "an element could not be inserted"
                                             : "malformed register element");
    return status;
  }
  if (hook_) {
    // Runs before BuildDocument has checked for RegisterDescription, so a hook must be ready for
    // an empty node.
    status = hook_(this, document.child("RegisterDescription"), hookContext_);
    if (status != kOk) return status;
  }
  if (prefix && *prefix) {
    if (!prefixesEnabled_ || std::strlen(prefix) >= kPrefixBufferSize) {
      llk::TraceError("cRuntime - failed to process document (%d)", int(kNameTooLong));
      return kNameTooLong;
    }
    prefix_.assign(prefix);
  } else {
    prefix_.clear();
  }
  replaceExisting_ = replaceExisting;
  status = BuildDocument(document);
  prefix_.clear();
  replaceExisting_ = false;
  if (status != kOk) {
    llk::TraceError("cRuntime - failed to process document (%d)", int(status));
  }
  return status;
}

Status cRuntime::RewriteDocument(pugi::xml_document& document) {
  return RewriteDescription(document);
}

Status cRuntime::BuildDocument(pugi::xml_document& document) {
  pugi::xml_node description = document.child("RegisterDescription");
  if (!description) return kMalformed;
  // Cleared first, so that a description without SchemaMajorVersion does not keep the numbers of
  // an earlier load. Once that attribute is present, any of the other five that is missing counts
  // as 0.
  std::fill(std::begin(version_), std::end(version_), 0);
  if (description.attribute("SchemaMajorVersion")) {
    static const char* const kVersionNames[6] = {
        "SchemaMajorVersion", "SchemaMinorVersion", "SchemaSubMinorVersion",
        "MajorVersion",       "MinorVersion",       "SubMinorVersion"};
    for (int i = 0; i < 6; ++i) version_[i] = description.attribute(kVersionNames[i]).as_int(0);
  }
  Status status = WalkElements(description);
  if (status != kOk) return status;

  cDocumentIndex index;
  index.description = description;
  try {
    index.Add(description);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  if (!index.root) return kMalformed;
  return WalkCategory(index, index.root, nullptr);
}

Status cRuntime::WalkElements(pugi::xml_node parent) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const char* name = child.name();
    if (std::strcmp(name, "Group") == 0) {
      Status status = WalkElements(child);
      if (status != kOk) return status;
      continue;
    }
    // Categories wait until all nodes exist; cDocumentIndex::Add collects them after this walk.
    if (std::strcmp(name, "Category") == 0) continue;
    Status status = BuildNode(child);
    if (status != kOk) return status;
  }
  return kOk;
}

Status cRuntime::BuildNode(pugi::xml_node element) {
  // One lock of the engine mutex for all the names and formulas of a node.
  cEngineState::cHold hold;
  pNode* node = nullptr;
  Status status = kOk;
  switch (MakeNodeForElement(this, element, &node, &status)) {
    case eElementAction::kSkip:
      return kOk;
    case eElementAction::kUnsupported:
      llk::TraceError("cRuntime - node type '%s' is unsupported", element.name());
      return kMalformed;
    // ExpandStructReg has stored its nodes already, so there is nothing left to load or store
    // here.
    case eElementAction::kExpanded:
      return status;
    case eElementAction::kNode:
      break;
  }
  if (!node) {
    llk::TraceError("cRuntime - failed to instantiate node '%s' (%s)", ElementName(element),
                    element.name());
    return kMalformed;
  }
  // Held, so that an exception out of loading takes it along.
  const auto held = llk::Ref<pNode>::Adopt(node);
  status = node->Load(this, element);
  if (status != kOk) {
    llk::TraceError("cRuntime - failed to instantiate node '%s' (%s)", ElementName(element),
                    element.name());
    // A name that cannot be formed keeps its own code; every other load
    // failure means the description is malformed.
    return status == kNameTooLong ? Status(kNameTooLong) : Status(kMalformed);
  }
  // StoreNode takes a reference of its own. The factory's reference goes with held on return,
  // which frees a node that was left out because its name is already in use.
  return StoreNode(node, replaceExisting_);
}

// Linear probing: returns the slot that holds the name or, if there is none, the free slot where
// it belongs, and the caller tells them apart by kFree. With 64 slots a hash of 127 starts at slot
// 63 and, if that is taken by another name, goes on at slot 0. The loop has no other end than a
// match or a free slot, so the table must never fill up; StoreNode keeps it at most half full.
size_t cRuntime::FindSlot(std::string_view name, uint64_t hash) const {
  const size_t mask = nodes_.size() - 1;
  for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
    const cNodeSlot& slot = nodes_[i];
    if (slot.index == kFree) return i;
    // The hash weeds out nearly all other names cheaply, and equal lengths keep memcmp within both
    // strings.
    if (slot.hash == hash && slot.length == name.size() &&
        std::memcmp(order_[slot.index]->Name(), name.data(), name.size()) == 0) {
      return i;
    }
  }
}

// The new table is filled aside and swapped in last, so running out of memory leaves the old one
// in use. The stored hashes place the entries without reading any name.
bool cRuntime::GrowNodeMap() {
  std::vector<cNodeSlot> bigger;
  try {
    bigger.assign(nodes_.size() * 2, cNodeSlot{0, kFree, 0});
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t mask = bigger.size() - 1;
  for (const cNodeSlot& slot : nodes_) {
    if (slot.index == kFree) continue;
    size_t i = size_t(slot.hash) & mask;
    while (bigger[i].index != kFree) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  nodes_.swap(bigger);
  return true;
}

// A name already present is no error: without replace the first node stays, the result is kOk and
// only *stored tells that the new one was left out. With replace the new node takes over the old
// one's position in order_, so the slot, whose hash and length still fit, needs no change.
Status cRuntime::StoreNode(pNode* node, bool replace, bool* stored) {
  if (stored) *stored = false;
  if (!node || !node->Name()) return kMissingOperand;
  const std::string_view name = node->Name();
  const uint64_t hash = HashText(name);
  size_t i = FindSlot(name, hash);
  if (nodes_[i].index != kFree) {
    if (!replace) return kOk;
    pNode*& entry = order_[nodes_[i].index];
    pNode* old = entry;
    // Retained before the old node is released, so that storing the same node again does not
    // destroy it.
    entry = static_cast<pNode*>(node->Retain());
    old->Release();
    if (stored) *stored = true;
    return kOk;
  }
  // Keeps at least half of the slots free: with 64 slots the 33rd node gives 66 > 64 and doubles
  // the table. Growing moves entries, so the slot found before no longer counts and is searched
  // again.
  if ((order_.size() + 1) * 2 > nodes_.size()) {
    if (!GrowNodeMap()) return kNoMemory;
    i = FindSlot(name, hash);
  }
  try {
    order_.push_back(node);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // Comes after push_back, so that a failed allocation leaves the reference count as it was. The
  // slot is written last, once its position in order_ exists.
  node->Retain();
  nodes_[i] = cNodeSlot{hash, uint32_t(order_.size() - 1), uint32_t(name.size())};
  if (stored) *stored = true;
  return kOk;
}

Status cRuntime::WalkCategory(cDocumentIndex& index, pugi::xml_node category,
                              const std::string* parentPath) {
  // Each level is a stack frame: a chain of categories deeper than any
  // real tree is refused before it can exhaust the stack.
  if (index.walking.size() >= kMaxNesting) {
    llk::TraceError("cRuntime - categories nested too deeply at '%s'",
                    category.attribute("Name").value());
    return kMalformed;
  }
  // Root has an empty path, so a category Gain below it gets "/Gain" and a category Auto inside
  // that gets "/Gain/Auto".
  std::string path;
  if (parentPath) {
    path.reserve(parentPath->size() + 32);
    path = *parentPath;
    path += '/';
    path += category.attribute("Name").value();
  }
  // Interned at the first entry that names a node and then shared by all nodes of this category; a
  // category that holds only other categories interns nothing.
  const char* interned = nullptr;
  index.walking.push_back(category);
  Status result = kOk;
  for (pugi::xml_node feature = category.child("pFeature"); feature;
       feature = feature.next_sibling("pFeature")) {
    std::string_view text = pNode::Trim(feature.text().get());
    // Categories are matched by the plain text, without the prefix, and before nodes, so a
    // category wins over a node of the same name. Only the node look-up below uses the name that
    // MakeName has prefixed.
    auto found = index.categories.find(text);
    if (found != index.categories.end()) {
      pugi::xml_node element = found->second;
      // A category that contains itself, directly or not, is walked once.
      if (std::find(index.walking.begin(), index.walking.end(), element) !=
          index.walking.end()) {
        continue;
      }
      result = WalkCategory(index, element, &path);
      if (result != kOk) break;
      continue;
    }
    const char* nodeName = nullptr;
    result = MakeName(text, &nodeName);
    if (result != kOk) break;
    pNode* node = FindNode(nodeName);
    if (node) {
      if (!interned) {
        interned = Intern(path);
        if (!interned) {
          result = kNoMemory;
          break;
        }
      }
      // A node listed in several categories ends up with the path and position of the one walked
      // last. The counter runs on from one document to the next, so features of a later load come
      // after those of earlier ones.
      node->SetCategoryPath(interned);
      node->SetTreePosition(++treeSequence_);
    } else if (!cDocumentIndex::FindElement(index.description, text)) {
      // Left out like a feature that is not implemented: one stale entry
      // must not cost the camera every other feature. (An element that made
      // no node, such as a StructReg's own name, is left out silently.)
      llk::TraceError("cRuntime - category '%s': pFeature '%.*s' names no node, skipped",
                      category.attribute("Name").value(), int(text.size()), text.data());
    }
  }
  // Failures in the loop break rather than return, so that the category pushed above is taken off
  // again.
  index.walking.pop_back();
  return result;
}

// The prefix is put straight before the text, with no separator. Without a prefix the text is
// interned as it is and has no length limit.
Status cRuntime::MakeName(std::string_view text, const char** interned) {
  *interned = nullptr;
  if (prefix_.empty()) {
    *interned = Intern(text);
    return *interned ? kOk : kNoMemory;
  }
  // One byte of the buffer stays reserved for a terminator: a prefix of 200 characters allows a
  // name of 55, while 56 is refused.
  if (!prefixesEnabled_ || prefix_.size() + text.size() >= kPrefixBufferSize) {
    return kNameTooLong;
  }
  char buffer[kPrefixBufferSize];
  std::memcpy(buffer, prefix_.data(), prefix_.size());
  std::memcpy(buffer + prefix_.size(), text.data(), text.size());
  *interned = Intern(std::string_view(buffer, prefix_.size() + text.size()));
  return *interned ? kOk : kNoMemory;
}

// Turns an exception into null, which callers such as MakeName and WalkCategory report as
// kNoMemory.
const char* cRuntime::Intern(std::string_view text) {
  try {
    return cEngineState::Get().Intern(text);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Status cRuntime::SetPort(const char* name, pPort* port) {
  if (!name || !port) return kMissingOperand;
  try {
    auto found = ports_.find(name);
    // Retained before the old port is released, so that setting the same port again under its name
    // does not destroy it.
    port->Retain();
    if (found != ports_.end()) {
      found->second->Release();
      found->second = port;
    } else {
      ports_.emplace(name, port);
    }
  } catch (const std::bad_alloc&) {
    port->Release();
    return kNoMemory;
  }
  return kOk;
}

bool cRuntime::HasPort(const char* name) const {
  return name && ports_.find(name) != ports_.end();
}

bool cRuntime::RemovePort(const char* name) {
  if (!name) return false;
  auto found = ports_.find(name);
  if (found == ports_.end()) return false;
  // Copied out first, because erase makes the iterator invalid.
  pPort* port = found->second;
  ports_.erase(found);
  port->Release();
  return true;
}

// The pointer is borrowed: no reference is added, and RemovePort or a SetPort with the same name
// gives up the one held here.
pPort* cRuntime::GetPort(const char* name) const {
  if (!name) return nullptr;
  auto found = ports_.find(name);
  return found == ports_.end() ? nullptr : found->second;
}

// Works only before Finalize, which builds the feature lists from the hidden flags. The comparison
// is by leading characters, not by path level: "/Gain" hides "/Gain/Auto" and also "/GainControl",
// and an empty prefix hides every node that has a category.
void cRuntime::HideCategory(const char* pathPrefix) {
  if (finalized_ || !pathPrefix) return;
  const size_t length = std::strlen(pathPrefix);
  for (pNode* node : order_) {
    const char* path = node->CategoryPath();
    if (path && std::strncmp(path, pathPrefix, length) == 0) node->SetHidden(true);
  }
}

// A null path takes the node out of the tree, with position 0. The feature lists are built in
// Finalize alone, so a call after it does not change them.
bool cRuntime::SetCategory(const char* nodeName, const char* path) {
  if (!nodeName) return false;
  pNode* node = FindNode(nodeName);
  if (!node) return false;
  node->SetCategoryPath(path ? Intern(path) : nullptr);
  node->SetTreePosition(path ? ++treeSequence_ : 0);
  return true;
}

// Every node is finalized before any is asked whether it is implemented or accessible, since those
// answers may follow references to nodes later in order_. A failing node ends the call before the
// feature lists are touched.
Status cRuntime::Finalize() {
  registerIndex_.reset();
  // Prefixes end here: a later LoadDocument with a prefix is refused until EnablePrefixes is
  // called again.
  prefixesEnabled_ = false;
  prefix_.clear();
  prefix_.shrink_to_fit();
  for (pNode* node : order_) {
    Status status = node->Finalize(this);
    if (status != kOk) {
      llk::TraceError("cRuntime - failed to finalize node '%s'", node->Name());
      return status;
    }
  }
  if (order_.empty()) {
    finalized_ = true;
    return kOk;
  }
  features_.clear();
  featuresInTreeOrder_.clear();
  try {
    for (pNode* node : order_) {
      if (!node->IsHidden() && node->CategoryPath() && node->IsImplemented(this)) {
        features_.push_back(node);
      }
    }
    // strcmp orders by byte value, so "Width" comes before "gain".
    std::stable_sort(features_.begin(), features_.end(), [](pNode* a, pNode* b) {
      return std::strcmp(a->Name(), b->Name()) < 0;
    });
    // The copy allocates and so belongs inside the try; the stable_sort after it can do without
    // extra memory.
    featuresInTreeOrder_ = features_;
  } catch (const std::bad_alloc&) {
    features_.clear();
    featuresInTreeOrder_.clear();
    return kNoMemory;
  }
  // Stable: nodes without a tree position (none expected) keep name order.
  std::stable_sort(featuresInTreeOrder_.begin(), featuresInTreeOrder_.end(),
                   [](pNode* a, pNode* b) { return a->TreePosition() < b->TreePosition(); });
  // Nodes are marked only once both lists are complete, so running out of memory above marks none.
  // The condition must stay the same as the one that filled features_.
  for (pNode* node : order_) {
    if (!node->IsHidden() && node->CategoryPath() && node->IsImplemented(this)) {
      node->SetFeature(true);
      node->SetExposed(true);
    }
  }
  constexpr uint32_t kStructEntryKind = 0x10000216;
  for (pNode* node : order_) {
    // A struct entry keeps the access bits it already has and gains those of its mode; for other
    // nodes the mode replaces them.
    if (node->KindCode() == kStructEntryKind) {
      node->AddAccessBits(node->GetAccessMode());
    } else {
      node->SetAccessBits(node->GetAccessMode());
    }
  }
  finalized_ = true;
  return kOk;
}

// Expects the full name, prefix included. With featuresOnly a node must have a category and be
// exposed, so before the first Finalize has exposed any feature, such a look-up may find nothing.
pNode* cRuntime::FindNode(std::string_view name, bool featuresOnly) const {
  const cNodeSlot& slot = nodes_[FindSlot(name, HashText(name))];
  if (slot.index == kFree) return nullptr;
  pNode* node = order_[slot.index];
  if (featuresOnly && !(node->CategoryPath() && node->IsExposed())) return nullptr;
  return node;
}

// Drops the nodes that are not features and clears their flag too, so the next invalidation passes
// through them again. Features stay flagged, and Walk stops at them until ClearTouched. The
// lambda's side effect relies on remove_if calling it exactly once per node.
const NodeList& cRuntime::GetTouched() {
  auto keep = std::remove_if(touched_.begin(), touched_.end(), [](pNode* node) {
    if (node->IsFeature()) return false;
    node->SetTouched(false);
    return true;
  });
  touched_.erase(keep, touched_.end());
  return touched_;
}

void cRuntime::ClearTouched() {
  for (pNode* node : touched_) node->SetTouched(false);
  touched_.clear();
}

void cRuntime::Touch(pNode* node) {
  if (node->IsTouched()) return;
  try {
    touched_.push_back(node);
  } catch (const std::bad_alloc&) {
    return;  // the walk still reaches the node; only the report misses it
  }
  // Set only after the node is in the list, because GetTouched and ClearTouched reset flags
  // through that list.
  node->SetTouched(true);
}

// Goes depth first, with the touched flag as the mark of nodes already visited, so one reached by
// two routes is invalidated once and a cycle comes to an end. If A's dependents hold B, and B's
// hold A and C, then B is reached with source A; the nested call skips A and reaches C with source
// B.
void cRuntime::Walk(const NodeList& list, pNode* skip, pNode* source,
                    cNotification* notification) {
  for (pNode* node : list) {
    if (node == skip || node->IsTouched()) continue;
    Touch(node);
    // Set again for each node, since the nested walk of the one before shares this notification
    // and has changed its source.
    notification->source = source;
    node->OnInvalidate(this, notification);
    if (!node->Dependents().empty()) Walk(node->Dependents(), source, node, notification);
  }
}

// The node itself is neither invalidated nor touched by this call. The caller is skipped among the
// direct dependents, so it is not sent back its own change.
Status cRuntime::InvalidateDependents(uint32_t kind, cValue* value, pNode* caller,
                                      pNode* node) {
  if (!node) return kMissingOperand;
  if (node->Dependents().empty()) return kOk;
  cNotification notification;
  notification.kind = kind;
  notification.caller = caller;
  notification.value = value;
  Walk(node->Dependents(), caller, node, &notification);
  return kOk;
}

// Unlike a dependent, the node itself is invalidated even when it is already touched, so a second
// change before ClearTouched still reaches it. Dependents still flagged from the first are passed
// over.
Status cRuntime::Invalidate(uint32_t kind, cValue* value, pNode* node) {
  if (!node) return kMissingOperand;
  cNotification notification;
  notification.kind = kind;
  notification.value = value;
  notification.source = node;
  node->OnInvalidate(this, &notification);
  Touch(node);
  Walk(node->Dependents(), nullptr, node, &notification);
  return kOk;
}

Status cRuntime::InvalidateMemory(const pPort* port, const uint64_t* addresses, uint32_t count,
                                  uint64_t length) {
  if (!port || (!addresses && count != 0)) return kMissingOperand;
  if (!finalized_ || count == 0 || length == 0) return kOk;
  const auto invalidate = [this](pNode* node) { Invalidate(kNotifyValueChanged, nullptr, node); };
  // Built at the first write that needs it and kept until LoadDocument or Finalize drops it. If it
  // cannot be built it stays null, and the next call tries again.
  if (!registerIndex_) {
    std::unique_ptr<cRegisterIndex> index(new (std::nothrow) cRegisterIndex());
    if (index && index->Build(this, order_) == kOk) registerIndex_ = std::move(index);
  }
  if (registerIndex_) {
    registerIndex_->ForEachOverlapping(this, port, addresses, count, length, invalidate);
    return kOk;
  }
  // Without memory for the index every register is asked itself.
  for (size_t i = 0; i < order_.size(); ++i) {
    pNode* node = order_[i];
    if (cRegisterIndex::PortOf(node) == port &&
        cRegisterIndex::MayOverlap(this, node, addresses, count, length)) {
      invalidate(node);
    }
  }
  return kOk;
}

// Calls the nodes directly, without following dependents or touching them. A mask of 0 reaches
// every node but the sender; otherwise one shared bit is enough: kind 0x10000216 matches mask 0x6
// but not 0x8.
Status cRuntime::Notify(uint32_t mask, uint32_t kind, cValue* value, pNode* sender) {
  cNotification notification;
  notification.kind = kind;
  notification.caller = sender;
  notification.source = sender;
  notification.value = value;
  // An index stays usable if a notified node makes order_ grow, where an iterator might not; nodes
  // added that way are notified as well.
  for (size_t i = 0; i < order_.size(); ++i) {
    pNode* node = order_[i];
    if (node == sender) continue;
    if (mask == 0 || (node->KindCode() & mask) != 0) node->OnNotification(this, &notification);
  }
  return kOk;
}

}  // namespace gik
