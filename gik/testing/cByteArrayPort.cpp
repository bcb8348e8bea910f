/*
 * Serves port reads and writes from a byte vector that stands for the device addresses from a base
 * upwards. Read and Write first count and record the call, then use up an injected failure, and
 * only then check the buffer and the range. Poke and Peek reach the same bytes without touching
 * the counters or the injected failures. Wherever an address becomes an index, Inside has accepted
 * it first, so subtracting the base cannot wrap.
 */
#include "gik/testing/cByteArrayPort.h"

#include <cstring>
#include <new>

namespace gik {

cByteArrayPort* cByteArrayPort::Create(uint64_t size, uint64_t base) {
  return llk::CreateAutoreleased<cByteArrayPort>(size, base, false);
}

cByteArrayPort* cByteArrayPort::CreateOpen() {
  return llk::CreateAutoreleased<cByteArrayPort>(uint64_t{0}, uint64_t{0}, true);
}

Status cByteArrayPort::Init(uint64_t size, uint64_t base, bool open) {
  if (size > (uint64_t{1} << 32)) return kNoMemory;
  bytes_.assign(size, 0);
  base_ = base;
  open_ = open;
  return kOk;
}

// Compares without adding, so a huge address or length cannot wrap into range. With base 0x100 and
// 16 bytes, address 0x10C gives offset 12: length 4 fits and length 5 does not. Length 0 is still
// inside at the end address, offset 16.
bool cByteArrayPort::Inside(uint64_t address, uint64_t length) const {
  if (address < base_) return false;
  uint64_t offset = address - base_;
  return offset <= bytes_.size() && length <= bytes_.size() - offset;
}

Status cByteArrayPort::Read(uint64_t address, uint64_t length, void* buffer,
                            uint64_t* done) {
  ++reads_;
  lastAddress_ = address;
  lastLength_ = length;
  if (done) *done = 0;
  if (failCount_ > 0) {
    --failCount_;
    return failCode_;
  }
  if (length && !buffer) return kMissingOperand;
  if (!Inside(address, length)) {
    if (!open_) return llk::kAddressOutOfRange;
    // Bytes inside the array are served, the rest reads as zero.
    auto* out = static_cast<uint8_t*>(buffer);
    // Checked byte by byte, since the range may lie partly inside the array.
    for (uint64_t i = 0; i < length; ++i) {
      uint64_t a = address + i;
      out[i] = Inside(a, 1) ? bytes_[a - base_] : 0;
    }
  } else if (length) {
    std::memcpy(buffer, bytes_.data() + (address - base_), length);
  }
  if (done) *done = length;
  return kOk;
}

Status cByteArrayPort::Write(uint64_t address, uint64_t length,
                             const void* buffer, uint64_t* done) {
  ++writes_;
  lastAddress_ = address;
  lastLength_ = length;
  if (done) *done = 0;
  if (failCount_ > 0) {
    --failCount_;
    return failCode_;
  }
  if (length && !buffer) return kMissingOperand;
  if (!Inside(address, length)) {
    if (!open_) return llk::kAddressOutOfRange;
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (uint64_t i = 0; i < length; ++i) {
      uint64_t a = address + i;
      if (Inside(a, 1)) bytes_[a - base_] = in[i];
    }
  } else if (length) {
    std::memcpy(bytes_.data() + (address - base_), buffer, length);
  }
  // An open port reports the full length even when bytes were dropped.
  if (done) *done = length;
  return kOk;
}

bool cByteArrayPort::Poke(uint64_t address, std::initializer_list<uint8_t> bytes) {
  return Poke(address, bytes.begin(), bytes.size());
}

bool cByteArrayPort::Poke(uint64_t address, const void* bytes, uint64_t length) {
  if (!Inside(address, length)) return false;
  if (length) std::memcpy(bytes_.data() + (address - base_), bytes, length);
  return true;
}

bool cByteArrayPort::Peek(uint64_t address, void* bytes, uint64_t length) const {
  if (!Inside(address, length)) return false;
  if (length) std::memcpy(bytes, bytes_.data() + (address - base_), length);
  return true;
}

}  // namespace gik
