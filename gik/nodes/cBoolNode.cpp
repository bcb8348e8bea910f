/*
 * Maps a Boolean onto three value slots: the current value, the on value and the off value. Load
 * fills the slots from XML or with defaults, and Finalize resolves them against the runtime before
 * they are read or written. GetValue compares the current value with the on value, while SetValue
 * picks the on or off value and writes it as the current one.
 */
#include "gik/nodes/cBoolNode.h"

#include <new>

#include "gik/cRuntime.h"
#include "gik/cValue.h"

namespace gik {

pNode* NewBoolNode() { return new (std::nothrow) cBoolNode(); }

cBoolNode::cBoolNode() = default;
cBoolNode::~cBoolNode() { llk::ReleaseIf(result_); }

Status cBoolNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  static const char* const kNames[] = {"OnValue", "pOnValue", "OffValue",
                                      "pOffValue", "Value",   "pValue"};
  pugi::xml_node found[6];
  FindChildren(element, kNames, found);
  status = LoadSlot(runtime, found[0], found[1], on_, IntConstant);
  // Without on and off elements, true is written as 1 and false as 0.
  if (status == kOk && on_.IsEmpty()) status = SetDefault(on_, NewInt(1));
  if (status == kOk) status = LoadSlot(runtime, found[2], found[3], off_, IntConstant);
  if (status == kOk && off_.IsEmpty()) status = SetDefault(off_, NewInt(0));
  if (status == kOk) status = LoadSlot(runtime, found[4], found[5], value_, IntConstant);
  if (status == kOk && value_.IsEmpty()) status = SetDefault(value_, NewBool(false));
  if (status == kOk) status = LoadCopies(runtime, element);
  if (status != kOk) return status;
  // Allocated once here, so GetValue allocates no result of its own and refills this same object
  // on each read.
  result_ = new (std::nothrow) cValue();
  return result_ ? kOk : kNoMemory;
}

Status cBoolNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status == kOk) status = on_.Resolve(runtime, this, true);
  if (status == kOk) status = off_.Resolve(runtime, this, true);
  if (status == kOk) status = value_.Resolve(runtime, this, true);
  if (status == kOk) status = FinalizeIndexedAndCopies(runtime);
  return status;
}

Status cBoolNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  *value = nullptr;
  if (!CanReadOwn(runtime)) return kAccessDenied;
  cValue* current = nullptr;
  cValue* on = nullptr;
  cValue* off = nullptr;
  Status status = value_.Get(runtime, this, &current);
  if (status == kOk) status = on_.Get(runtime, this, &on);
  if (status == kOk) status = off_.Get(runtime, this, &off);
  if (status != kOk) return status;
  // A value that equals neither slot reads as false: with on 1 and off 0, a 2 gives false.
  result_->SetBool(cValue::Equals(current, on));
  *value = result_;
  return kOk;
}

Status cBoolNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  cValue* written = nullptr;
  Status status = (value->AsBool() ? on_ : off_).Get(runtime, this, &written);
  if (status != kOk) return status;
  if (!written) return kNoValue;
  Status copied = kOk;
  status = WriteValue(runtime, written, &copied);
  if (status != kOk) return status;
  Changed(runtime, value, caller);
  // The copy status is returned last, so that the change is announced even when a copy failed.
  return copied;
}

}  // namespace gik
