// Register accesses spread over a table of address ranges.
//
// An access may span several ranges: it is cut into one delegate call per
// range, each with the range's base and the offset inside it.
#pragma once
#include <cstdint>
#include <vector>

#include "llk/core/pObject.h"

namespace llk {

class cRegistery : public pObject {
 public:
  static constexpr uint32_t kKind = 0x38;

  struct Range {
    uint64_t base;
    uint64_t length;
  };

  class pDelegate {
   public:
    virtual Status WriteRange(uint64_t base, uint64_t offset, const void* buffer, uint64_t length) = 0;
    virtual Status ReadRange(uint64_t base, uint64_t offset, void* buffer, uint64_t length) = 0;
    virtual ~pDelegate() = default;
  };

  // ranges: count entries in ascending order of base (copied). The delegate is
  // borrowed and must outlive the object. kNoMemory (null) without ranges or
  // delegate.
  static cRegistery* Create(const Range* ranges, uint32_t count, pDelegate* delegate);

  Status Init() override { return kNotSupported; }
  Status Init(const Range* ranges, uint32_t count, pDelegate* delegate);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cRegistery"; }

  // *length: bytes asked for on entry, bytes done on return.
  // kAddressOutOfRange outside the table, kNoMapping inside it but in no range
  // (also where the access runs into a gap between two ranges: the bytes
  // before the gap are done), else the last delegate status. Read with a null
  // buffer counts the bytes as read without calling the delegate; Write with
  // a null buffer answers kNoMapping.
  Status Read(uint64_t address, void* buffer, uint64_t* length);
  Status Write(uint64_t address, const void* buffer, uint64_t* length);

  uint32_t RangeCount() const { return static_cast<uint32_t>(ranges_.size()); }
  uint64_t LowestAddress() const { return lowest_; }
  uint64_t EndAddress() const { return end_; }

 private:
  Status Access(bool write, uint64_t address, unsigned char* buffer, uint64_t* length);

  std::vector<Range> ranges_;
  uint64_t lowest_ = 0;
  uint64_t end_ = 0;
  pDelegate* delegate_ = nullptr;
};

}  // namespace llk
