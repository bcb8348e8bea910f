// The common base of the register nodes (IntReg, MaskedIntReg, FloatReg,
// StringReg): an address (literal or node) plus index × offset, a length in
// bytes, a byte order, the port node the bytes travel through, and the value
// last read or written (the cache).
//
// The effective address is recomputed before every device access, in
// wrapping unsigned 64-bit arithmetic, so negative address parts (an offset
// below a base held by another node) work.
#pragma once
#include <cstdint>

#include "gik/cValueSlot.h"
#include "gik/pNode.h"

namespace gik {

class cPortNode;

class pRegisterNode : public pNode {
 public:
  pRegisterNode();
  ~pRegisterNode() override;
  uint32_t KindCode() const override { return 0; }
  const char* ClassName() const override { return "pRegisterNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  // Load, also handing out the `Sign` text ("Unsigned" when absent) for the
  // integer kinds, so that the element is walked once.
  Status LoadParts(cRuntime* runtime, pugi::xml_node element, std::string_view* sign);
  Status Finalize(cRuntime* runtime) override;
  bool CanWrite(cRuntime* runtime) override;
  void SetExposed(bool exposed) override;
  Status GetIncrement(cRuntime* runtime, cValue** increment) override;
  void OnInvalidate(cRuntime* runtime, cNotification* notification) override;
  void OnNotification(cRuntime* runtime, cNotification* notification) override;
  uint64_t GetLength(cRuntime* runtime) override;

  // Raw access for the product layer: `length` bytes at the effective address.
  // A successful write invalidates the dependents and tells every other node
  // that memory at this address changed.
  Status ReadRegister(cRuntime* runtime, uint64_t length, void* buffer, uint64_t* done);
  Status WriteRegister(cRuntime* runtime, uint64_t length, const void* buffer,
                       uint64_t* done);

  // Address + index × offset; the result is also kept as EffectiveAddress().
  Status ComputeAddress(cRuntime* runtime, uint64_t* address);
  cValue* EffectiveAddress() const { return effective_; }
  // The same sum now, leaving EffectiveAddress() as it was.
  Status CurrentAddress(cRuntime* runtime, uint64_t* address) {
    return ComputeAddress(runtime, this, address_, index_, offset_, address);
  }
  // Address, index and length are literals: the bytes the register covers
  // never move.
  bool HasFixedRange() const {
    return !address_.HasNode() && !address_.IsPending() && !index_.HasNode() &&
           !index_.IsPending() && !lengthNode_.HasNode() && !lengthNode_.IsPending();
  }
  uint32_t Length() const { return length_; }
  bool IsLittleEndian() const { return littleEndian_; }
  cPortNode* PortNode() const { return portNode_; }
  bool HasCache() const { return hasCache_; }
  void DropCache() { hasCache_ = false; }

  // --- pieces shared with the memory node ---
  // `Address` literal (hexadecimal or signed decimal, wrapping) or
  // `pAddress`; absent: the constant 0.
  static Status LoadAddress(cRuntime* runtime, pugi::xml_node element, cValueSlot* address);
  // `Index` literal or `pIndex`, and the `Offset` attribute of that element
  // (1 when absent); no index: the constant 0.
  static Status LoadIndex(cRuntime* runtime, pugi::xml_node element, cValueSlot* index,
                          uint32_t* offset);
  // `pPort`, required.
  static Status LoadPort(cRuntime* runtime, pugi::xml_node element, cValueSlot* port);
  // Resolves the port slot and checks that it names a `Port` node.
  static Status ResolvePort(cRuntime* runtime, pNode* owner, cValueSlot* port,
                            cPortNode** portNode);
  static Status ComputeAddress(cRuntime* runtime, pNode* owner, const cValueSlot& address,
                               const cValueSlot& index, uint32_t offset, uint64_t* result);
  // An address part as an unsigned 64-bit number; negative numbers wrap.
  static uint64_t AddressPart(const cValue* value);

 protected:
  // Reads Length() bytes at the effective address into `bytes`.
  Status ReadBytes(cRuntime* runtime, uint8_t* bytes);
  // Writes `length` bytes at the effective address.
  Status WriteBytes(cRuntime* runtime, const uint8_t* bytes, uint64_t length);
  // What every successful write does afterwards: invalidate the dependents
  // (with the value and caller given), broadcast the memory write, and drop
  // the cache again for a write-around register.
  void AfterWrite(cRuntime* runtime, cValue* value, pNode* caller);
  // The cache may serve a read.
  bool CacheServes(cRuntime* runtime);
  // Reverses the bytes of a big-endian register in place.
  void ToHostOrder(uint8_t* bytes, uint32_t count) const;
  // With a `pLength` node, reads the current length from it into length_.
  Status RefreshLength(cRuntime* runtime);

  cValueSlot address_;
  cValueSlot index_;
  cValueSlot port_;
  cValueSlot lengthNode_;  // `pLength`, for kinds that accept it
  bool acceptsLengthNode_ = false;
  uint32_t offset_ = 1;
  uint32_t length_ = 0;
  bool littleEndian_ = true;
  bool hasCache_ = false;
  cValue* effective_ = nullptr;  // retained, unsigned
  cValue* cache_ = nullptr;      // retained, made at load; valid while hasCache_
  cPortNode* portNode_ = nullptr;
};

}  // namespace gik
