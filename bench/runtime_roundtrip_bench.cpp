// One request round trip: a caller hands a cRequest to an active object
// through its cObjectWorks and the scheduler, a runner serves it, the caller
// wakes. Measured per trip (median and 99th percentile), with a blocking
// (condition variable) and a spinning hand-off between two threads as
// references, each with the runtime's spinning on and off. The trips also
// count heap allocations: in steady state there are none.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/platform/Clock.h"
#include "llk/platform/PlatformThread.h"
#include "llk/runtime/SpinWait.h"
#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/cObjectWorks.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/cMutex.h"

#include "bench/support/HeapCounter.h"

namespace {

using llk::Status;

// Per-trip times of one run, summarised as counters.
class Samples {
 public:
  explicit Samples(size_t room) { ns_.reserve(room); }
  void Add(uint64_t ns) {
    if (ns_.size() < ns_.capacity()) ns_.push_back(ns);
  }
  void Report(benchmark::State& state) {
    if (ns_.empty()) return;
    std::sort(ns_.begin(), ns_.end());
    state.counters["median_us"] = static_cast<double>(ns_[ns_.size() / 2]) / 1000.0;
    state.counters["p99_us"] = static_cast<double>(ns_[ns_.size() * 99 / 100]) / 1000.0;
  }

 private:
  std::vector<uint64_t> ns_;
};

constexpr size_t kMaxSamples = 1 << 20;

// An active object serving requests from its store, the way actors do: the
// first submission posts one unit of work, which drains the store.
class cServer : public llk::pActiveObject {
 public:
  Status Init() override {
    works_ = llk::Retained(llk::cObjectWorks::Create(8, nullptr));
    return works_ ? llk::kOk : llk::kNoMemory;
  }
  ~cServer() override { llk::ReleaseIf(works_); }

  Status Call(llk::cActiveScheduler* scheduler, llk::cRequest* request) {
    llk::cMutex* lock = works_->Lock();
    lock->Lock();
    Status status = works_->Submit(request, 0);
    if (status == llk::kOk && !scheduled_) {
      scheduled_ = true;
      status = scheduler->Post(this, 0, 0, 0, nullptr, 0);
      if (status != llk::kOk) scheduled_ = false;
    }
    lock->Unlock();
    if (status != llk::kOk) return status;
    return works_->WaitFinished(request, 0);
  }

  Status OnActivation(const uint64_t*, llk::pObject*) override {
    llk::cMutex* lock = works_->Lock();
    for (;;) {
      lock->Lock();
      llk::pObject* object = nullptr;
      if (works_->Take(&object) != llk::kOk) {
        scheduled_ = false;
        lock->Unlock();
        return llk::kOk;
      }
      lock->Unlock();
      auto* request = static_cast<llk::cRequest*>(object);
      request->SetResult(request->Tag() + 1);
      works_->Complete(object);
    }
  }

 private:
  llk::cObjectWorks* works_ = nullptr;
  bool scheduled_ = false;  // under the store's lock
};

// Arg: 1 = adaptive (spinning) waits, 0 = blocking only.
void BM_RequestRoundTrip(benchmark::State& state) {
  const uint32_t savedSpin = llk::SpinLimitNanoseconds();
  llk::SetSpinLimitNanoseconds(state.range(0) ? savedSpin : 0);
  llk::ScopedPool pool;
  llk::Ref<llk::cActiveScheduler> scheduler = llk::cActiveScheduler::Create(
      llk::cActiveScheduler::DefaultConfiguration(), nullptr, nullptr);
  llk::Ref<cServer> server = llk::CreateAutoreleased<cServer>();
  scheduler->Register(server, 0);
  llk::Ref<llk::cRequest> request = llk::cRequest::Create();
  pool.Drain();
  uint32_t tag = 0;
  auto trip = [&] {
    request->SetKindAndTag(10, ++tag);
    request->SetResult(llk::kAborted);
    if (server->Call(scheduler, request) != llk::kOk || request->Result() != tag + 1) {
      state.SkipWithError("request lost");
    }
  };
  for (int i = 0; i < 2000; ++i) trip();  // warm: runner started, spares made
  Samples samples(kMaxSamples);
  const int64_t allocationsBefore = gAllocations.load();
  int64_t trips = 0;
  for (auto _ : state) {
    const uint64_t start = llk::platform::MonotonicNanoseconds();
    trip();
    samples.Add(llk::platform::MonotonicNanoseconds() - start);
    ++trips;
  }
  const int64_t allocations = gAllocations.load() - allocationsBefore;
  samples.Report(state);
  state.counters["allocs_per_trip"] =
      trips ? static_cast<double>(allocations) / static_cast<double>(trips) : 0.0;
  scheduler->UnregisterAll();
  llk::SetSpinLimitNanoseconds(savedSpin);
}
BENCHMARK(BM_RequestRoundTrip)->Arg(1)->Arg(0)->UseRealTime();

// Reference: a blocking hand-off between two threads.
void BM_ConditionVariableHandOff(benchmark::State& state) {
  std::mutex lock;
  std::condition_variable changed;
  uint64_t asked = 0, answered = 0;
  bool stop = false;
  std::thread server([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [&] { return stop || asked != answered; });
      if (stop) return;
      answered = asked;
      changed.notify_all();
    }
  });
  Samples samples(kMaxSamples);
  for (auto _ : state) {
    const uint64_t start = llk::platform::MonotonicNanoseconds();
    std::unique_lock<std::mutex> hold(lock);
    const uint64_t ask = ++asked;
    changed.notify_all();
    changed.wait(hold, [&] { return answered == ask; });
    hold.unlock();
    samples.Add(llk::platform::MonotonicNanoseconds() - start);
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
    changed.notify_all();
  }
  server.join();
  samples.Report(state);
}
BENCHMARK(BM_ConditionVariableHandOff)->UseRealTime();

// Reference: a spinning hand-off between two threads.
void BM_SpinningHandOff(benchmark::State& state) {
  std::atomic<uint64_t> asked{0}, answered{0};
  std::atomic<bool> stop{false};
  std::thread server([&] {
    uint64_t seen = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      const uint64_t ask = asked.load(std::memory_order_acquire);
      if (ask != seen) {
        seen = ask;
        answered.store(ask, std::memory_order_release);
      } else {
        llk::platform::SpinPause();
      }
    }
  });
  Samples samples(kMaxSamples);
  uint64_t ask = 0;
  for (auto _ : state) {
    const uint64_t start = llk::platform::MonotonicNanoseconds();
    asked.store(++ask, std::memory_order_release);
    while (answered.load(std::memory_order_acquire) != ask) llk::platform::SpinPause();
    samples.Add(llk::platform::MonotonicNanoseconds() - start);
  }
  stop.store(true);
  server.join();
  samples.Report(state);
}
BENCHMARK(BM_SpinningHandOff)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
