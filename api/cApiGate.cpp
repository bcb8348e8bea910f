#include "cApiGate.h"

namespace ktr {

cApiGate::cStripe& cApiGate::MyStripe() {
  // Threads take stripes in turn, so a few busy threads rarely share one.
  static thread_local uint32_t tIndex = UINT32_MAX;
  if (tIndex == UINT32_MAX) tIndex = nextStripe_.fetch_add(1, std::memory_order_relaxed) % kStripes;
  return stripes_[tIndex];
}

KtrStatus cApiGate::Enter() {
  cStripe& stripe = MyStripe();
  stripe.inside.fetch_add(1, std::memory_order_seq_cst);
  const uint32_t state = state_.load(std::memory_order_seq_cst);
  if (state == kStarted) return KtrStatusOk;
  Leave();
  if (state & kShuttingDown) return KtrStatusCallNotAllowed;
  return KtrStatusNotStarted;
}

void cApiGate::Leave() {
  MyStripe().inside.fetch_sub(1, std::memory_order_seq_cst);
  if (state_.load(std::memory_order_seq_cst) & kClosed) {
    // A closer may be waiting for this call.
    std::lock_guard<std::mutex> hold(drainLock_);
    drained_.notify_all();
  }
}

void cApiGate::SetBit(uint32_t bit, bool on) {
  if (on) {
    state_.fetch_or(bit, std::memory_order_seq_cst);
  } else {
    state_.fetch_and(~bit, std::memory_order_seq_cst);
  }
}

void cApiGate::SetStarted(bool started) { SetBit(kStarted, started); }

bool cApiGate::IsStarted() const { return (state_.load() & kStarted) != 0; }

void cApiGate::SetShuttingDown(bool shuttingDown) { SetBit(kShuttingDown, shuttingDown); }

bool cApiGate::IsShuttingDown() const { return (state_.load() & kShuttingDown) != 0; }

uint32_t cApiGate::InsideCount() const {
  int64_t inside = 0;
  // Every thread enters and leaves on its own stripe, so the sum is exact.
  for (const cStripe& stripe : stripes_) inside += stripe.inside.load(std::memory_order_seq_cst);
  return inside > 0 ? static_cast<uint32_t>(inside) : 0;
}

void cApiGate::CloseAndDrain() {
  SetBit(kClosed, true);
  std::unique_lock<std::mutex> hold(drainLock_);
  drained_.wait(hold, [&] { return InsideCount() == 0; });
}

void cApiGate::Reopen() { SetBit(kClosed, false); }

}  // namespace ktr
