// The base of the typed value nodes (Integer, Float, Boolean, Enumeration,
// String, Command): a value slot that is a literal or a reference to the
// node holding the value (the pValue node), and the rules by which a value
// node combines its own answers with those of its pValue node.
#pragma once
#include <cstdint>
#include <memory>

#include "gik/cValue.h"
#include "gik/cValueSlot.h"
#include "gik/nodes/cIndexedValue.h"
#include "gik/nodes/cValueCopies.h"
#include "gik/pNode.h"
#include "llk/core/Ref.h"

namespace gik {

class pValueNode : public pNode {
 public:
  bool IsImplemented(cRuntime* runtime) override;
  bool CanRead(cRuntime* runtime) override;
  bool CanWrite(cRuntime* runtime) override;
  bool IsNoCache() override;
  bool IsWriteAround() override;
  bool HasInvalidators() override;
  uint64_t GetPollingTime() override;
  uint32_t GetAccessMode() override;
  void SetExposed(bool exposed) override;
  pNode* GetImplementation() override;
  Status CollectAffected(cRuntime* runtime, NodeList* list) override;
  Status CollectSelected(cRuntime* runtime, NodeList* list) override;

  cValueSlot& ValueSlot() { return value_; }
  // The referenced value node, null for a literal. An indexed node answers
  // with the node of the entry its index selects.
  pNode* ValueNode() const { return indexed_ ? indexed_->SelectedNode() : value_.Node(); }
  bool IsIndexed() const { return indexed_ != nullptr; }

 protected:
  // Reads a property written as a literal element or as a reference element
  // (the literal wins when both are present), given the two elements as
  // found (null nodes when absent). `parse` turns the literal text into a
  // constant with one owner for the slot, or null when it cannot (104).
  template <class Parse>
  static Status LoadSlot(cRuntime* runtime, pugi::xml_node literal, pugi::xml_node reference,
                         cValueSlot& slot, Parse parse);

  // Literal parsers for LoadSlot (one owner for the caller).
  static cValue* IntConstant(std::string_view text);
  static cValue* DoubleConstant(std::string_view text);
  // New constants with one owner for the caller.
  static cValue* NewInt(int64_t value);
  static cValue* NewDouble(double value);
  static cValue* NewBool(bool value);
  // A value node's number is a signed 64-bit one: an unsigned value beyond
  // that range keeps its bits (0x8000000000000001 matches the entry or
  // literal written so) instead of being clamped.
  static bool BeyondSigned(const cValue* value) {
    return value->GetKind() == cValue::kUnsigned && value->AsUInt64() > uint64_t(INT64_MAX);
  }
  // Hands out the number in `scratch`, a value made on first use; false when
  // memory runs out.
  static bool HandOut(int64_t number, llk::Ref<cValue>& scratch, cValue** value);
  // A constant that is given by default; 2 when memory runs out.
  static Status SetDefault(cValueSlot& slot, cValue* owned) {
    if (!owned) return kNoMemory;
    slot.AdoptConstant(owned);
    return kOk;
  }

  // The node's own half of CanRead. Reads that go on to the pValue node use
  // it alone: the pValue node refuses an unreadable read itself, with the
  // same 106.
  bool CanReadOwn(cRuntime* runtime) { return CommonCanRead(runtime); }

  // Invalidation after a successful write of this node.
  Status Changed(cRuntime* runtime, cValue* value, pNode* caller);

  // Selector-indexed values (Integer, Float) when the element has a pIndex;
  // the value slot is then not used.
  Status LoadIndexed(cRuntime* runtime, pugi::xml_node element, cIndexedValue::Parse parse);
  Status LoadCopies(cRuntime* runtime, pugi::xml_node element);
  // Resolves the indexed entries and the copies after the value slot.
  Status FinalizeIndexedAndCopies(cRuntime* runtime);
  // True when the node holds its value as a literal: its limits then
  // default to the full range.
  bool HoldsLiteral() const {
    return indexed_ ? indexed_->AllLiteral() : value_.HasConstant();
  }
  // The value slot's (or the selected entry's) value.
  Status ReadValue(cRuntime* runtime, cValue** value);
  // Writes the value slot (or the selected entry); after that succeeded,
  // every pValueCopy node, whose first failure goes to `copied`.
  Status WriteValue(cRuntime* runtime, cValue* value, Status* copied);

  cValueSlot value_;
  std::unique_ptr<cIndexedValue> indexed_;
  std::unique_ptr<cValueCopies> copies_;
};

template <class Parse>
Status pValueNode::LoadSlot(cRuntime* runtime, pugi::xml_node literal, pugi::xml_node reference,
                            cValueSlot& slot, Parse parse) {
  if (literal) {
    cValue* constant = parse(Trim(literal.text().get()));
    if (!constant) return kBadLiteral;
    slot.AdoptConstant(constant);
    return kOk;
  }
  if (reference) return slot.SetPending(runtime, Trim(reference.text().get()));
  return kOk;
}

}  // namespace gik
