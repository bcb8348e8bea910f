// Posting throughput through one scheduler (units of work per second with
// 1, 2 and 6 runners and 1 or 64 active objects), heap allocations per posted
// unit in steady state, and the CPU an idle scheduler uses.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/platform/PlatformThread.h"
#include "llk/platform/Sync.h"
#include "llk/runtime/cActiveScheduler.h"

#include "bench/support/HeapCounter.h"
#include "bench/support/ProcessCpu.h"

namespace {

using llk::Status;

class cCounter : public llk::pActiveObject {
 public:
  Status Init() override { return llk::kOk; }
  Status Init(std::atomic<uint64_t>* served) {
    served_ = served;
    return llk::kOk;
  }
  Status OnActivation(const uint64_t*, llk::pObject*) override {
    served_->fetch_add(1, std::memory_order_relaxed);
    return llk::kOk;
  }

 private:
  std::atomic<uint64_t>* served_ = nullptr;
};

// Units posted per benchmark iteration; the iteration ends when all ran.
constexpr uint64_t kBatch = 4096;

// Args: runners (minimum = maximum), active objects.
void BM_PostingThroughput(benchmark::State& state) {
  const auto runners = static_cast<uint32_t>(state.range(0));
  const auto count = static_cast<size_t>(state.range(1));
  llk::ScopedPool pool;
  llk::Ref<llk::cActiveScheduler> scheduler = llk::cActiveScheduler::Create(
      llk::cActiveScheduler::Configuration{runners, runners, 5, 150, 4}, nullptr, nullptr);
  std::atomic<uint64_t> served{0};
  std::vector<llk::Ref<cCounter>> objects;
  for (size_t i = 0; i < count; ++i) {
    objects.emplace_back(llk::CreateAutoreleased<cCounter>(&served));
    scheduler->Register(objects.back(), 0);
  }
  pool.Drain();
  uint64_t posted = 0;
  auto batch = [&] {
    for (uint64_t i = 0; i < kBatch; ++i) {
      if (scheduler->Post(objects[i % count], i, 0, 0, nullptr, 0) != llk::kOk) {
        state.SkipWithError("post refused");
        return;
      }
    }
    posted += kBatch;
    while (served.load(std::memory_order_acquire) != posted) llk::platform::YieldToOthers();
  };
  // Warm: runners started, spare units made for the deepest backlog.
  for (int i = 0; i < 16; ++i) batch();
  const int64_t allocationsBefore = gAllocations.load();
  for (auto _ : state) batch();
  const int64_t allocations = gAllocations.load() - allocationsBefore;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
  state.counters["allocs_per_unit"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * kBatch);
  scheduler->UnregisterAll();
}
BENCHMARK(BM_PostingThroughput)
    ->ArgNames({"runners", "objects"})
    ->Args({1, 1})
    ->Args({1, 64})
    ->Args({2, 1})
    ->Args({2, 64})
    ->Args({6, 1})
    ->Args({6, 64})
    ->UseRealTime();

// CPU per second of wall time while the calling thread sleeps.
void MeasureIdleCpu(benchmark::State& state) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cpu += ProcessCpuSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  }
  state.counters["cpu_us_per_s"] = wall > 0 ? cpu / wall * 1e6 : 0;
}

// The same process without a scheduler: what measuring alone costs.
void BM_IdleBaselineCpu(benchmark::State& state) { MeasureIdleCpu(state); }
BENCHMARK(BM_IdleBaselineCpu)->Iterations(2)->UseRealTime();

// A scheduler at its minimum of runners with nothing to do: CPU per second.
void BM_IdleSchedulerCpu(benchmark::State& state) {
  llk::ScopedPool pool;
  llk::Ref<llk::cActiveScheduler> scheduler = llk::cActiveScheduler::Create(
      llk::cActiveScheduler::Configuration{2, 6, 5, 150, 4}, nullptr, nullptr);
  std::atomic<uint64_t> served{0};
  llk::Ref<cCounter> object = llk::CreateAutoreleased<cCounter>(&served);
  scheduler->Register(object, 0);
  // Start runners, then let the extra ones retire.
  for (int i = 0; i < 64; ++i) scheduler->Post(object, 0, 0, 0, nullptr, 0);
  while (served.load() != 64) llk::platform::YieldToOthers();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  MeasureIdleCpu(state);
  llk::cActiveScheduler::Statistics statistics{};
  scheduler->GetStatistics(&statistics);
  state.counters["runners"] = statistics.idle + statistics.busy;
  scheduler->UnregisterAll();
}
BENCHMARK(BM_IdleSchedulerCpu)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
