// The edges of the library that no C++ exception may pass: every export and
// the serving of a module's requests end in catch (...) and answer with the
// status of what they caught. The library reports failures as statuses; an
// exception that gets this far comes from an allocation (std::bad_alloc) or
// a fault, and is no reason to end the caller's process.
#pragma once
#include "llk/core/Status.h"

namespace ktr {

// Only inside a handler: the status of the exception being handled, 2 (out
// of memory, the public -14) for std::bad_alloc and the public -1 for any
// other, after a trace line naming where it was caught.
llk::Status CaughtStatus(const char* where) noexcept;

}  // namespace ktr
