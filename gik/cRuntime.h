// One node map: the nodes built from one or more register descriptions, the
// ports their registers reach the device through, the sorted feature list and
// the nodes touched by the last change.
//
// Use: register the ports, EnablePrefixes when a document is loaded with a
// name prefix, LoadDocument (any number of times), Finalize once, then only
// read and write. A runtime has no lock: one thread at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "gik/EngineStatus.h"
#include "gik/pNode.h"
#include "llk/core/pObject.h"

namespace gik {

class cRegisterIndex;
class cValue;
class pPort;

class cRuntime final : public llk::pObject {
 public:
  static constexpr uint32_t kKind = 0x10000002;
  // Called after a document is parsed (and rewritten) and before its nodes
  // are built; a non-zero result stops the load with that result.
  using DocumentHook = Status (*)(cRuntime* runtime, pugi::xml_node registerDescription,
                                  void* context);

  // New runtime (autoreleased), or null when the engine state failed to
  // initialise or memory ran out.
  static cRuntime* Create(bool disableCaching);

  cRuntime();
  ~cRuntime() override;
  using llk::pObject::Init;
  Status Init(bool disableCaching);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cRuntime"; }

  // source is a file path when fromFile, else the XML text. prefix may be
  // null; with a prefix EnablePrefixes must have been called.
  Status LoadDocument(const char* source, bool fromFile, const char* prefix,
                      bool replaceExisting);
  void SetDocumentHook(DocumentHook hook, void* context);
  Status EnablePrefixes();

  // The table retains its ports.
  Status SetPort(const char* name, pPort* port);
  bool HasPort(const char* name) const;
  bool RemovePort(const char* name);
  pPort* GetPort(const char* name) const;

  // Before Finalize: hides every node whose category path starts with the
  // text (plain prefix comparison).
  void HideCategory(const char* pathPrefix);
  bool SetCategory(const char* nodeName, const char* path);

  Status Finalize();
  bool IsFinalized() const { return finalized_; }
  bool IsCachingEnabled() const { return cachingEnabled_; }

  pNode* FindNode(std::string_view name, bool featuresOnly = false) const;
  // Sorted by name (ascending byte order); not owning.
  const NodeList& GetFeatures() const { return features_; }
  // The same features in category-tree order (pNode::TreePosition), made
  // once by Finalize so that listings in that order sort nothing.
  const NodeList& GetFeaturesInTreeOrder() const { return featuresInTreeOrder_; }
  // The touched list, first reduced to the nodes that are features.
  const NodeList& GetTouched();
  void ClearTouched();
  // Every node in map order.
  const NodeList& Nodes() const { return order_; }
  // SchemaMajor, SchemaMinor, SchemaSubMinor, Major, Minor, SubMinor.
  const int32_t* DocumentVersion() const { return version_; }

  // --- change propagation ---
  // After `node` changed: walks its dependents, skipping `caller`.
  Status InvalidateDependents(uint32_t kind, cValue* value, pNode* caller, pNode* node);
  // The node itself, then its dependents.
  Status Invalidate(uint32_t kind, cValue* value, pNode* node);
  // Broadcast to every node except the sender whose kind code shares a bit
  // with the mask (every node when the mask is 0).
  Status Notify(uint32_t mask, uint32_t kind, cValue* value, pNode* sender);
  // Records a node in the touched list (once).
  void Touch(pNode* node);
  // Device memory behind the port changed without a node writing it (raw
  // access): `count` blocks of `length` bytes, one at each address. Every
  // register node on that port that a block may overlap is invalidated as
  // by Invalidate (kind 1, no value), with its dependents; a register whose
  // range follows other nodes counts by its current range and, while it
  // holds a cache, by the address it last used. The nodes reached join the
  // touched list. Before Finalize nothing happens.
  Status InvalidateMemory(const pPort* port, const uint64_t* addresses, uint32_t count,
                          uint64_t length);
  // One CollectAffected/CollectSelected walk: calls nested in the outermost
  // one share its number, so that each node is expanded once per walk (hidden
  // nodes, which are never listed, would otherwise be expanded once per path).
  uint32_t EnterCollection() {
    if (collectDepth_++ == 0 && ++collectWalk_ == 0) collectWalk_ = 1;
    return collectWalk_;
  }
  void LeaveCollection() { --collectDepth_; }

  // Reads and writes nest through references; references that form a cycle
  // (a register whose address reads the register) would nest without end.
  // A reference followed deeper than this fails instead, and so does every
  // read nested in the same outermost one: a node that reads several
  // references into the cycle would otherwise run each to the limit again,
  // once per level.
  static constexpr uint32_t kMaxNesting = 256;
  class cNested {
   public:
    explicit cNested(cRuntime* runtime) : runtime_(runtime) {
      if (!runtime_) return;
      if (runtime_->nesting_++ == 0) runtime_->nestingCut_ = false;
      if (runtime_->nesting_ > kMaxNesting) runtime_->nestingCut_ = true;
    }
    ~cNested() {
      if (runtime_) --runtime_->nesting_;
    }
    cNested(const cNested&) = delete;
    cNested& operator=(const cNested&) = delete;
    bool TooDeep() const { return runtime_ && runtime_->nestingCut_; }

   private:
    cRuntime* runtime_;
  };

  // While one lives, a port's writability counts as a module opened with
  // control would have it (pPort::IsWritableWithControl): access queries
  // then tell the access the description gives, on a module opened for
  // reading too. Only for queries: a write in the meantime still meets the
  // port's own refusal.
  class cAccessWithControl {
   public:
    explicit cAccessWithControl(cRuntime* runtime) : runtime_(runtime), was_(runtime->accessWithControl_) {
      runtime_->accessWithControl_ = true;
    }
    ~cAccessWithControl() { runtime_->accessWithControl_ = was_; }
    cAccessWithControl(const cAccessWithControl&) = delete;
    cAccessWithControl& operator=(const cAccessWithControl&) = delete;

   private:
    cRuntime* runtime_;
    bool was_;
  };
  bool CountsAccessWithControl() const { return accessWithControl_; }

  // --- services for node kinds while a document is built ---
  // Prefix + text, interned. 18 when the result does not fit 255 bytes.
  Status MakeName(std::string_view text, const char** interned);
  // Process-wide interned copy of the text (never null unless memory ran
  // out).
  static const char* Intern(std::string_view text);
  // The prefix of the document being loaded ("" when none).
  std::string_view NamePrefix() const { return prefix_; }
  bool ReplacesExisting() const { return replaceExisting_; }
  // Stores a node built from the document (retains it). Without
  // replaceExisting an existing node of that name stays and the new one is
  // dropped (no error); `stored` tells which happened.
  Status StoreNode(pNode* node, bool replace, bool* stored = nullptr);

 private:
  struct cDocumentIndex;
  Status BuildDocument(pugi::xml_document& document);
  Status WalkElements(pugi::xml_node parent);
  Status BuildNode(pugi::xml_node element);
  Status WalkCategory(cDocumentIndex& index, pugi::xml_node category,
                      const std::string* parentPath);
  void Walk(const NodeList& list, pNode* skip, pNode* source, cNotification* notification);
  Status RewriteDocument(pugi::xml_document& document);

  bool cachingEnabled_ = true;
  bool accessWithControl_ = false;
  bool finalized_ = false;
  bool replaceExisting_ = false;
  bool prefixesEnabled_ = false;
  std::string prefix_;
  int32_t version_[6] = {0, 0, 0, 0, 0, 0};
  std::unordered_map<std::string, pPort*> ports_;          // retained
  // Node map: open addressing over the names, each slot the name's hash and
  // the node's index in order_.
  struct cNodeSlot {
    uint64_t hash;
    uint32_t index;   // kFree when unused
    uint32_t length;
  };
  static constexpr uint32_t kFree = 0xffffffffu;
  // The slot holding the name, or the free slot where it would go.
  size_t FindSlot(std::string_view name, uint64_t hash) const;
  bool GrowNodeMap();
  std::vector<cNodeSlot> nodes_;
  NodeList order_;                                         // map order, retained
  NodeList features_;
  NodeList featuresInTreeOrder_;
  NodeList touched_;
  uint32_t collectWalk_ = 0;
  uint32_t treeSequence_ = 0;  // the last tree position handed out
  uint32_t nesting_ = 0;
  bool nestingCut_ = false;  // the nesting limit was hit in the current outermost read
  uint32_t collectDepth_ = 0;
  DocumentHook hook_ = nullptr;
  void* hookContext_ = nullptr;
  // The registers by port, made by the first InvalidateMemory after Finalize.
  std::unique_ptr<cRegisterIndex> registerIndex_;
};

}  // namespace gik
