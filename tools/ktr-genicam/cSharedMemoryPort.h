// The memory every Port of a description shares in ktr-genicam: a memory image
// (its bytes from address 0; accesses beyond it fail), or a pattern memory in
// which every address reads a byte derived from the address until written.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gik/pPort.h"

namespace ktrtool {

class cSharedMemoryPort final : public gik::pPort {
 public:
  // Image mode over the given bytes.
  explicit cSharedMemoryPort(std::vector<uint8_t> image) : image_(std::move(image)) {}
  // Pattern mode.
  cSharedMemoryPort() : pattern_(true) {}

  static uint8_t PatternByte(uint64_t address) {
    return static_cast<uint8_t>((static_cast<uint32_t>(address) * 2654435761u) >> 24);
  }

  bool IsWritable() override { return true; }
  gik::Status Read(uint64_t address, uint64_t length, void* buffer, uint64_t* done) override;
  gik::Status Write(uint64_t address, uint64_t length, const void* buffer, uint64_t* done) override;

 private:
  bool InImage(uint64_t address, uint64_t length) const {
    return address <= image_.size() && length <= image_.size() - address;
  }

  bool pattern_ = false;
  std::vector<uint8_t> image_;
  std::unordered_map<uint64_t, uint8_t> written_;  // pattern mode
};

}  // namespace ktrtool
