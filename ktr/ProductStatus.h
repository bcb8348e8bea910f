// Status values of the product layer.
//
// Product-layer operations return llk::Status (unsigned). Besides the kernel
// and engine codes it carries the GenTL codes a producer answered and, in a
// few places, a public code directly; both are negative numbers and travel as
// their 32-bit two's complement, so AsSigned() gives them back unchanged.
#pragma once
#include <cstdint>

#include "KeltraC.h"
#include "gentl/GenTL.h"
#include "llk/core/Status.h"

namespace ktr {

constexpr llk::Status FromSigned(int32_t code) { return static_cast<llk::Status>(code); }
constexpr int32_t AsSigned(llk::Status status) { return static_cast<int32_t>(status); }

// A feature exists but has another data type than the call needs.
inline constexpr llk::Status kTypeMismatch = FromSigned(KtrStatusTypeMismatch);
// A required pointer is null.
inline constexpr llk::Status kNullPointer = FromSigned(KtrStatusNullPointer);
// A producer answered GC_ERR_TIMEOUT.
inline constexpr llk::Status kGenTLTimeout = FromSigned(GC_ERR_TIMEOUT);

}  // namespace ktr
