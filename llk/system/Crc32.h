#pragma once
#include <cstddef>
#include <cstdint>

namespace llk {

// CRC-32 with the reflected standard polynomial and initial value 0xFFFFFFFF,
// without the final complement (so it is the complement of the common CRC-32).
// A null pointer or an empty range gives 0xFFFFFFFF.
uint32_t Crc32(const void* bytes, size_t length);
// The same over a NUL-terminated text.
uint32_t Crc32Text(const char* text);

}  // namespace llk
