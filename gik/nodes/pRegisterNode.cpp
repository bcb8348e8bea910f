/*
 * Turns a register element into device accesses: the address plus index times offset gives the
 * place, and a port node moves the bytes. Loading stores references as pending names, and Finalize
 * turns them into nodes, so an access before it finds no port and is denied. An access computes
 * its address first, which also refreshes effective_. After a write that same value is broadcast,
 * and other registers compare it with their own address to decide whether their cache is stale.
 */
#include "gik/nodes/pRegisterNode.h"

#include <algorithm>
#include <cstring>

#include "gik/cQueryGuard.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/nodes/cPortNode.h"

namespace gik {

pRegisterNode::pRegisterNode() = default;

pRegisterNode::~pRegisterNode() {
  llk::ReleaseIf(effective_);
  llk::ReleaseIf(cache_);
}

namespace {

// The register's own children, found in one pass over the element.
enum ePart { kAddress, kPAddress, kAccessMode, kIndex, kPIndex, kLength, kPLength,
             kEndianess, kPPort, kSign, kPartCount };
const char* const kPartNames[kPartCount] = {"Address", "pAddress", "AccessMode", "Index",
                                            "pIndex",  "Length",   "pLength",    "Endianess",
                                            "pPort",   "Sign"};

std::string_view TextOf(pugi::xml_node child) { return pNode::Trim(child.text().get()); }

// The absent address or index of every register: one locked 0 for the
// process instead of a value per register.
cValue* SharedZero() {
  // A function-local static is built once, even when several threads arrive together. Callers
  // still test for null, because the allocation can fail.
  static cValue* const kZero = [] {
    cValue* v = new (std::nothrow) cValue();
    if (v) {
      v->SetUInt64(0);
      // Many slots share this object, so a change to it would shift the address of each register
      // that has no address or index of its own.
      v->SetLocked(true);
    }
    return v;
  }();
  return kZero;
}

// The literal wins when both elements are present. A literal may be negative: -4 is stored as 2^64
// - 4, and with an index part of 0x100 the sum wraps round to 0xFC.
Status LoadAddressFrom(cRuntime* runtime, pugi::xml_node literal, pugi::xml_node reference,
                       cValueSlot* address) {
  if (literal) {
    uint64_t number = 0;
    if (!pNode::ParseUIntLiteral(TextOf(literal), &number)) return kBadLiteral;
    cValue* constant = cValue::FromUInt64(number);
    if (!constant) return kNoMemory;
    address->SetConstant(constant);
    return kOk;
  }
  if (reference) return address->SetPending(runtime, TextOf(reference));
  cValue* zero = SharedZero();
  if (!zero) return kNoMemory;
  address->SetConstant(zero);
  return kOk;
}

Status LoadIndexFrom(cRuntime* runtime, pugi::xml_node literal, pugi::xml_node reference,
                     cValueSlot* index, uint32_t* offset) {
  *offset = 1;
  // The Offset attribute is read from the element that supplies the index, so one on pIndex is
  // ignored when Index is there too.
  pugi::xml_node indexElement = literal ? literal : reference;
  if (!indexElement) {
    cValue* zero = SharedZero();
    if (!zero) return kNoMemory;
    index->SetConstant(zero);
    return kOk;
  }
  if (pugi::xml_attribute attribute = indexElement.attribute("Offset")) {
    uint64_t number = 0;
    // Anything above 32 bits is refused. That includes -1, which parses to 2^64 - 1.
    if (!pNode::ParseUIntLiteral(pNode::Trim(attribute.value()), &number) ||
        number > UINT32_MAX) {
      return kBadLiteral;
    }
    *offset = uint32_t(number);
  }
  std::string_view text = TextOf(indexElement);
  if (!literal) return index->SetPending(runtime, text);
  uint64_t number = 0;
  // Only a literal index is held to 32 bits here. A value that comes through pIndex enters the
  // 64-bit sum as it is.
  if (!pNode::ParseUIntLiteral(text, &number) || number > UINT32_MAX) return kBadLiteral;
  cValue* constant = cValue::FromUInt64(number);
  if (!constant) return kNoMemory;
  index->SetConstant(constant);
  return kOk;
}

Status LoadPortFrom(cRuntime* runtime, pugi::xml_node reference, cValueSlot* port) {
  // An absent pPort and an empty one are treated alike, since the register could not move bytes in
  // either case.
  std::string_view text = reference ? TextOf(reference) : std::string_view();
  if (text.empty()) return kMalformed;
  return port->SetPending(runtime, text);
}

}  // namespace

Status pRegisterNode::LoadAddress(cRuntime* runtime, pugi::xml_node element,
                                  cValueSlot* address) {
  return LoadAddressFrom(runtime, element.child("Address"), element.child("pAddress"), address);
}

Status pRegisterNode::LoadIndex(cRuntime* runtime, pugi::xml_node element,
                                cValueSlot* index, uint32_t* offset) {
  return LoadIndexFrom(runtime, element.child("Index"), element.child("pIndex"), index, offset);
}

Status pRegisterNode::LoadPort(cRuntime* runtime, pugi::xml_node element, cValueSlot* port) {
  return LoadPortFrom(runtime, element.child("pPort"), port);
}

Status pRegisterNode::Load(cRuntime* runtime, pugi::xml_node element) {
  return LoadParts(runtime, element, nullptr);
}

// The text handed out through `sign` is a view into the document or onto a string constant, so it
// must be used while the document is still loaded.
Status pRegisterNode::LoadParts(cRuntime* runtime, pugi::xml_node element,
                                std::string_view* sign) {
  Status status = pNode::Load(runtime, element);
  if (status != kOk) return status;
  // Both values are made only when missing, so a repeated load does not overwrite a retained
  // pointer without releasing it.
  if (!effective_) effective_ = llk::Retained(cValue::FromUInt64(0));
  if (!cache_) cache_ = llk::Retained(cValue::Create());
  if (!effective_ || !cache_) return kNoMemory;

  pugi::xml_node part[kPartCount];
  FindChildren(element, kPartNames, part);
  if (sign) *sign = part[kSign] ? TextOf(part[kSign]) : std::string_view("Unsigned");

  // The result is held back until the writable flag has been settled, so a bad address does not
  // leave the register marked writable. ImposedAccessMode plays no part in that step: only the
  // presence of AccessMode counts.
  Status addressStatus = LoadAddressFrom(runtime, part[kAddress], part[kPAddress], &address_);
  // Registers are read-only unless they say otherwise.
  if (!part[kAccessMode]) SetFlags(Flags() & ~kFlagWritable);
  if (addressStatus != kOk) return addressStatus;

  status = LoadIndexFrom(runtime, part[kIndex], part[kPIndex], &index_, &offset_);
  if (status != kOk) return status;

  // Once the element is present, any text other than exactly "LittleEndian" makes the register
  // big-endian.
  littleEndian_ = !part[kEndianess] || TextOf(part[kEndianess]) == "LittleEndian";
  // A literal Length takes precedence over pLength. With pLength, length_ is not set here;
  // RefreshLength fills it in later. A kind that does not accept pLength needs the literal and is
  // malformed without it.
  if (!part[kLength] && acceptsLengthNode_ && part[kPLength]) {
    status = lengthNode_.SetPending(runtime, TextOf(part[kPLength]));
    if (status != kOk) return status;
    return LoadPortFrom(runtime, part[kPPort], &port_);
  }
  if (!part[kLength]) return kMalformed;
  uint64_t length = 0;
  if (!ParseUIntLiteral(TextOf(part[kLength]), &length) || length > UINT32_MAX) {
    return kBadLiteral;
  }
  length_ = uint32_t(length);
  return LoadPortFrom(runtime, part[kPPort], &port_);
}

Status pRegisterNode::ResolvePort(cRuntime* runtime, pNode* owner, cValueSlot* port,
                                  cPortNode** portNode) {
  // On success the port slot may still hold the wrong kind of node, or none. The cast gives null
  // for both, so both end as kMalformed.
  Status status = port->Resolve(runtime, owner, false);
  if (status != kOk) return status;
  *portNode = dynamic_cast<cPortNode*>(port->Node());
  // A pPort that names a node of another kind cannot carry bytes.
  return *portNode ? kOk : kMalformed;
}

// The slots hold names, and a name may belong to a node further on in the description, so this has
// to run after those nodes are loaded. It stops at the first slot that fails.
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

// With a length node the length can change between accesses, so code that sizes a buffer by
// length_ must call this first. On failure length_ keeps its previous value.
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

// Signed parts keep their bits: -8 becomes 2^64 - 8, and adding that to 0x1000 gives 0xFF8. A
// missing value counts as 0.
uint64_t pRegisterNode::AddressPart(const cValue* value) {
  if (!value) return 0;
  switch (value->GetKind()) {
    case cValue::kSigned:
      return uint64_t(value->AsInt64());
    case cValue::kDouble: {
      double d = value->AsDouble();
      // A negative double goes through the signed conversion to get the same wrapping as an
      // integer. The others use the unsigned one, so addresses from 2^63 upwards stay in range.
      return d < 0 ? uint64_t(cValue::DoubleToInt64(d)) : cValue::DoubleToUInt64(d);
    }
    default:
      return value->AsUInt64();
  }
}

// For address 0x1000, index -2 and offset 4 the product wraps to 2^64 - 8 and the sum to 0xFF8.
// `result` is left untouched when either part cannot be read.
Status pRegisterNode::ComputeAddress(cRuntime* runtime, pNode* owner,
                                     const cValueSlot& address, const cValueSlot& index,
                                     uint32_t offset, uint64_t* result) {
  cValue* value = nullptr;
  Status status = address.Get(runtime, owner, &value);
  if (status != kOk) return status;
  // The number is taken out now because the next Get overwrites `value`.
  uint64_t sum = AddressPart(value);
  status = index.Get(runtime, owner, &value);
  if (status != kOk) return status;
  sum += AddressPart(value) * uint64_t(offset);
  *result = sum;
  return kOk;
}

Status pRegisterNode::ComputeAddress(cRuntime* runtime, uint64_t* address) {
  Status status = ComputeAddress(runtime, this, address_, index_, offset_, address);
  // The object is changed in place, so whoever holds EffectiveAddress() sees the new address.
  // After a failure it keeps the last one that could be computed.
  if (status == kOk) effective_->SetUInt64(*address);
  return status;
}

bool pRegisterNode::CanWrite(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  // The port must agree as well. Before Finalize there is no port node, so the answer is no.
  return pNode::CanWrite(runtime) && portNode_ && portNode_->CanWrite(runtime);
}

void pRegisterNode::SetExposed(bool exposed) {
  cQueryGuard guard;
  if (guard.TooDeep()) return;
  pNode* addressNode = address_.Node();
  pNode* indexNode = index_.Node();
  if (!addressNode && !indexNode) {
    pNode::SetExposed(exposed);
    return;
  }
  // With an address or index node the register marks itself exposed whatever was asked, and hands
  // the caller's wish on to those nodes.
  pNode::SetExposed(true);
  if (addressNode) addressNode->SetExposed(exposed);
  if (indexNode) indexNode->SetExposed(exposed);
}

// The base answers kNoRange here. A register succeeds with a null increment, so callers have to
// test the pointer as well as the status.
Status pRegisterNode::GetIncrement(cRuntime*, cValue** increment) {
  if (increment) *increment = nullptr;
  return kOk;
}

void pRegisterNode::OnInvalidate(cRuntime*, cNotification* notification) {
  if (notification && notification->kind == kNotifyValueChanged) DropCache();
}

// This is how another node's write reaches this cache. hasCache_ is tested before the address is
// computed, because that may read other nodes and without a cache nothing can be stale. Only an
// equal start address counts as a match.
void pRegisterNode::OnNotification(cRuntime* runtime, cNotification* notification) {
  if (!notification || notification->kind != kNotifyMemoryWritten || !hasCache_ ||
      !notification->value) {
    return;
  }
  uint64_t address = 0;
  if (ComputeAddress(runtime, &address) != kOk) return;
  if (address != notification->value->AsUInt64()) return;
  // Dropped before the dependents are told, so one that reads back at once does not get the old
  // value.
  DropCache();
  if (!Dependents().empty()) {
    runtime->InvalidateDependents(kNotifyValueChanged, nullptr, nullptr, this);
  }
}

// A length that cannot be read is reported as 0, so 0 does not prove that the register is empty.
uint64_t pRegisterNode::GetLength(cRuntime* runtime) {
  if (RefreshLength(runtime) != kOk) return 0;
  return length_;
}

bool pRegisterNode::CacheServes(cRuntime* runtime) {
  return hasCache_ && runtime->IsCachingEnabled() && !IsNoCache();
}

// Big-endian bytes 12 34 become 34 12, which a little-endian host reads as 0x1234. Reversing twice
// restores the order, so the same call also prepares bytes for writing.
void pRegisterNode::ToHostOrder(uint8_t* bytes, uint32_t count) const {
  if (!littleEndian_) std::reverse(bytes, bytes + count);
}

// `bytes` needs room for length_ bytes and receives them in the register's own order. ToHostOrder
// is a separate step for the caller.
Status pRegisterNode::ReadBytes(cRuntime* runtime, uint8_t* bytes) {
  uint64_t address = 0;
  Status status = ComputeAddress(runtime, &address);
  if (status != kOk) return status;
  if (!portNode_) return kAccessDenied;
  return portNode_->ReadPort(runtime, address, length_, bytes, nullptr);
}

// Touches neither the cache nor the dependents. The caller follows a successful write with
// AfterWrite.
Status pRegisterNode::WriteBytes(cRuntime* runtime, const uint8_t* bytes, uint64_t length) {
  uint64_t address = 0;
  Status status = ComputeAddress(runtime, &address);
  if (status != kOk) return status;
  if (!portNode_) return kAccessDenied;
  return portNode_->WritePort(runtime, address, length, bytes, nullptr);
}

// Relies on the write having just computed the address, because effective_ is what tells the other
// nodes where memory changed.
void pRegisterNode::AfterWrite(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!Dependents().empty()) {
    runtime->InvalidateDependents(kNotifyValueChanged, value, caller, this);
  }
  runtime->Notify(kBroadcastMask, kNotifyMemoryWritten, effective_, this);
  if (IsWriteAround()) DropCache();
}

// Goes to the port even when the cache is valid, and does not fill the cache. `length` is the
// caller's and is not compared with length_.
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
    // No value is passed on, since only raw bytes are known here and not the number they stand
    // for.
    runtime->InvalidateDependents(kNotifyValueChanged, nullptr, nullptr, this);
  }
  runtime->Notify(kBroadcastMask, kNotifyMemoryWritten, effective_, this);
  return kOk;
}

}  // namespace gik
