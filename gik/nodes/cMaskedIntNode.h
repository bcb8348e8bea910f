// A `StructEntry` of a `StructReg`: a bit field of the structure's integer
// register (the node named "$" + the structure's name). Its answers combine
// with the register's as a value node's do with its pValue node.
#pragma once
#include "gik/NodeFactory.h"
#include "gik/cValueSlot.h"
#include "gik/nodes/cBitField.h"
#include "gik/nodes/cMaskedIntRegNode.h"
#include "gik/pNode.h"

namespace gik {

class cIntRegNode;

class cMaskedIntNode final : public pNode {
 public:
  static constexpr uint32_t kKind = 0x10000216;
  ~cMaskedIntNode() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cMaskedIntNode"; }

  // Reads the common properties and the field of the entry element; the
  // register is named by `registerName` (interned, exactly as stored) and
  // `registerLength` / `littleEndian` come from the structure, and so does
  // `structureAccess`, its AccessMode text (empty when it has none).
  Status LoadEntry(cRuntime* runtime, pugi::xml_node entry, const char* registerName,
                   uint32_t registerLength, bool littleEndian,
                   std::string_view structureAccess = {});

  Status Finalize(cRuntime* runtime) override;
  bool IsImplemented(cRuntime* runtime) override;
  bool CanRead(cRuntime* runtime) override;
  bool CanWrite(cRuntime* runtime) override;
  bool IsNoCache() override;
  bool IsWriteAround() override;
  bool HasInvalidators() override;
  uint64_t GetPollingTime() override;
  void SetExposed(bool exposed) override;
  pNode* GetImplementation() override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;
  Status GetIncrement(cRuntime* runtime, cValue** increment) override;
  void OnInvalidate(cRuntime* runtime, cNotification* notification) override;
  void AddAccessBits(uint32_t bits) override;
  uint64_t GetLength(cRuntime* runtime) override;

  const cBitField& Field() const { return field_; }
  pNode* Register() const { return value_.Node(); }

 private:
  // The field of a register value as the entry's value kind.
  void SetFromRaw(uint64_t raw);

  cValueSlot minimum_;
  cValueSlot maximum_;
  cValueSlot value_;      // the structure's register
  cValueSlot increment_;  // always empty: an entry has no increment
  cBitField field_;
  cIntRegNode* register_ = nullptr;  // value_'s node when it is an integer register
  cValue* cache_ = nullptr;          // retained; valid while hasCache_
  cValue* scratch_ = nullptr;        // retained; the merged register value
  bool hasCache_ = false;
};

}  // namespace gik
