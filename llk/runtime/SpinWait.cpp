/*
 * Holds the process-wide spin limit, chosen from the processor count on first use unless it was
 * set before.
 */
#include "llk/runtime/SpinWait.h"

#include <atomic>

namespace llk {
namespace {

constexpr uint32_t kDefaultSpinNanoseconds = 20000;
constexpr uint32_t kUnset = 0xFFFFFFFFu;
constinit std::atomic<uint32_t> gSpinLimit{kUnset};

}  // namespace

uint32_t SpinLimitNanoseconds() {
  uint32_t limit = gSpinLimit.load(std::memory_order_relaxed);
  if (limit == kUnset) {
    limit = platform::UsableProcessorCount() > 1 ? kDefaultSpinNanoseconds : 0;
    uint32_t expected = kUnset;
    // Stores the default only if still unset, so a limit set meanwhile wins; the reload picks it
    // up.
    gSpinLimit.compare_exchange_strong(expected, limit, std::memory_order_relaxed);
    limit = gSpinLimit.load(std::memory_order_relaxed);
  }
  return limit;
}

void SetSpinLimitNanoseconds(uint32_t nanoseconds) {
  gSpinLimit.store(nanoseconds == kUnset ? kUnset - 1 : nanoseconds, std::memory_order_relaxed);
}

}  // namespace llk
