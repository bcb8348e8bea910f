// Writing info-query answers the GenTL way: size query with a null buffer,
// GC_ERR_BUFFER_TOO_SMALL, strings with their terminating NUL.
#pragma once
#include <cstring>
#include <string>

#include "gentl/GenTL.h"

namespace sim {

// Each call ends in one of three ways: size reported, buffer too small, or value copied. In all
// three piSize holds the size needed, so a caller can allocate and repeat.
inline GC_ERROR WriteInfo(INFO_DATATYPE type, const void *value, size_t valueSize, INFO_DATATYPE *piType,
                          void *pBuffer, size_t *piSize) {
  if (!piSize)
    return GC_ERR_INVALID_PARAMETER;
  // Written before the size is judged, so a size query and a too-small answer also deliver the
  // type.
  if (piType)
    *piType = type;
  if (!pBuffer) {
    *piSize = valueSize;
    return GC_ERR_SUCCESS;
  }
  // "KeltraSim" needs 10 bytes with its NUL: given 9, the caller gets 10 back and an untouched
  // buffer, never a truncated text.
  if (*piSize < valueSize) {
    *piSize = valueSize;
    return GC_ERR_BUFFER_TOO_SMALL;
  }
  if (valueSize)
    std::memcpy(pBuffer, value, valueSize);
  *piSize = valueSize;
  return GC_ERR_SUCCESS;
}

inline GC_ERROR InfoString(const std::string &text, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) {
  return WriteInfo(INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, piType, pBuffer, piSize);
}

// The address of the local copy is enough because WriteInfo copies before returning. T must have
// the width that type promises.
template <typename T>
inline GC_ERROR InfoValue(INFO_DATATYPE type, T value, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) {
  return WriteInfo(type, &value, sizeof value, piType, pBuffer, piSize);
}

// Writes the pointer itself, not what it points to.
inline GC_ERROR InfoPtr(const void *value, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) {
  return InfoValue(INFO_DATATYPE_PTR, value, piType, pBuffer, piSize);
}
inline GC_ERROR InfoSize(size_t value, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) {
  return InfoValue(INFO_DATATYPE_SIZET, value, piType, pBuffer, piSize);
}
inline GC_ERROR InfoU64(uint64_t value, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) {
  return InfoValue(INFO_DATATYPE_UINT64, value, piType, pBuffer, piSize);
}
// Converted to uint8_t so that exactly one byte, 0 or 1, is written.
inline GC_ERROR InfoBool(bool value, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) {
  return InfoValue(INFO_DATATYPE_BOOL8, static_cast<uint8_t>(value ? 1 : 0), piType, pBuffer, piSize);
}
inline GC_ERROR InfoI32(int32_t value, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) {
  return InfoValue(INFO_DATATYPE_INT32, value, piType, pBuffer, piSize);
}
inline GC_ERROR InfoU32(uint32_t value, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) {
  return InfoValue(INFO_DATATYPE_UINT32, value, piType, pBuffer, piSize);
}

} // namespace sim
