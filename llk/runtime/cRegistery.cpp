/*
 * Presents a list of address ranges as one space and passes accesses on to a delegate, one range
 * at a time. Read and Write share Access, which finds the range holding the start address, splits
 * the access at range ends and reports the bytes completed in *length, even on failure. Ranges
 * must come in ascending order: the outer bounds are taken from the first and last entries, and
 * Access continues by index.
 */
#include "llk/runtime/cRegistery.h"

#include <algorithm>
#include <new>

namespace llk {

cRegistery* cRegistery::Create(const Range* ranges, uint32_t count, pDelegate* delegate) {
  return CreateAutoreleased<cRegistery>(ranges, count, delegate);
}

Status cRegistery::Init(const Range* ranges, uint32_t count, pDelegate* delegate) {
  if (!ranges || count == 0 || !delegate) return kNoMemory;
  try {
    ranges_.assign(ranges, ranges + count);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  delegate_ = delegate;
  lowest_ = ranges_.front().base;
  end_ = ranges_.back().base + ranges_.back().length;
  return kOk;
}

Status cRegistery::Read(uint64_t address, void* buffer, uint64_t* length) {
  return Access(false, address, static_cast<unsigned char*>(buffer), length);
}

Status cRegistery::Write(uint64_t address, const void* buffer, uint64_t* length) {
  // The const is dropped only to share Access, which hands the buffer of a write to WriteRange
  // alone.
  return Access(true, address, static_cast<unsigned char*>(const_cast<void*>(buffer)), length);
}

Status cRegistery::Access(bool write, uint64_t address, unsigned char* buffer, uint64_t* length) {
  if (!length) return kNoMemory;
  const uint64_t asked = *length;
  *length = 0;
  if (address < lowest_ || address >= end_) return kAddressOutOfRange;
  if (write && !buffer) return kNoMapping;
  size_t index = 0;
  // Compares the distance from the base rather than base plus length, which could overflow.
  while (index < ranges_.size() &&
         !(address >= ranges_[index].base && address - ranges_[index].base < ranges_[index].length)) {
    ++index;
  }
  if (index == ranges_.size()) return kNoMapping;

  Status status = kOk;
  uint64_t done = 0;
  uint64_t remaining = asked;
  for (; index < ranges_.size() && remaining > 0 && status == kOk; ++index) {
    const Range& range = ranges_[index];
    if (address < range.base || address - range.base >= range.length) {
      // The access ran out of one range into a gap before the next one:
      // nothing maps the bytes there.
      status = kNoMapping;
      break;
    }
    const uint64_t offset = address - range.base;
    // With ranges of 0x100 bytes at 0x1000 and 0x1100, 0x20 bytes at 0x10F0 become 0x10 at offset
    // 0xF0 and 0x10 at offset 0. Were the second range at 0x1200, the result would be kNoMapping
    // with *length 0x10.
    const uint64_t chunk = std::min(range.length - offset, remaining);
    if (!buffer) {
      status = kOk;  // a read without buffer only counts
    } else if (write) {
      status = delegate_->WriteRange(range.base, offset, buffer, chunk);
    } else {
      status = delegate_->ReadRange(range.base, offset, buffer, chunk);
    }
    // A failed chunk adds nothing to done, so *length covers only the chunks before it.
    if (status != kOk) break;
    done += chunk;
    remaining -= chunk;
    address += chunk;
    if (buffer) buffer += chunk;
  }
  *length = done;
  return status;
}

}  // namespace llk
