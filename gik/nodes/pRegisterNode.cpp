#include "gik/nodes/pRegisterNode.h"

#include <algorithm>
#include <cstring>

#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/nodes/cPortNode.h"

namespace gik {

pRegisterNode::pRegisterNode() = default;

pRegisterNode::~pRegisterNode() {
  llk::ReleaseIf(effective_);
  llk::ReleaseIf(cache_);
}

Status pRegisterNode::LoadAddress(cRuntime* runtime, pugi::xml_node element,
                                  cValueSlot* address) {
  bool found = false;
  std::string_view text = ChildText(element, "Address", &found);
  if (found) {
    uint64_t number = 0;
    if (!ParseUIntLiteral(text, &number)) return kBadLiteral;
    cValue* constant = cValue::FromUInt64(number);
    if (!constant) return kNoMemory;
    address->SetConstant(constant);
    return kOk;
  }
  text = ChildText(element, "pAddress", &found);
  if (found) return address->SetPending(runtime, text);
  cValue* zero = cValue::FromUInt64(0);
  if (!zero) return kNoMemory;
  address->SetConstant(zero);
  return kOk;
}

Status pRegisterNode::LoadIndex(cRuntime* runtime, pugi::xml_node element,
                                cValueSlot* index, uint32_t* offset) {
  *offset = 1;
  pugi::xml_node indexElement = element.child("Index");
  const bool literal = bool(indexElement);
  if (!literal) indexElement = element.child("pIndex");
  if (!indexElement) {
    cValue* zero = cValue::FromUInt64(0);
    if (!zero) return kNoMemory;
    index->SetConstant(zero);
    return kOk;
  }
  if (pugi::xml_attribute attribute = indexElement.attribute("Offset")) {
    uint64_t number = 0;
    if (!ParseUIntLiteral(Trim(attribute.value()), &number) || number > UINT32_MAX) {
      return kBadLiteral;
    }
    *offset = uint32_t(number);
  }
  std::string_view text = Trim(indexElement.text().get());
  if (!literal) return index->SetPending(runtime, text);
  uint64_t number = 0;
  if (!ParseUIntLiteral(text, &number) || number > UINT32_MAX) return kBadLiteral;
  cValue* constant = cValue::FromUInt64(number);
  if (!constant) return kNoMemory;
  index->SetConstant(constant);
  return kOk;
}

Status pRegisterNode::LoadPort(cRuntime* runtime, pugi::xml_node element, cValueSlot* port) {
  bool found = false;
  std::string_view text = ChildText(element, "pPort", &found);
  if (!found || text.empty()) return kMalformed;
  return port->SetPending(runtime, text);
}

Status pRegisterNode::Load(cRuntime* runtime, pugi::xml_node element) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  if (!effective_) effective_ = llk::Retained(cValue::FromUInt64(0));
  if (!cache_) cache_ = llk::Retained(cValue::Create());
  if (!effective_ || !cache_) return kNoMemory;

  Status addressStatus = LoadAddress(runtime, element, &address_);
  // Registers are read-only unless they say otherwise.
  if (!element.child("AccessMode")) SetFlags(Flags() & ~kFlagWritable);
  if (addressStatus != kOk) return addressStatus;

  status = LoadIndex(runtime, element, &index_, &offset_);
  if (status != kOk) return status;

  bool found = false;
  std::string_view text = ChildText(element, "Length", &found);
  if (!found && acceptsLengthNode_) {
    text = ChildText(element, "pLength", &found);
    if (found) {
      status = lengthNode_.SetPending(runtime, text);
      if (status != kOk) return status;
      text = ChildText(element, "Endianess", &found);
      littleEndian_ = !found || text == "LittleEndian";
      return LoadPort(runtime, element, &port_);
    }
  }
  if (!found) return kMalformed;
  uint64_t length = 0;
  if (!ParseUIntLiteral(text, &length) || length > UINT32_MAX) return kBadLiteral;
  length_ = uint32_t(length);

  text = ChildText(element, "Endianess", &found);
  littleEndian_ = !found || text == "LittleEndian";

  return LoadPort(runtime, element, &port_);
}

Status pRegisterNode::ResolvePort(cRuntime* runtime, pNode* owner, cValueSlot* port,
                                  cPortNode** portNode) {
  Status status = port->Resolve(runtime, owner, false);
  if (status != kOk) return status;
  *portNode = dynamic_cast<cPortNode*>(port->Node());
  // A pPort that names a node of another kind cannot carry bytes.
  return *portNode ? kOk : kMalformed;
}

Status pRegisterNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status != kOk) return status;
  status = ResolvePort(runtime, this, &port_, &portNode_);
  if (status != kOk) return status;
  status = address_.Resolve(runtime, this, true);
  if (status != kOk) return status;
  status = index_.Resolve(runtime, this, true);
  if (status != kOk) return status;
  return lengthNode_.Resolve(runtime, this, true);
}

Status pRegisterNode::RefreshLength(cRuntime* runtime) {
  if (!lengthNode_.HasNode()) return kOk;
  cValue* value = nullptr;
  Status status = lengthNode_.Get(runtime, this, &value);
  if (status != kOk) return status;
  if (!value) return kMissingOperand;
  const uint64_t length = value->AsUInt64();
  // A length node that gives an impossible length is refused, not truncated.
  if (length > UINT32_MAX) return kBadLiteral;
  length_ = uint32_t(length);
  return kOk;
}

uint64_t pRegisterNode::AddressPart(const cValue* value) {
  if (!value) return 0;
  switch (value->GetKind()) {
    case cValue::kSigned:
      return uint64_t(value->AsInt64());
    case cValue::kDouble: {
      double d = value->AsDouble();
      return d < 0 ? uint64_t(cValue::DoubleToInt64(d)) : cValue::DoubleToUInt64(d);
    }
    default:
      return value->AsUInt64();
  }
}

Status pRegisterNode::ComputeAddress(cRuntime* runtime, pNode* owner,
                                     const cValueSlot& address, const cValueSlot& index,
                                     uint32_t offset, uint64_t* result) {
  cValue* value = nullptr;
  Status status = address.Get(runtime, owner, &value);
  if (status != kOk) return status;
  uint64_t sum = AddressPart(value);
  status = index.Get(runtime, owner, &value);
  if (status != kOk) return status;
  sum += AddressPart(value) * uint64_t(offset);
  *result = sum;
  return kOk;
}

Status pRegisterNode::ComputeAddress(cRuntime* runtime, uint64_t* address) {
  Status status = ComputeAddress(runtime, this, address_, index_, offset_, address);
  if (status == kOk) effective_->SetUInt64(*address);
  return status;
}

bool pRegisterNode::CanWrite(cRuntime* runtime) {
  return pNode::CanWrite(runtime) && portNode_ && portNode_->CanWrite(runtime);
}

void pRegisterNode::SetExposed(bool exposed) {
  pNode* addressNode = address_.Node();
  pNode* indexNode = index_.Node();
  if (!addressNode && !indexNode) {
    pNode::SetExposed(exposed);
    return;
  }
  pNode::SetExposed(true);
  if (addressNode) addressNode->SetExposed(exposed);
  if (indexNode) indexNode->SetExposed(exposed);
}

Status pRegisterNode::GetIncrement(cRuntime*, cValue** increment) {
  if (increment) *increment = nullptr;
  return kOk;
}

void pRegisterNode::OnInvalidate(cRuntime*, cNotification* notification) {
  if (notification && notification->kind == kNotifyValueChanged) DropCache();
}

void pRegisterNode::OnNotification(cRuntime* runtime, cNotification* notification) {
  if (!notification || notification->kind != kNotifyMemoryWritten || !hasCache_ ||
      !notification->value) {
    return;
  }
  uint64_t address = 0;
  if (ComputeAddress(runtime, &address) != kOk) return;
  if (address != notification->value->AsUInt64()) return;
  DropCache();
  if (!Dependents().empty()) {
    runtime->InvalidateDependents(kNotifyValueChanged, nullptr, nullptr, this);
  }
}

uint64_t pRegisterNode::GetLength(cRuntime* runtime) {
  if (RefreshLength(runtime) != kOk) return 0;
  return length_;
}

bool pRegisterNode::CacheServes(cRuntime* runtime) {
  return hasCache_ && runtime->IsCachingEnabled() && !IsNoCache();
}

void pRegisterNode::ToHostOrder(uint8_t* bytes, uint32_t count) const {
  if (!littleEndian_) std::reverse(bytes, bytes + count);
}

Status pRegisterNode::ReadBytes(cRuntime* runtime, uint8_t* bytes) {
  uint64_t address = 0;
  Status status = ComputeAddress(runtime, &address);
  if (status != kOk) return status;
  if (!portNode_) return kAccessDenied;
  return portNode_->ReadPort(runtime, address, length_, bytes, nullptr);
}

Status pRegisterNode::WriteBytes(cRuntime* runtime, const uint8_t* bytes, uint64_t length) {
  uint64_t address = 0;
  Status status = ComputeAddress(runtime, &address);
  if (status != kOk) return status;
  if (!portNode_) return kAccessDenied;
  return portNode_->WritePort(runtime, address, length, bytes, nullptr);
}

void pRegisterNode::AfterWrite(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!Dependents().empty()) {
    runtime->InvalidateDependents(kNotifyValueChanged, value, caller, this);
  }
  runtime->Notify(kBroadcastMask, kNotifyMemoryWritten, effective_, this);
  if (IsWriteAround()) DropCache();
}

Status pRegisterNode::ReadRegister(cRuntime* runtime, uint64_t length, void* buffer,
                                   uint64_t* done) {
  uint64_t address = 0;
  Status status = ComputeAddress(runtime, &address);
  if (status != kOk) return status;
  if (!portNode_) return kAccessDenied;
  return portNode_->ReadPort(runtime, address, length, buffer, done);
}

Status pRegisterNode::WriteRegister(cRuntime* runtime, uint64_t length, const void* buffer,
                                    uint64_t* done) {
  uint64_t address = 0;
  Status status = ComputeAddress(runtime, &address);
  if (status != kOk) return status;
  if (!portNode_) return kAccessDenied;
  status = portNode_->WritePort(runtime, address, length, buffer, done);
  if (status != kOk) return status;
  // The bytes written may differ from what the cache holds.
  DropCache();
  if (!Dependents().empty()) {
    runtime->InvalidateDependents(kNotifyValueChanged, nullptr, nullptr, this);
  }
  runtime->Notify(kBroadcastMask, kNotifyMemoryWritten, effective_, this);
  return kOk;
}

}  // namespace gik
