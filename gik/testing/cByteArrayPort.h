// A port over a byte array in memory, for tests and benchmarks of the engine.
//
// The array covers [base, base + size); an access outside it fails with
// kAddressOutOfRange unless the port was made open, in which case reads
// outside the array give zeros and writes outside it are dropped. Every call
// is counted, and the next calls can be made to fail with a chosen code.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "gik/pPort.h"

namespace gik {

class cByteArrayPort final : public pPort {
 public:
  // Autoreleased; null when out of memory.
  static cByteArrayPort* Create(uint64_t size, uint64_t base = 0);
  // Zero-filled and accepting any address.
  static cByteArrayPort* CreateOpen();

  Status Init(uint64_t size, uint64_t base, bool open);
  const char* ClassName() const override { return "cByteArrayPort"; }

  bool IsWritable() override { return writable_; }
  Status Read(uint64_t address, uint64_t length, void* buffer,
              uint64_t* done) override;
  Status Write(uint64_t address, uint64_t length, const void* buffer,
               uint64_t* done) override;

  void SetWritable(bool writable) { writable_ = writable; }
  // The next `count` calls of Read or Write fail with `code` and change nothing.
  void FailNext(Status code, uint32_t count = 1) {
    failCode_ = code;
    failCount_ = count;
  }

  uint8_t* Bytes() { return bytes_.data(); }
  uint64_t Size() const { return bytes_.size(); }
  uint64_t Base() const { return base_; }
  // Copies bytes into the array at a device address (false outside it).
  bool Poke(uint64_t address, std::initializer_list<uint8_t> bytes);
  bool Poke(uint64_t address, const void* bytes, uint64_t length);
  // Copies bytes out of the array (false outside it).
  bool Peek(uint64_t address, void* bytes, uint64_t length) const;

  uint32_t ReadCount() const { return reads_; }
  uint32_t WriteCount() const { return writes_; }
  uint64_t LastAddress() const { return lastAddress_; }
  uint64_t LastLength() const { return lastLength_; }
  void ResetCounters() {
    reads_ = writes_ = 0;
    lastAddress_ = lastLength_ = 0;
  }

 private:
  bool Inside(uint64_t address, uint64_t length) const;

  std::vector<uint8_t> bytes_;
  uint64_t base_ = 0;
  bool open_ = false;
  bool writable_ = true;
  Status failCode_ = kOk;
  uint32_t failCount_ = 0;
  uint32_t reads_ = 0;
  uint32_t writes_ = 0;
  uint64_t lastAddress_ = 0;
  uint64_t lastLength_ = 0;
};

}  // namespace gik
