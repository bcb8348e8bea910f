#include "llk/system/Kernel.h"

#include <atomic>

#include "llk/platform/Clock.h"
#include "llk/platform/LocalSlot.h"
#include "llk/platform/Sync.h"

namespace llk {
namespace {

enum : int { kNeverStarted = 0, kStarting = 1, kUp = 2, kDown = 3 };

// Only constant-initialised state here, so that every static constructor of
// any file may call in before this file's load-time start has run.
constinit std::atomic<int> gState{kNeverStarted};
constinit std::atomic<uint64_t> gStartCounter{0};
constinit std::atomic<void (*)(void*)> gThreadObjectCleanup{nullptr};
constinit platform::LocalSlot gMarkerSlot{};
constinit platform::LocalSlot gThreadObjectSlot{};

void RunThreadObjectCleanup(void* object) {
  if (auto cleanup = gThreadObjectCleanup.load(std::memory_order_acquire)) cleanup(object);
}

Status OpenSlots() {
  // A 0 counter means "not taken yet"; the first start takes it and later
  // restarts keep it, so times since start never jump backwards.
  uint64_t expected = 0;
  gStartCounter.compare_exchange_strong(expected, platform::MonotonicNanoseconds());
  Status status = platform::OpenLocalSlot(&gMarkerSlot, nullptr);
  if (status == kOk) status = platform::OpenLocalSlot(&gThreadObjectSlot, RunThreadObjectCleanup);
  if (status != kOk) {
    platform::CloseLocalSlot(&gMarkerSlot);
    platform::CloseLocalSlot(&gThreadObjectSlot);
  }
  return status;
}

// Up or not; starts the kernel on first use unless it was shut down.
bool EnsureUp() {
  const int state = gState.load(std::memory_order_acquire);
  if (state == kUp) return true;
  if (state == kDown) return false;
  return KernelStartup() == kOk;
}

}  // namespace

Status KernelStartup() {
  for (;;) {
    int state = gState.load(std::memory_order_acquire);
    if (state == kUp) return kOk;
    if (state == kStarting) {
      // Another thread is opening the slots; it finishes quickly.
      platform::YieldToOthers();
      continue;
    }
    if (!gState.compare_exchange_weak(state, kStarting, std::memory_order_acq_rel)) continue;
    const Status status = OpenSlots();
    gState.store(status == kOk ? kUp : state, std::memory_order_release);
    return status == kOk ? kOk : kRefused;
  }
}

void KernelShutdown() {
  for (;;) {
    int state = gState.load(std::memory_order_acquire);
    if (state == kStarting) {
      platform::YieldToOthers();
      continue;
    }
    if (state != kUp) {
      gState.compare_exchange_strong(state, kDown, std::memory_order_acq_rel);
      return;
    }
    if (!gState.compare_exchange_weak(state, kDown, std::memory_order_acq_rel)) continue;
    platform::CloseLocalSlot(&gThreadObjectSlot);
    platform::CloseLocalSlot(&gMarkerSlot);
    return;
  }
}

bool KernelIsUp() { return gState.load(std::memory_order_acquire) == kUp; }

uint64_t KernelStartCounter() {
  EnsureUp();
  uint64_t start = gStartCounter.load(std::memory_order_acquire);
  if (start == 0) {
    // Only when the kernel could not come up at all.
    uint64_t expected = 0;
    gStartCounter.compare_exchange_strong(expected, platform::MonotonicNanoseconds());
    start = gStartCounter.load(std::memory_order_acquire);
  }
  return start;
}

void SetThreadMarker(uint64_t value) {
  if (EnsureUp()) platform::SetLocalSlotValue(gMarkerSlot, reinterpret_cast<void*>(value));
}

uint64_t GetThreadMarker() {
  if (!EnsureUp()) return 0;
  return reinterpret_cast<uint64_t>(platform::LocalSlotValue(gMarkerSlot));
}

void* GetThreadObject() { return EnsureUp() ? platform::LocalSlotValue(gThreadObjectSlot) : nullptr; }

bool SetThreadObject(void* object) {
  return EnsureUp() && platform::SetLocalSlotValue(gThreadObjectSlot, object);
}

void SetThreadObjectCleanup(void (*cleanup)(void* object)) {
  gThreadObjectCleanup.store(cleanup, std::memory_order_release);
}

// Load-time start and unload-time end. The priorities put them before and after
// every ordinary static constructor and destructor of the same module.
__attribute__((constructor(101))) static void KernelLoad() { KernelStartup(); }
__attribute__((destructor(101))) static void KernelUnload() { KernelShutdown(); }

}  // namespace llk
