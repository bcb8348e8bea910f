/*
 * Runs a command by writing one slot's value into another. Load fills the target and the command
 * value, and Finalize resolves both. SetValue then does the write, and IsDone reads both slots
 * again to compare them.
 */
#include "gik/nodes/cCommandNode.h"

#include <new>

#include "gik/cRuntime.h"
#include "gik/cValue.h"

namespace gik {

pNode* NewCommandNode() { return new (std::nothrow) cCommandNode(); }

Status cCommandNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  static const char* const kNames[] = {"Value", "pValue", "CommandValue", "pCommandValue"};
  pugi::xml_node found[4];
  FindChildren(element, kNames, found);
  status = LoadSlot(runtime, found[0], found[1], value_, IntConstant);
  if (status == kOk && value_.IsEmpty()) status = SetDefault(value_, NewBool(false));
  if (status == kOk) status = LoadSlot(runtime, found[2], found[3], command_, IntConstant);
  if (status != kOk) return status;
  // The command value has no default, so an element without one is refused; a missing target gets
  // a constant false instead.
  return command_.IsEmpty() ? kUnknownNode : kOk;
}

Status cCommandNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status == kOk) status = value_.Resolve(runtime, this, true);
  if (status == kOk) status = command_.Resolve(runtime, this, true);
  return status;
}

Status cCommandNode::GetValue(cRuntime*, cValue** value, pNode*) {
  *value = nullptr;
  return kAccessDenied;
}

Status cCommandNode::SetValue(cRuntime* runtime, cValue*, pNode* caller) {
  if (!CanWrite(runtime)) return kAccessDenied;
  cValue* command = nullptr;
  Status status = command_.Get(runtime, this, &command);
  if (status != kOk) return status;
  if (!command) return kNoValue;
  status = value_.Set(runtime, this, command);
  if (status != kOk) return status;
  // Changed is given the command value and not the caller's argument, which is null when the call
  // comes from Execute.
  Changed(runtime, command, caller);
  return kOk;
}

Status cCommandNode::IsDone(cRuntime* runtime, bool* done) {
  if (!done) return kMissingOperand;
  *done = false;
  if (!CanRead(runtime)) return kAccessDenied;
  cValue* command = nullptr;
  cValue* current = nullptr;
  Status status = command_.Get(runtime, this, &command);
  // Reads the slot directly, since GetValue refuses every call. With a command value of 1, a
  // current value of 1 leaves `done` false and a 0 makes it true.
  if (status == kOk) status = value_.Get(runtime, this, &current);
  if (status != kOk) return status;
  if (!command) return kNoValue;
  *done = !cValue::Equals(current, command);
  return kOk;
}

}  // namespace gik
