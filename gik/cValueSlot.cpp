/*
 * Holds one node property as a literal, an unresolved name or a node, and forwards reads and
 * writes to whichever is present. A reference is set by name first and becomes usable once Resolve
 * has found the node; until then Get and Set answer kMissingOperand. A literal is answered from
 * the slot itself, while a node is asked with the owner as caller, under a nesting count that ends
 * reference cycles.
 */
#include "gik/cValueSlot.h"

#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/pNode.h"
#include "llk/system/Trace.h"

namespace gik {

cValueSlot::~cValueSlot() { llk::ReleaseIf(constant_); }

// Retains before releasing, so passing in the constant already held cannot destroy it on the way.
void cValueSlot::SetConstant(cValue* value) {
  if (value) value->Retain();
  llk::ReleaseIf(constant_);
  constant_ = value;
  node_ = nullptr;
  pending_ = nullptr;
}

void cValueSlot::AdoptConstant(cValue* value) {
  llk::ReleaseIf(constant_);
  constant_ = value;
  node_ = nullptr;
  pending_ = nullptr;
}

Status cValueSlot::SetPending(cRuntime* runtime, std::string_view name) {
  const char* interned = nullptr;
  Status status = runtime->MakeName(name, &interned);
  // A failed MakeName leaves the slot as it was.
  if (status != kOk) return status;
  SetPendingInterned(interned);
  return kOk;
}

void cValueSlot::SetPendingInterned(const char* interned) {
  llk::ReleaseIf(constant_);
  node_ = nullptr;
  pending_ = interned;
}

void cValueSlot::SetNode(pNode* node) {
  llk::ReleaseIf(constant_);
  pending_ = nullptr;
  node_ = node;
}

void cValueSlot::Clear() {
  llk::ReleaseIf(constant_);
  pending_ = nullptr;
  node_ = nullptr;
}

Status cValueSlot::Resolve(cRuntime* runtime, pNode* owner, bool dependency) {
  if (!pending_) return kOk;
  pNode* node = runtime->FindNode(pending_);
  if (!node) {
    llk::TraceError("cRuntime - node '%s' refers to '%s', which names no node",
                    owner ? owner->Name() : "?", pending_);
    // The name stays pending here, so Resolve can be tried again later.
    return kUnknownNode;
  }
  node_ = node;
  pending_ = nullptr;
  // The node is already in place at this point; a failure of AddDependent is passed on but does
  // not undo the reference.
  if (dependency && owner) return owner->AddDependent(runtime, node);
  return kOk;
}

Status cValueSlot::Get(cRuntime* runtime, pNode* owner, cValue** value) const {
  if (constant_) {
    *value = constant_;
    return kOk;
  }
  if (node_) {
    cRuntime::cNested nested(runtime);
    if (nested.TooDeep()) {
      *value = nullptr;
      return kNoValue;  // the references run in a cycle
    }
    return node_->GetValue(runtime, value, owner);
  }
  *value = nullptr;
  return kMissingOperand;
}

Status cValueSlot::Set(cRuntime* runtime, pNode* owner, cValue* value) {
  if (!value) return kMissingOperand;
  if (node_) {
    cRuntime::cNested nested(runtime);
    if (nested.TooDeep()) return kNoValue;  // the references run in a cycle
    return node_->SetValue(runtime, value, owner);
  }
  if (!constant_) return kMissingOperand;
  if (constant_ == value) return kOk;
  // Change the literal in place when nobody else shares it; a shared or
  // locked constant is replaced by a copy.
  if (!constant_->IsLocked() && constant_->RetainCount() == 1 && constant_->Assign(value)) {
    return kOk;
  }
  // Copying before the release keeps the old literal in the slot when memory runs out.
  cValue* copy = value->Copy();
  if (!copy) return kNoMemory;
  constant_->Release();
  constant_ = copy;
  return kOk;
}

}  // namespace gik
