// The whole road of a feature call: export, argument checks, start-up gate,
// handle lookup, proxy, actor and bridge, over the simulated camera. Beside
// it, in the same run, what it is measured against: the bridge's own cached
// read on the calling thread, and a spinning hand-off between two threads
// (the least a call that changes threads can cost).
//
// Threads(n) runs n callers, each on its own module: the throughput should
// grow with n, since nothing shared serialises calls on different modules.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KeltraC.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cProducer.h"
#include "llk/containers/cObjectList.h"
#include "ktr/devices/cDirectPort.h"
#include "llk/runtime/SpinWait.h"

#define KTR_HEAP_COUNTING_FROM_START false
#include "bench/support/HeapCounter.h"
#include "bench/support/SimCameras.h"
#include "tests/support/FeatureModule.h"

namespace {

constexpr int kModules = 8;

// Modules registered in the library, which is started on the simulator.
struct cModules {
  cCameras cameras;
  llk::Ref<ktr::cDirectPort> port;
  llk::Ref<ktr::cAggregate> environment;
  std::vector<llk::Ref<ktr_test::cFeatureModule>> modules;
  std::vector<KtrHandle> handles;
  llk::Ref<ktr::cFeatures> bridge;  // the same description, for the in-thread read

  bool Open() {
    llk::ScopedPool pool;
    setenv("GENICAM_GENTL64_PATH", SimProducerFolder().c_str(), 1);
    if (KtrStartup() != KtrStatusOk) return false;
    llk::Ref<llk::cObjectList> systems = llk::cObjectList::Create(2, true);
    if (!systems || ktr::cGlobal::Instance()->CollectByKind(ktr::pProxy::kSystemKind, systems) != 0 ||
        systems->Count() == 0) {
      return false;
    }
    auto* system = static_cast<ktr::pProxy*>(systems->ObjectAt(0));
    if (!cameras.Open(system->Environment()->Producer())) return false;
    port = ktr::cDirectPort::Create(cameras.producer, cameras.plain, false);
    environment = ktr::cAggregate::Create(cameras.producer, ktr::cGlobal::Instance());
    if (!port || !environment) return false;
    for (int i = 0; i < kModules; ++i) {
      auto* module = llk::CreateAutoreleased<ktr_test::cFeatureModule>(
          ktr::pProxy::kInterfaceKind, environment.get(), port.get(), true);
      uint64_t handle = 0;
      if (!module || ktr::cGlobal::Instance()->Register(module, &handle) != 0) return false;
      modules.emplace_back(module);
      handles.push_back(reinterpret_cast<KtrHandle>(static_cast<uintptr_t>(handle)));
    }
    bridge = ktr::cFeatures::Create();
    if (!bridge || bridge->BeginLoading() != 0 ||
        bridge->LoadFromPort("Device", port, false, nullptr, nullptr) != 0 ||
        bridge->Finalize() != 0) {
      return false;
    }
    return true;
  }

  static cModules& Get() {
    static cModules* made = [] {
      auto* modules = new cModules();
      if (!modules->Open()) modules->handles.clear();
      return modules;
    }();
    return *made;
  }
};

void CountAllocations(benchmark::State& state, int64_t allocations) {
  state.counters["allocs/op"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

// The bridge's cached integer read on the calling thread (no frame, no actor).
void BM_BridgeGetIntInThread(benchmark::State& state) {
  cModules& m = cModules::Get();
  if (m.handles.empty()) return state.SkipWithError("no modules");
  int64_t value = 0;
  m.bridge->GetInt("Width", &value);
  for (auto _ : state) {
    m.bridge->GetInt("Width", &value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_BridgeGetIntInThread);

// One word handed to a spinning thread and back.
void BM_SpinningHandOff(benchmark::State& state) {
  std::atomic<int> turn{0};
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (turn.load(std::memory_order_acquire) == 1) turn.store(0, std::memory_order_release);
      llk::platform::SpinPause();
    }
  });
  for (auto _ : state) {
    turn.store(1, std::memory_order_release);
    while (turn.load(std::memory_order_acquire) != 0) llk::platform::SpinPause();
  }
  stop = true;
  partner.join();
}
BENCHMARK(BM_SpinningHandOff)->UseRealTime();

// The whole export, each thread on its own module.
void BM_KtrFeatureIntGet(benchmark::State& state) {
  cModules& m = cModules::Get();
  if (m.handles.empty()) return state.SkipWithError("no modules");
  const KtrHandle handle = m.handles[size_t(state.thread_index()) % m.handles.size()];
  int64_t value = 0;
  KtrFeatureIntGet(handle, "Width", &value);  // cached from here on
  gAllocations = 0;
  if (state.thread_index() == 0 && state.threads() == 1) gCounting = true;
  for (auto _ : state) {
    KtrFeatureIntGet(handle, "Width", &value);
    benchmark::DoNotOptimize(value);
  }
  gCounting = false;
  state.SetItemsProcessed(state.iterations());
  if (state.threads() == 1) CountAllocations(state, gAllocations.load());
}
BENCHMARK(BM_KtrFeatureIntGet)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// All threads on one module: calls are served one at a time.
void BM_KtrFeatureIntGetSharedModule(benchmark::State& state) {
  cModules& m = cModules::Get();
  if (m.handles.empty()) return state.SkipWithError("no modules");
  int64_t value = 0;
  for (auto _ : state) {
    KtrFeatureIntGet(m.handles[0], "Width", &value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KtrFeatureIntGetSharedModule)->Threads(1)->Threads(4)->UseRealTime();

// A write through the whole road: the register write to the simulator and
// the invalidation of what depends on it.
void BM_KtrFeatureIntSet(benchmark::State& state) {
  cModules& m = cModules::Get();
  if (m.handles.empty()) return state.SkipWithError("no modules");
  const KtrHandle handle = m.handles[0];
  int64_t width = 256;
  KtrFeatureIntSet(handle, "Width", width);
  gAllocations = 0;
  gCounting = true;
  for (auto _ : state) {
    width = width == 256 ? 272 : 256;
    KtrFeatureIntSet(handle, "Width", width);
  }
  gCounting = false;
  CountAllocations(state, gAllocations.load());
}
BENCHMARK(BM_KtrFeatureIntSet);

void BM_KtrFeatureFloatGet(benchmark::State& state) {
  cModules& m = cModules::Get();
  if (m.handles.empty()) return state.SkipWithError("no modules");
  double value = 0;
  KtrFeatureFloatGet(m.handles[1], "ExposureTime", &value);
  gAllocations = 0;
  gCounting = true;
  for (auto _ : state) {
    KtrFeatureFloatGet(m.handles[1], "ExposureTime", &value);
    benchmark::DoNotOptimize(value);
  }
  gCounting = false;
  CountAllocations(state, gAllocations.load());
}
BENCHMARK(BM_KtrFeatureFloatGet);

// The argument checks alone: answered before the gate.
void BM_KtrFeatureIntGetRefused(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(KtrFeatureIntGet(nullptr, "Width", nullptr));
}
BENCHMARK(BM_KtrFeatureIntGetRefused);

}  // namespace

BENCHMARK_MAIN();
