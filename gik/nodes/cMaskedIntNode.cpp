/*
 * Presents one bit field of a shared integer register as a node with its own value, range and
 * cache. A read fetches the whole register through value_ and extracts the field; a write fetches
 * it too, merges the new bits and sends the whole number back. LoadEntry only records the
 * register's name, so Finalize must run before the node can be read or written. Questions about
 * access, caching and polling also consult the register, each under a cQueryGuard that cuts off
 * deep recursion with a fixed answer. A value-changed notification drops the cached field.
 */
#include "gik/nodes/cMaskedIntNode.h"

#include "gik/cQueryGuard.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/nodes/cIntRegNode.h"
#include "gik/nodes/cMaskedIntRegNode.h"

namespace gik {

cMaskedIntNode::~cMaskedIntNode() {
  llk::ReleaseIf(cache_);
  llk::ReleaseIf(scratch_);
}

Status cMaskedIntNode::LoadEntry(cRuntime* runtime, pugi::xml_node entry,
                                 const char* registerName, uint32_t registerLength,
                                 bool littleEndian, std::string_view structureAccess) {
  Status status = pNode::Load(runtime, entry);
  if (status != kOk) return status;
  // An entry without its own AccessMode has the structure's: one entry's
  // default must not make a read-only structure writable.
  if (!structureAccess.empty() && !entry.child("AccessMode")) {
    // The structure's mode only takes a right away: RO clears the writable flag and WO the
    // readable one. Other text leaves the flags as pNode::Load set them.
    if (structureAccess == "RO") {
      SetFlags(Flags() & ~kFlagWritable);
    } else if (structureAccess == "WO") {
      SetFlags(Flags() & ~kFlagReadable);
    }
  }
  if (!entry.attribute("Name")) return kBadLiteral;
  value_.SetPendingInterned(registerName);
  status = field_.Load(entry, registerLength, littleEndian);
  if (status != kOk) return status;
  bool found = false;
  std::string_view sign = ChildText(entry, "Sign", &found);
  // Without a Sign child the field is unsigned. This must be settled before the limits below are
  // chosen.
  field_.isSigned = found && sign != "Unsigned";

  cValue* low = nullptr;
  cValue* high = nullptr;
  // The field's width is fixed at load, so its limits can be constants. Four bits give -8 to 7
  // when signed and 0 to 15 when unsigned.
  if (field_.IsSignedField()) {
    low = cValue::FromInt64(field_.SignedMinimum());
    high = cValue::FromInt64(field_.SignedMaximum());
  } else {
    low = cValue::FromUInt64(0);
    high = cValue::FromUInt64(field_.Mask());
  }
  cache_ = llk::Retained(cValue::Create());
  scratch_ = llk::Retained(cValue::Create());
  if (!low || !high || !cache_ || !scratch_) return kNoMemory;
  minimum_.SetConstant(low);
  maximum_.SetConstant(high);
  return kOk;
}

Status cMaskedIntNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status != kOk) return status;
  status = minimum_.Resolve(runtime, this, true);
  if (status != kOk) return status;
  status = maximum_.Resolve(runtime, this, true);
  if (status != kOk) return status;
  status = value_.Resolve(runtime, this, true);
  if (status != kOk) return status;
  status = increment_.Resolve(runtime, this, true);
  if (status != kOk) return status;
  // Stays null when the value node is not an integer register; SetValue then passes the merged
  // number as unsigned. A cMaskedIntRegNode also matches, being derived from cIntRegNode.
  register_ = dynamic_cast<cIntRegNode*>(value_.Node());
  return kOk;
}

bool cMaskedIntNode::IsImplemented(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  pNode* reg = Register();
  // A missing register does not count against the entry here, whereas CanRead and CanWrite require
  // one.
  return pNode::IsImplemented(runtime) && (!reg || reg->IsImplemented(runtime));
}

bool cMaskedIntNode::CanRead(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  pNode* reg = Register();
  return pNode::CanRead(runtime) && reg && reg->CanRead(runtime);
}

bool cMaskedIntNode::CanWrite(cRuntime* runtime) {
  cQueryGuard guard;
  if (guard.TooDeep()) return false;
  pNode* reg = Register();
  return pNode::CanWrite(runtime) && reg && reg->CanWrite(runtime);
}

bool cMaskedIntNode::IsNoCache() {
  cQueryGuard guard;
  // When the recursion is cut off, true is the cautious answer: GetValue then reads the register
  // again instead of relying on the cache.
  if (guard.TooDeep()) return true;
  pNode* reg = Register();
  return pNode::IsNoCache() || (reg && reg->IsNoCache());
}

bool cMaskedIntNode::IsWriteAround() {
  cQueryGuard guard;
  if (guard.TooDeep()) return true;
  pNode* reg = Register();
  // The register's answer replaces the entry's own setting rather than being combined with it.
  return reg ? reg->IsWriteAround() : pNode::IsWriteAround();
}

bool cMaskedIntNode::HasInvalidators() {
  cQueryGuard guard;
  if (guard.TooDeep()) return true;
  pNode* reg = Register();
  return pNode::HasInvalidators() || (reg && reg->HasInvalidators());
}

uint64_t cMaskedIntNode::GetPollingTime() {
  cQueryGuard guard;
  if (guard.TooDeep()) return 0;
  uint64_t own = pNode::GetPollingTime();
  pNode* reg = Register();
  // A nonzero time of the entry's own wins; zero means the register's time is used.
  return (own || !reg) ? own : reg->GetPollingTime();
}

void cMaskedIntNode::SetExposed(bool exposed) {
  cQueryGuard guard;
  if (guard.TooDeep()) return;
  pNode::SetExposed(exposed);
  if (pNode* reg = Register()) reg->SetExposed(exposed);
}

pNode* cMaskedIntNode::GetImplementation() {
  cQueryGuard guard;
  if (guard.TooDeep()) return this;
  pNode* reg = Register();
  return reg ? reg->GetImplementation() : this;
}

// The single bit is tested first and becomes a Boolean. For wider fields the sign matters: four
// bits 1111 are cached as -1 when signed and as 15 when unsigned.
void cMaskedIntNode::SetFromRaw(uint64_t raw) {
  if (field_.singleBit) {
    cache_->SetBool(field_.Extract(raw) != 0);
  } else if (field_.IsSignedField()) {
    cache_->SetInt64(field_.ExtractSigned(raw));
  } else {
    cache_->SetUInt64(field_.Extract(raw));
  }
  hasCache_ = true;
}

namespace {

// Reads an unsigned value through its own accessor so that bit 63 survives. Unsigned 2^64 - 1 and
// signed -1 both give 64 set bits.
uint64_t RawBits(const cValue* value) {
  return value->GetKind() == cValue::kUnsigned ? value->AsUInt64()
                                               : uint64_t(value->AsInt64());
}

}  // namespace

Status cMaskedIntNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  *value = nullptr;
  if (!CanRead(runtime)) return kAccessDenied;
  // The cached field is served only while it is valid, the runtime allows caching, and neither the
  // entry nor its register forbids it. Otherwise the register is asked again and the field decoded
  // anew.
  if (!(hasCache_ && runtime->IsCachingEnabled() && !IsNoCache())) {
    cValue* whole = nullptr;
    Status status = value_.Get(runtime, this, &whole);
    if (status != kOk) return status;
    if (!whole) return kNoValue;
    SetFromRaw(RawBits(whole));
  }
  *value = cache_;
  return kOk;
}

Status cMaskedIntNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  if (!value) return kMissingOperand;
  if (!CanWrite(runtime)) return kAccessDenied;
  uint64_t bits = 0;
  if (caller) {
    // A write on behalf of another node is not range-checked; the field
    // takes the low bits.
    bits = field_.singleBit ? (value->AsBool() ? 1 : 0)
           : field_.IsSignedField() ? uint64_t(value->AsRoundedInt64())
                                    : value->AsRoundedUInt64();
  } else {
    // Served as an integer, a single bit takes 0 and 1 only, as its range
    // says; a Boolean value sets or clears it.
    if (field_.singleBit && value->GetKind() != cValue::kBoolean) {
      const int64_t v = value->AsRoundedInt64();
      // FieldBitsOf would turn a number such as 5 into a set bit through AsBool, so it has to be
      // refused before that call.
      if (v != 0 && v != 1) return kValueRefused;
    }
    Status status = FieldBitsOf(field_, value, &bits);
    if (status != kOk) return status;
  }
  // The neighbouring bits must go back unchanged, so the whole register is needed first. If this
  // read fails, the write ends before anything is sent.
  cValue* whole = nullptr;
  Status status = value_.Get(runtime, this, &whole);
  if (status != kOk) return status;
  if (!whole) return kNoValue;
  const uint64_t merged = field_.Merge(RawBits(whole), bits);
  // A signed register checks the number it receives against a signed range. With 16 bits, a merged
  // 0x8001 is therefore sent as -32767, because 32769 would exceed the maximum of 32767.
  if (register_ && register_->IsSigned()) {
    const unsigned width = register_->Length() * 8;
    uint64_t extended = merged;
    if (width < 64 && ((merged >> (width - 1)) & 1)) extended |= ~((uint64_t{1} << width) - 1);
    scratch_->SetInt64(int64_t(extended));
  } else {
    scratch_->SetUInt64(merged);
  }
  // Must come before the cache is refilled: a value-changed notification arriving during this call
  // clears hasCache_, and SetFromRaw sets it again afterwards.
  status = value_.Set(runtime, this, scratch_);
  if (status != kOk) return status;
  // The cache holds the field as a read would give it back.
  SetFromRaw(merged);
  if (!Dependents().empty()) {
    runtime->InvalidateDependents(kNotifyValueChanged, value, caller, this);
  }
  // Comes last so that it overrides SetFromRaw; the next GetValue then reads the register instead
  // of returning the number just written.
  if (IsWriteAround()) hasCache_ = false;
  return kOk;
}

Status cMaskedIntNode::GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                                pNode*) {
  Status status = minimum_.Get(runtime, this, minimum);
  if (status != kOk) return status;
  return maximum_.Get(runtime, this, maximum);
}

Status cMaskedIntNode::GetIncrement(cRuntime*, cValue** increment) {
  if (increment) *increment = nullptr;
  return kOk;
}

void cMaskedIntNode::OnInvalidate(cRuntime*, cNotification* notification) {
  // Other kinds of notification leave the cached field valid.
  if (notification && notification->kind == kNotifyValueChanged) hasCache_ = false;
}

void cMaskedIntNode::AddAccessBits(uint32_t bits) {
  pNode::AddAccessBits(bits);
  if (pNode* reg = Register()) reg->AddAccessBits(bits);
}

uint64_t cMaskedIntNode::GetLength(cRuntime*) { return field_.ByteLength(); }

}  // namespace gik
