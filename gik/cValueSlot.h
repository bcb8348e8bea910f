// A node property that is either a literal or a reference to another node
// (Value/pValue, Min/pMin, OnValue/pOnValue, ...).
//
// Before Finalize a reference is a pending (prefixed, interned) name; Resolve
// turns it into the node. A slot with neither constant nor node is an absent
// optional property: it reads as no value and refuses writes with 5.
#pragma once
#include <string_view>

#include "gik/EngineStatus.h"

namespace gik {

class cRuntime;
class cValue;
class pNode;

class cValueSlot {
 public:
  cValueSlot() = default;
  ~cValueSlot();
  cValueSlot(const cValueSlot&) = delete;
  cValueSlot& operator=(const cValueSlot&) = delete;

  bool IsEmpty() const { return !node_ && !pending_ && !constant_; }
  bool HasConstant() const { return constant_ != nullptr; }
  bool HasNode() const { return node_ != nullptr; }
  bool IsPending() const { return pending_ != nullptr; }
  pNode* Node() const { return node_; }
  cValue* Constant() const { return constant_; }
  const char* PendingName() const { return pending_; }

  // Makes the slot a literal (retained); drops any reference.
  void SetConstant(cValue* value);
  // The same, taking over the caller's ownership of the value.
  void AdoptConstant(cValue* value);
  // Makes the slot a reference by name: the runtime's name prefix is put in
  // front and the result interned. 18 when the prefixed name is too long.
  Status SetPending(cRuntime* runtime, std::string_view name);
  // A reference to a name exactly as stored in the node map (no prefix).
  void SetPendingInterned(const char* interned);
  void SetNode(pNode* node);
  // Drops everything.
  void Clear();

  // Turns a pending name into the node: 102 when no node has that name.
  // With `dependency`, the owner becomes a dependent of the referenced node.
  // A slot without a pending name is left alone (0).
  Status Resolve(cRuntime* runtime, pNode* owner, bool dependency);

  // The constant itself, or the referenced node's GetValue with the owner as
  // caller. An empty slot gives 5 and a null value.
  Status Get(cRuntime* runtime, pNode* owner, cValue** value) const;
  // Replaces the constant (by a copy of the value), or the referenced
  // node's SetValue with the owner as caller. An empty slot gives 5.
  Status Set(cRuntime* runtime, pNode* owner, cValue* value);

 private:
  pNode* node_ = nullptr;         // not owned
  const char* pending_ = nullptr; // interned
  cValue* constant_ = nullptr;    // retained
};

}  // namespace gik
