/*
 * Holds a heap block with two lengths: size_ is what is allocated, used_ how much of it counts as
 * content. The Init() overloads fill a new object, and Resize() keeps used_ within size_.
 */
#include "llk/containers/cData.h"

#include <cstdlib>
#include <cstring>

namespace llk {

cData* cData::Create(uint64_t size) { return CreateAutoreleased<cData>(size); }

cData* cData::WithBytes(const void* bytes, uint64_t size) {
  return CreateAutoreleased<cData>(bytes, size);
}

cData::~cData() { std::free(bytes_); }

Status cData::Init(uint64_t size) {
  if (size > 0) {
    bytes_ = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!bytes_) return kNoMemory;
  }
  size_ = size;
  used_ = 0;
  return kOk;
}

Status cData::Init(const void* bytes, uint64_t size) {
  // Null bytes are accepted only with size 0, which gives an empty buffer.
  if (size > 0 && !bytes) return kNoMemory;
  const Status status = Init(size);
  if (status != kOk) return status;
  if (size > 0) std::memcpy(bytes_, bytes, size);
  used_ = size;
  return kOk;
}

Status cData::Resize(uint64_t size) {
  if (size == size_) return kOk;
  if (size == 0) {
    std::free(bytes_);
    bytes_ = nullptr;
    size_ = used_ = 0;
    return kOk;
  }
  auto* bytes = static_cast<uint8_t*>(std::realloc(bytes_, size));
  if (!bytes) return kNoMemory;
  // realloc leaves the added tail undefined: growing from 4 to 10 clears bytes 4 to 9.
  if (size > size_) std::memset(bytes + size_, 0, size - size_);
  bytes_ = bytes;
  size_ = size;
  if (used_ > size) used_ = size;
  return kOk;
}

void cData::Wipe() {
  if (used_ > 0) std::memset(bytes_, 0, used_);
  used_ = 0;
}

}  // namespace llk
