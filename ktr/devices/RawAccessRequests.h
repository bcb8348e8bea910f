// The camera's raw access requests (kind, tag) and their payloads, shared by
// the camera proxy and the camera actor: memory blocks and batches of 32-bit
// registers through the camera's remote device port.
#pragma once
#include <cstdint>

namespace ktr {

// 11: a block of memory; 12: a batch of registers. Tag 14 reads, 15 writes.
inline constexpr uint32_t kMemoryRequest = 11;
inline constexpr uint32_t kRegistersRequest = 12;
inline constexpr uint32_t kTagRawRead = 14;
inline constexpr uint32_t kTagRawWrite = 15;

// size: in the buffer's size, out the bytes moved (on success).
struct cMemoryPayload {
  uint64_t address;
  uint32_t size;
  void* buffer;
};

// Each data slot is 64 bits; a register travels in its lower 4 bytes.
// count: in the number of registers, out the number completed (on success).
struct cRegistersPayload {
  const uint64_t* addresses;
  uint64_t* data;
  uint32_t count;
};

}  // namespace ktr
