// The base of the typed value nodes (Integer, Float, Boolean, Enumeration,
// String, Command): a value slot that is a literal or a reference to the
// node holding the value (the pValue node), and the rules by which a value
// node combines its own answers with those of its pValue node.
#pragma once
#include "gik/cValueSlot.h"
#include "gik/pNode.h"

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
  // The referenced value node, null for a literal.
  pNode* ValueNode() const { return value_.Node(); }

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

  cValueSlot value_;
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
