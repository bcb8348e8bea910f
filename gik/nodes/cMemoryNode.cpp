/*
 * Transfers blocks of bytes between a caller's buffer and device memory through a port node. The
 * block has no single value, so the value, range and increment methods report that instead of
 * answering. Load gathers the address, length, index, port and invalidator references, and
 * Finalize must resolve them before any transfer. Each transfer computes its address afresh. A
 * successful write invalidates the dependents and then broadcasts the address, and a broadcast
 * received from elsewhere invalidates them too.
 */
#include "gik/nodes/cMemoryNode.h"

#include <new>

#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/nodes/cPortNode.h"
#include "gik/nodes/pRegisterNode.h"

namespace gik {

pNode* NewMemoryNode() { return new (std::nothrow) cMemoryNode(); }

cMemoryNode::~cMemoryNode() { llk::ReleaseIf(effective_); }

Status cMemoryNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  // Created up front so that ComputeAddress can store into it without a null test.
  effective_ = llk::Retained(cValue::FromUInt64(0));
  if (!effective_) return kNoMemory;
  status = pRegisterNode::LoadAddress(runtime, element, &address_);
  if (status != kOk) return status;

  bool found = false;
  std::string_view text = ChildText(element, "Length", &found);
  // A literal Length takes precedence, and pLength is looked at only without one. An element with
  // neither is malformed.
  if (found) {
    uint64_t number = 0;
    if (!ParseUIntLiteral(text, &number)) return kBadLiteral;
    cValue* constant = cValue::FromUInt64(number);
    if (!constant) return kNoMemory;
    length_.SetConstant(constant);
  } else {
    text = ChildText(element, "pLength", &found);
    if (!found) return kMalformed;
    status = length_.SetPending(runtime, text);
    if (status != kOk) return status;
  }

  status = pRegisterNode::LoadIndex(runtime, element, &index_, &offset_);
  if (status != kOk) return status;
  status = pRegisterNode::LoadPort(runtime, element, &port_);
  if (status != kOk) return status;

  // Only names are kept here; Finalize looks the nodes up. The vector may throw when it grows, and
  // the handler turns that into a status like every other failure.
  try {
    for (pugi::xml_node child = element.child("pInvalidator"); child;
         child = child.next_sibling("pInvalidator")) {
      const char* name = nullptr;
      status = runtime->MakeName(Trim(child.text().get()), &name);
      if (status != kOk) return status;
      invalidators_.push_back(name);
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

Status cMemoryNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status != kOk) return status;
  status = pRegisterNode::ResolvePort(runtime, this, &port_, &portNode_);
  if (status != kOk) return status;
  status = address_.Resolve(runtime, this, true);
  if (status != kOk) return status;
  status = index_.Resolve(runtime, this, true);
  if (status != kOk) return status;
  status = length_.Resolve(runtime, this, true);
  if (status != kOk) return status;
  for (const char* name : invalidators_) {
    pNode* node = runtime->FindNode(name);
    if (!node) return kMalformed;
    // Makes this node a dependent of each invalidator, so that a change there reaches it. A name
    // without a node fails the whole Finalize.
    node->AddToDependents(this);
  }
  // The names have served their purpose once the links exist.
  invalidators_.clear();
  invalidators_.shrink_to_fit();
  return kOk;
}

Status cMemoryNode::SetValue(cRuntime*, cValue*, pNode*) { return kNotSupported; }

Status cMemoryNode::GetValue(cRuntime*, cValue** value, pNode*) {
  if (value) *value = nullptr;
  return kNotSupported;
}

Status cMemoryNode::GetRange(cRuntime*, cValue** minimum, cValue** maximum, pNode*) {
  if (minimum) *minimum = nullptr;
  if (maximum) *maximum = nullptr;
  return kNoRange;
}

Status cMemoryNode::GetIncrement(cRuntime*, cValue** increment) {
  if (increment) *increment = nullptr;
  return kNoRange;
}

// Returns 0 when the length cannot be read, which a caller cannot tell from a block of length 0.
uint64_t cMemoryNode::GetLength(cRuntime* runtime) {
  cValue* value = nullptr;
  if (length_.Get(runtime, this, &value) != kOk || !value) return 0;
  return value->AsUInt64();
}

Status cMemoryNode::ComputeAddress(cRuntime* runtime, uint64_t* address) {
  Status status =
      pRegisterNode::ComputeAddress(runtime, this, address_, index_, offset_, address);
  // Remembers the address of the latest transfer for the broadcast in WriteRegister.
  // CurrentAddress gives the same result without changing it.
  if (status == kOk) effective_->SetUInt64(*address);
  return status;
}

Status cMemoryNode::CurrentAddress(cRuntime* runtime, uint64_t* address) {
  return pRegisterNode::ComputeAddress(runtime, this, address_, index_, offset_, address);
}

void cMemoryNode::OnNotification(cRuntime* runtime, cNotification* notification) {
  // Only a memory-written notification that carries a value counts. Its address is not compared
  // with this block, so a write elsewhere invalidates the dependents as well.
  if (!notification || notification->kind != kNotifyMemoryWritten || !notification->value) {
    return;
  }
  if (!Dependents().empty()) {
    runtime->InvalidateDependents(kNotifyValueChanged, nullptr, nullptr, this);
  }
}

Status cMemoryNode::ReadRegister(cRuntime* runtime, uint64_t length, void* buffer,
                                 uint64_t* done) {
  if (!CanRead(runtime)) return kAccessDenied;
  uint64_t address = 0;
  Status status = ComputeAddress(runtime, &address);
  if (status != kOk) return status;
  // Without a resolved port the transfer is refused in the same way as a missing access right.
  if (!portNode_) return kAccessDenied;
  return portNode_->ReadPort(runtime, address, length, buffer, done);
}

Status cMemoryNode::WriteRegister(cRuntime* runtime, uint64_t length, const void* buffer,
                                  uint64_t* done) {
  if (!CanWrite(runtime)) return kAccessDenied;
  uint64_t address = 0;
  Status status = ComputeAddress(runtime, &address);
  if (status != kOk) return status;
  if (!portNode_) return kAccessDenied;
  status = portNode_->WritePort(runtime, address, length, buffer, done);
  // After a failed write neither the invalidation nor the broadcast takes place.
  if (status != kOk) return status;
  if (!Dependents().empty()) {
    // The value and caller are null because a block of bytes has no single value to pass along.
    runtime->InvalidateDependents(kNotifyValueChanged, nullptr, nullptr, this);
  }
  // Here effective_ holds the start address that ComputeAddress stored for this write. It has to
  // be non-null, since OnNotification ignores a notification without a value.
  runtime->Notify(kBroadcastMask, kNotifyMemoryWritten, effective_, this);
  return kOk;
}

}  // namespace gik
