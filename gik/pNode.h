// The abstract node of the feature engine and the change notification that
// travels between nodes.
//
// Every node kind derives from pNode. Load reads the element the node was
// made from, Finalize resolves the node's references by name once every
// document is loaded, and afterwards only reads and writes happen. Values are
// handed out borrowed: the caller must not change or keep a value it got from
// GetValue, GetRange or GetIncrement beyond the next call on that node.
//
// Node kinds override Load and Finalize and call the base first; the base
// reads and resolves the properties every node has (name, access, conditions,
// selected and invalidator references).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "gik/EngineStatus.h"
#include "gik/cValueSlot.h"
#include "llk/core/pObject.h"

namespace gik {

class cRuntime;
class cValue;
class pNode;

// One change spreading through the graph. Lives on the stack of the code
// that starts the spread; nodes must not keep it.
class cNotification final : public llk::pObject {
 public:
  static constexpr uint32_t kKind = 0x10000009;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cNotification"; }

  uint32_t kind = 0;          // kNotifyValueChanged or kNotifyMemoryWritten
  pNode* caller = nullptr;    // node on whose behalf the change happened
  pNode* source = nullptr;    // node whose change is passed on at this step
  cValue* value = nullptr;    // value written, or the address (kind 2); borrowed
};

using NodeList = std::vector<pNode*>;

class pNode : public llk::pObject {
 public:
  // Flag word bits.
  enum : uint32_t {
    kFlagReadable = 1u << 0,
    kFlagWritable = 1u << 1,
    kFlagNoCache = 1u << 2,
    kFlagWriteAround = 1u << 3,
    kFlagHasInvalidators = 1u << 4,
    kFlagStreamable = 1u << 5,
  };

  pNode();
  ~pNode() override;
  uint32_t KindCode() const override { return 0; }
  const char* ClassName() const override { return "pNode"; }

  // --- operations every node kind may override, in slot order ---
  // Reads the common properties; kinds read their own after calling this.
  virtual Status Load(cRuntime* runtime, pugi::xml_node element);
  virtual bool IsNoCache();
  virtual bool IsWriteAround();
  // Resolves the common references; kinds resolve their slots after this.
  virtual Status Finalize(cRuntime* runtime);
  virtual pNode* GetImplementation();
  virtual bool IsExposed();
  virtual bool IsImplemented(cRuntime* runtime);
  virtual void SetExposed(bool exposed);
  virtual bool CanRead(cRuntime* runtime);
  virtual bool IsReadable();
  virtual bool CanWrite(cRuntime* runtime);
  virtual bool IsWritable();
  virtual bool IsAvailable(cRuntime* runtime);
  virtual bool IsLocked(cRuntime* runtime);
  virtual bool IsStreamable();
  virtual bool HasInvalidators();
  virtual const char* GetName(bool display = false);
  virtual const char* GetDescription(bool toolTip = false);
  virtual const char* GetUnit();
  virtual const char* GetNameSpace();
  virtual const char* GetRepresentation();
  virtual uint32_t GetVisibility();
  virtual uint64_t GetPollingTime();
  // The node itself and then its dependents change (kind 1, no value).
  virtual Status Invalidate(cRuntime* runtime);
  virtual Status SetValue(cRuntime* runtime, cValue* value, pNode* caller);
  virtual Status GetValue(cRuntime* runtime, cValue** value, pNode* caller);
  virtual Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                          pNode* caller);
  virtual Status GetIncrement(cRuntime* runtime, cValue** increment);
  virtual Status CollectAffected(cRuntime* runtime, NodeList* list);
  virtual Status CollectSelected(cRuntime* runtime, NodeList* list);
  virtual uint32_t GetAccessMode();
  // Puts this node into the dependents of `node` (so a change of `node`
  // invalidates this one).
  virtual Status AddDependent(cRuntime* runtime, pNode* node);
  virtual void OnInvalidate(cRuntime* runtime, cNotification* notification);
  virtual void OnNotification(cRuntime* runtime, cNotification* notification);
  virtual void AddAccessBits(uint32_t bits);
  // Register nodes: length in bytes; 0 for every other kind.
  virtual uint64_t GetLength(cRuntime* runtime);

  // --- common record, for the runtime and the node kinds ---
  const char* Name() const { return name_; }
  const char* CategoryPath() const { return categoryPath_; }
  void SetCategoryPath(const char* interned) { categoryPath_ = interned; }
  // Where the node stands in the category tree as the documents declare it
  // (depth first, pFeature order; later documents after earlier ones); 0
  // until a category names it.
  uint32_t TreePosition() const { return treePosition_; }
  void SetTreePosition(uint32_t position) { treePosition_ = position; }
  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden) { hidden_ = hidden; }
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  // Replaces flag bits 0 and 1 with the given access mode.
  void SetAccessBits(uint32_t bits) {
    flags_ = (flags_ & ~kAccessReadWrite) | (bits & kAccessReadWrite);
  }
  // Sets the name directly (generated names such as a structure's register).
  void SetName(const char* interned) { name_ = interned; }

  // The product layer's attachment: retained, never looked into.
  llk::pObject* Attachment() const { return attachment_; }
  void SetAttachment(llk::pObject* object);

  const NodeList& Dependents() const { return dependents_; }
  // Appends the node to this node's dependents unless it is listed.
  void AddToDependents(pNode* dependent);
  const NodeList& Selected() const { return selected_; }

  cValueSlot& ImplementedCondition() { return implemented_; }
  cValueSlot& AvailableCondition() { return available_; }
  cValueSlot& LockedCondition() { return locked_; }

  // Marker used by the runtime's invalidation walk (membership of the
  // touched list in constant time).
  bool IsTouched() const { return touched_; }
  void SetTouched(bool touched) { touched_ = touched; }
  // Set by the runtime for the nodes of its feature list.
  bool IsFeature() const { return feature_; }
  void SetFeature(bool feature) { feature_ = feature; }

  // --- helpers for node kinds ---
  // Trimmed text of the first child element of that name; `found` tells
  // whether the element exists (its text may be empty).
  static std::string_view ChildText(pugi::xml_node element, const char* name,
                                    bool* found = nullptr);
  // Without the surrounding white space (space, \t \n \v \f \r). Called
  // for nearly every element of a description: inline, and most texts
  // have nothing to trim.
  static std::string_view Trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
  }
  // The first child element of each of the names, in one pass over the
  // children (a null node for a name that is absent).
  template <size_t N>
  static void FindChildren(pugi::xml_node element, const char* const (&names)[N],
                           pugi::xml_node (&found)[N]) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      const char* name = child.name();
      for (size_t i = 0; i < N; ++i) {
        // Most names share their first letter ("p..."): compare two first.
        if (name[0] == names[i][0] && name[1] == names[i][1] && !found[i] &&
            std::strcmp(name, names[i]) == 0) {
          found[i] = child;
          break;
        }
      }
    }
  }
  // Integer literal: "0x" + hexadecimal digits when at least three
  // characters, else a signed decimal number; reading stops at the first
  // other character but at least one digit is needed.
  static bool ParseIntLiteral(std::string_view text, int64_t* value);
  // The same forms as an unsigned number (a leading '-' wraps).
  static bool ParseUIntLiteral(std::string_view text, uint64_t* value);
  // A decimal floating-point number as the C library reads it in the "C"
  // locale, whatever the process's locale.
  static bool ParseDoubleLiteral(std::string_view text, double* value);
  // Reads a condition slot as a Boolean; `fallback` when it cannot be read.
  bool ReadCondition(cRuntime* runtime, cValueSlot& slot, bool fallback);
  // Resolves a condition (pIsImplemented, pIsAvailable, pIsLocked; with
  // `dependency` this node becomes a dependent of it). One that names no
  // node becomes the constant false, with a trace line: descriptions in the
  // field carry such leftovers, and refusing the whole document for one
  // would leave the camera without any feature.
  Status ResolveCondition(cRuntime* runtime, cValueSlot& slot, const char* element,
                          bool dependency);

 protected:
  // Nodes of kinds that combine their answers with a pValue node use these
  // to reach the common behaviour directly.
  bool CommonIsImplemented(cRuntime* runtime);
  bool CommonCanRead(cRuntime* runtime);
  bool CommonCanWrite(cRuntime* runtime);
  // The common CollectAffected (or CollectSelected), then the same walk from
  // `next`, the node this one passes its value on to; `next` is followed only
  // when this node is expanded for the first time in the walk, which ends
  // rings of such references.
  Status CollectThrough(cRuntime* runtime, NodeList* list, pNode* next, bool selected);

 private:
  const char* name_ = nullptr;          // interned
  const char* nameSpace_ = nullptr;     // interned
  const char* unit_ = nullptr;          // interned
  const char* displayName_ = nullptr;   // interned
  const char* representation_ = nullptr;// interned
  const char* categoryPath_ = nullptr;  // interned
  std::unique_ptr<char[]> description_;
  std::unique_ptr<char[]> toolTip_;
  uint64_t pollingTime_ = 0;
  uint32_t visibility_ = 1;
  uint32_t flags_ = kAccessReadWrite;
  bool hidden_ = false;
  bool exposed_ = false;
  bool touched_ = false;
  bool feature_ = false;
  uint32_t collectedIn_ = 0;            // the collection walk that expanded it
  uint32_t treePosition_ = 0;
  llk::pObject* attachment_ = nullptr;
  NodeList dependents_;
  // Open-addressing index of the dependents once the list is long (a
  // selector or condition that hundreds of nodes depend on), so that adding
  // one stays O(1); a power-of-two table of pointers, null meaning free.
  std::vector<const pNode*> dependentIndex_;
  // Plain pointers like every link between nodes: a selector that selects
  // itself, or two selecting each other, must not keep the nodes alive.
  NodeList selected_;
  std::vector<const char*> pendingSelected_;
  std::vector<const char*> pendingInvalidators_;
  cValueSlot implemented_;
  cValueSlot available_;
  cValueSlot locked_;
};

}  // namespace gik
