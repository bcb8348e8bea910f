// Byte order between the network (big-endian) and this machine, on values in
// memory, converted in place. Null pointers are ignored.
#pragma once
#include <bit>
#include <cstdint>

namespace llk {

namespace detail {
template <class T>
inline void SwapToBig(T* value) {
  if constexpr (std::endian::native == std::endian::little) {
    if (!value) return;
    if constexpr (sizeof(T) == 2) *value = __builtin_bswap16(*value);
    if constexpr (sizeof(T) == 4) *value = __builtin_bswap32(*value);
    if constexpr (sizeof(T) == 8) *value = __builtin_bswap64(*value);
  }
}
}  // namespace detail

inline void NetToHost16(uint16_t* value) { detail::SwapToBig(value); }
inline void NetToHost32(uint32_t* value) { detail::SwapToBig(value); }
inline void NetToHost64(uint64_t* value) { detail::SwapToBig(value); }
inline void HostToNet16(uint16_t* value) { detail::SwapToBig(value); }
inline void HostToNet32(uint32_t* value) { detail::SwapToBig(value); }
inline void HostToNet64(uint64_t* value) { detail::SwapToBig(value); }

}  // namespace llk
