/*
 * Keeps a text in a value slot that holds either a literal or a link to another node. Load fills
 * the slot and reads the copies, and Finalize resolves both, so it must run before linked values
 * are used. Reads go straight to the slot, while writes go through WriteValue and then Changed.
 */
#include "gik/nodes/cStringNode.h"

#include <new>

#include "gik/cRuntime.h"
#include "gik/cValue.h"

namespace gik {

pNode* NewStringNode() { return new (std::nothrow) cStringNode(); }

Status cStringNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  // The order matters: found[0] is the literal and found[1] the link, as LoadSlot receives them
  // below.
  static const char* const kNames[] = {"Value", "pValue"};
  pugi::xml_node found[2];
  FindChildren(element, kNames, found);
  auto text = [](std::string_view literal) {
    return static_cast<cValue*>(llk::Retained(cValue::FromText(literal)));
  };
  status = LoadSlot(runtime, found[0], found[1], value_, text);
  // With neither child present the slot would stay empty, so it gets a default literal.
  if (status == kOk && value_.IsEmpty()) status = SetDefault(value_, text(""));
  if (status == kOk) status = LoadCopies(runtime, element);
  return status;
}

Status cStringNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status == kOk) status = value_.Resolve(runtime, this, true);
  if (status == kOk) status = FinalizeIndexedAndCopies(runtime);
  return status;
}

Status cStringNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  if (!CanReadOwn(runtime)) {
    *value = nullptr;
    return kAccessDenied;
  }
  return value_.Get(runtime, this, value);
}

Status cStringNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  Status copied = kOk;
  // Two results come back. A failure in status ends the write before Changed runs, while one in
  // copied is returned only after Changed has announced the new value.
  Status status = WriteValue(runtime, value, &copied);
  if (status != kOk) return status;
  Changed(runtime, value, caller);
  return copied;
}

}  // namespace gik
