/*
 * Combines a value node's own answers with those of the node that holds its value. Permissions
 * need both to agree, cache behaviour is taken from the referenced node when there is one, and a
 * polling time falls back to it. Values travel through the indexed entries if the element has them
 * and otherwise through the value slot, with the copies written last. The queries that follow the
 * reference chain carry a depth guard, since nodes can refer to each other in a circle.
 */
#include "gik/nodes/pValueNode.h"

#include <new>

#include "gik/cQueryGuard.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"

namespace gik {

// The node's own condition is asked first, so a refusal spares the query further down. A literal
// has no second half to ask, and a chain that is too deep counts as a no.
bool pValueNode::IsImplemented(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  if (!CommonIsImplemented(runtime)) return false;
  pNode* node = ValueNode();
  return !node || node->IsImplemented(runtime);
}

bool pValueNode::CanRead(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  if (!CommonCanRead(runtime)) return false;
  pNode* node = ValueNode();
  return !node || node->CanRead(runtime);
}

bool pValueNode::CanWrite(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  if (!CommonCanWrite(runtime)) return false;
  pNode* node = ValueNode();
  return !node || node->CanWrite(runtime);
}

bool pValueNode::IsNoCache() {
  cQueryGuard guard;
  // Past the depth limit the answer is the cautious one: without caching, no stale value can be
  // served. IsWriteAround and HasInvalidators also answer true there.
  if (guard.TooDeep()) return true;
  pNode* node = ValueNode();
  return node ? node->IsNoCache() : pNode::IsNoCache();
}

bool pValueNode::IsWriteAround() {
  cQueryGuard guard;
  if (guard.TooDeep()) return true;
  pNode* node = ValueNode();
  return node ? node->IsWriteAround() : pNode::IsWriteAround();
}

bool pValueNode::HasInvalidators() {
  if (pNode::HasInvalidators()) return true;
  cQueryGuard guard;
  if (guard.TooDeep()) return true;
  pNode* node = ValueNode();
  return node && node->HasInvalidators();
}

uint64_t pValueNode::GetPollingTime() {
  uint64_t own = pNode::GetPollingTime();
  // 0 means no time of its own, so the nearest node along the chain with a nonzero time decides: 0
  // here and 500 below gives 500.
  if (own != 0) return own;
  cQueryGuard guard;
  if (guard.TooDeep()) return 0;
  pNode* node = ValueNode();
  return node ? node->GetPollingTime() : 0;
}

uint32_t pValueNode::GetAccessMode() {
  cQueryGuard guard;
  if (guard.TooDeep()) return 0;
  uint32_t own = pNode::GetAccessMode();
  pNode* node = ValueNode();
  // A mode survives only if both sides have it: read-write here over a read-only node gives
  // read-only.
  return node ? own & node->GetAccessMode() : own;
}

void pValueNode::SetExposed(bool exposed) {
  cQueryGuard guard;
  if (guard.TooDeep()) return;
  pNode::SetExposed(exposed);
  // The referenced node is told even if this one was exposed already and the base call returned
  // early. The depth guard is therefore what ends a circle of references.
  if (pNode* node = ValueNode()) node->SetExposed(exposed);
}

// Follows the references to the last node of the chain and is never null.
pNode* pValueNode::GetImplementation() {
  cQueryGuard guard;
  if (guard.TooDeep()) return this;
  pNode* node = ValueNode();
  return node ? node->GetImplementation() : this;
}

Status pValueNode::CollectAffected(cRuntime* runtime, NodeList* list) {
  return CollectThrough(runtime, list, ValueNode(), false);
}

Status pValueNode::CollectSelected(cRuntime* runtime, NodeList* list) {
  return CollectThrough(runtime, list, ValueNode(), true);
}

cValue* pValueNode::NewInt(int64_t value) {
  cValue* made = new (std::nothrow) cValue();
  if (made) made->SetInt64(value);
  return made;
}

cValue* pValueNode::NewDouble(double value) {
  cValue* made = new (std::nothrow) cValue();
  if (made) made->SetDouble(value);
  return made;
}

cValue* pValueNode::NewBool(bool value) {
  cValue* made = new (std::nothrow) cValue();
  if (made) made->SetBool(value);
  return made;
}

// Null stands for unreadable text as well as for lack of memory, and LoadSlot reports both as
// kBadLiteral.
cValue* pValueNode::IntConstant(std::string_view text) {
  int64_t number = 0;
  if (!ParseIntLiteral(text, &number)) return nullptr;
  return NewInt(number);
}

cValue* pValueNode::DoubleConstant(std::string_view text) {
  double number = 0;
  if (!ParseDoubleLiteral(text, &number)) return nullptr;
  return NewDouble(number);
}

// The same object is reused on each call, so a number handed out earlier changes with the next
// one. `scratch` keeps the ownership.
bool pValueNode::HandOut(int64_t number, llk::Ref<cValue>& scratch, cValue** value) {
  if (!scratch) {
    scratch = llk::Ref<cValue>::Adopt(new (std::nothrow) cValue());
    if (!scratch) return false;
  }
  scratch->SetInt64(number);
  *value = scratch;
  return true;
}

Status pValueNode::Changed(cRuntime* runtime, cValue* value, pNode* caller) {
  return runtime->InvalidateDependents(kNotifyValueChanged, value, caller, this);
}

Status pValueNode::LoadIndexed(cRuntime* runtime, pugi::xml_node element,
                               cIndexedValue::Parse parse) {
  // Without an index this succeeds and leaves indexed_ null, which is what sends ReadValue and
  // WriteValue to the value slot.
  if (!cIndexedValue::IsIndexed(element)) return kOk;
  indexed_.reset(new (std::nothrow) cIndexedValue());
  if (!indexed_) return kNoMemory;
  return indexed_->Load(runtime, element, parse);
}

Status pValueNode::LoadCopies(cRuntime* runtime, pugi::xml_node element) {
  if (!cValueCopies::HasCopies(element)) return kOk;
  copies_.reset(new (std::nothrow) cValueCopies());
  if (!copies_) return kNoMemory;
  return copies_->Load(runtime, element);
}

Status pValueNode::FinalizeIndexedAndCopies(cRuntime* runtime) {
  Status status = indexed_ ? indexed_->Finalize(runtime, this) : kOk;
  if (status == kOk && copies_) status = copies_->Finalize(runtime, this);
  return status;
}

Status pValueNode::ReadValue(cRuntime* runtime, cValue** value) {
  return indexed_ ? indexed_->Get(runtime, value) : value_.Get(runtime, this, value);
}

// A failed copy does not undo the main write, so the two are reported apart: kOk with an error in
// `copied` means the value itself was written.
Status pValueNode::WriteValue(cRuntime* runtime, cValue* value, Status* copied) {
  *copied = kOk;
  Status status = indexed_ ? indexed_->Set(runtime, value) : value_.Set(runtime, this, value);
  if (status == kOk && copies_) *copied = copies_->Write(runtime, this, value);
  return status;
}

}  // namespace gik
