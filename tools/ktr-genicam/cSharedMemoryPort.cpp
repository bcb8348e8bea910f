/*
 * Serves register reads and writes either from a fixed byte image or from an address-derived
 * pattern overlaid with the bytes written so far. In image mode an access that doesn't fit fails
 * before any byte is copied, and done stays untouched.
 */
#include "cSharedMemoryPort.h"

#include <cstring>

namespace ktrtool {

gik::Status cSharedMemoryPort::Read(uint64_t address, uint64_t length, void* buffer, uint64_t* done) {
  auto* out = static_cast<uint8_t*>(buffer);
  if (pattern_) {
    for (uint64_t i = 0; i < length; ++i) out[i] = PatternByte(address + i);
    // Written bytes are few; overlay those inside the range (which may wrap
    // around the end of the address space).
    for (const auto& [at, byte] : written_) {
      // Unsigned subtraction handles the wrap: reading 4 bytes from 2^64 - 2, a byte written at
      // address 1 gets offset 3.
      const uint64_t offset = at - address;
      if (offset < length) out[offset] = byte;
    }
  } else {
    if (!InImage(address, length)) return llk::kAddressOutOfRange;
    if (length) std::memcpy(out, image_.data() + address, length);
  }
  if (done) *done = length;
  return gik::kOk;
}

gik::Status cSharedMemoryPort::Write(uint64_t address, uint64_t length, const void* buffer,
                                     uint64_t* done) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  if (pattern_) {
    for (uint64_t i = 0; i < length; ++i) written_[address + i] = in[i];
  } else {
    if (!InImage(address, length)) return llk::kAddressOutOfRange;
    if (length) std::memcpy(image_.data() + address, in, length);
  }
  if (done) *done = length;
  return gik::kOk;
}

}  // namespace ktrtool
