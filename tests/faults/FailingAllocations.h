// Allocation failures on demand, for the tests of this binary, which
// replaces the global operator new and delete (in FailingAllocations.cpp).
//
// Armed on a thread, the n-th allocation that thread then makes through a
// throwing form of operator new fails with std::bad_alloc, as it would when
// memory runs out. Other threads and the nothrow forms are never failed.
#pragma once
#include <cstdint>

namespace ktr_faults {

// Arms the calling thread: its n-th throwing allocation from now fails
// (n = 0 disarms).
void FailAllocation(uint32_t n);
// The armed failure happened (since the last FailAllocation).
bool AllocationFailed();
// The throwing allocations the calling thread made since the last
// FailAllocation (the failed one included).
uint32_t AllocationsSeen();

}  // namespace ktr_faults
