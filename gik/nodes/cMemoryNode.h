// `Register`: a block of device memory that is only read and written as raw
// bytes. It has no value and no cache; every memory write that another
// register reports invalidates its dependents, whatever the address.
#pragma once
#include <vector>

#include "gik/NodeFactory.h"
#include "gik/cValueSlot.h"
#include "gik/pNode.h"

namespace gik {

class cPortNode;

class cMemoryNode final : public pNode {
 public:
  static constexpr uint32_t kKind = 0x10000217;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cMemoryNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status Finalize(cRuntime* runtime) override;
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;
  Status GetIncrement(cRuntime* runtime, cValue** increment) override;
  void OnNotification(cRuntime* runtime, cNotification* notification) override;
  // The length slot's value; 0 when it cannot be read.
  uint64_t GetLength(cRuntime* runtime) override;

  // 106 unless the node can be read / written; else `length` bytes at the
  // effective address. A successful write invalidates the dependents and
  // tells every other node that memory at this address changed.
  Status ReadRegister(cRuntime* runtime, uint64_t length, void* buffer, uint64_t* done);
  Status WriteRegister(cRuntime* runtime, uint64_t length, const void* buffer,
                       uint64_t* done);
  Status ComputeAddress(cRuntime* runtime, uint64_t* address);
  // The address last computed.
  cValue* EffectiveAddress() const { return effective_; }
  // The address now, leaving EffectiveAddress() as it was.
  Status CurrentAddress(cRuntime* runtime, uint64_t* address);
  cPortNode* PortNode() const { return portNode_; }
  // Address, index and length are literals: the bytes the block covers
  // never move.
  bool HasFixedRange() const {
    return !address_.HasNode() && !address_.IsPending() && !index_.HasNode() &&
           !index_.IsPending() && !length_.HasNode() && !length_.IsPending();
  }

 private:
  cValueSlot address_;
  cValueSlot index_;
  cValueSlot length_;
  cValueSlot port_;
  uint32_t offset_ = 1;
  cValue* effective_ = nullptr;  // retained
  cPortNode* portNode_ = nullptr;
  std::vector<const char*> invalidators_;  // interned names

 public:
  ~cMemoryNode() override;
};

}  // namespace gik
