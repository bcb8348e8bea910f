/*
 * Computes the checksum a byte at a time through a table built at compile time.
 */
#include "llk/system/Crc32.h"

#include <array>
#include <cstring>

namespace llk {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // For n = 128, seven shifts bring the bit down to 1 and the eighth step yields 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32(const void* bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  if (!bytes) return crc;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32Text(const char* text) { return text ? Crc32(text, std::strlen(text)) : 0xFFFFFFFFu; }

}  // namespace llk
