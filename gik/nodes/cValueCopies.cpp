/*
 * Keeps a list of slots that receive the same value as their owner. Load fills the list, Finalize
 * resolves each slot to its node, and Write then passes the value on; the first two stop at the
 * first failure, Write does not.
 */
#include "gik/nodes/cValueCopies.h"

#include <new>

#include "gik/cRuntime.h"
#include "gik/pNode.h"

namespace gik {

bool cValueCopies::HasCopies(pugi::xml_node element) {
  return static_cast<bool>(element.child("pValueCopy"));
}

Status cValueCopies::Load(cRuntime* runtime, pugi::xml_node element) {
  for (pugi::xml_node child = element.child("pValueCopy"); child;
       child = child.next_sibling("pValueCopy")) {
    std::unique_ptr<cValueSlot> slot(new (std::nothrow) cValueSlot());
    if (!slot) return kNoMemory;
    Status status = slot->SetPending(runtime, pNode::Trim(child.text().get()));
    if (status != kOk) return status;
    copies_.push_back(std::move(slot));
  }
  return kOk;
}

Status cValueCopies::Finalize(cRuntime* runtime, pNode* owner) {
  for (std::unique_ptr<cValueSlot>& slot : copies_) {
    Status status = slot->Resolve(runtime, owner, true);
    if (status != kOk) return status;
  }
  return kOk;
}

Status cValueCopies::Write(cRuntime* runtime, pNode* owner, cValue* value) {
  Status first = kOk;
  for (std::unique_ptr<cValueSlot>& slot : copies_) {
    Status status = slot->Set(runtime, owner, value);
    // Nothing is rolled back: if the second and third of three copies fail, the second's status is
    // returned and the first keeps the new value.
    if (status != kOk && first == kOk) first = status;
  }
  return first;
}

}  // namespace gik
