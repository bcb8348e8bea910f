// The base of `Integer` and `Float`: a value node with a range and an
// increment, each a literal or a reference. The two differ only in the kind
// of their numbers and in how a write is checked against the range.
#pragma once
#include "gik/cValue.h"
#include "gik/nodes/pValueNode.h"
#include "llk/core/Ref.h"

namespace gik {

class pNumberNode : public pValueNode {
 public:
  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status Finalize(cRuntime* runtime) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;
  Status GetIncrement(cRuntime* runtime, cValue** increment) override;

  // The integer kind reads an integer whatever its pValue node holds: a
  // floating value rounds half away from zero (1.3 * 2 reads 3), an
  // unsigned 64-bit value keeps its bit pattern (BeyondSigned). The value is
  // converted into `scratch`; false when memory runs out.
  static bool ToInteger(cValue** value, llk::Ref<cValue>& scratch);

 protected:
  explicit pNumberNode(bool floatKind) : floatKind_(floatKind) {}

  // The full range of the node's kind; locked constants shared by every node.
  cValue* FullRange(bool maximum) const;

  cValueSlot minimum_;
  cValueSlot maximum_;
  cValueSlot increment_;

 private:
  const bool floatKind_;
  llk::Ref<cValue> integer_;  // the integer kind's converted value
};

}  // namespace gik
