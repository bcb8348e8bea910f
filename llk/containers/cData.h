// A byte buffer with a used length; the buffer is zero-filled when made or grown.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cData : public pObject {
 public:
  static constexpr uint32_t kKind = 0x07;

  // size zero-filled bytes, used length 0.
  static cData* Create(uint64_t size);
  // A copy of the bytes; used length = size.
  static cData* WithBytes(const void* bytes, uint64_t size);

  cData() = default;
  ~cData() override;
  Status Init() override { return Init(uint64_t{0}); }
  Status Init(uint64_t size);
  Status Init(const void* bytes, uint64_t size);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cData"; }

  uint8_t* Bytes() const { return bytes_; }  // null while the size is 0
  uint64_t Used() const { return used_; }
  uint64_t Size() const { return size_; }
  // Clamped to the size.
  void SetUsed(uint64_t used) { used_ = used < size_ ? used : size_; }
  // Grown bytes are zero-filled; a shrink below the used length lowers it.
  // kNoMemory leaves the buffer as it was.
  Status Resize(uint64_t size);
  // Zeroes the used bytes and sets the used length to 0.
  void Wipe();

 private:
  uint8_t* bytes_ = nullptr;
  uint64_t used_ = 0;
  uint64_t size_ = 0;
};

}  // namespace llk
