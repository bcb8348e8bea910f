// A whole start of the library on the simulated producer up to the first
// interface listing, and a whole shutdown: loading the producer, the
// supervisor and the system module, the first enumeration, and taking it
// all down again (threads joined, producer unloaded).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "KeltraC.h"
#include "bench/support/SimProducerPath.h"

namespace {

bool StartAndList() {
  if (KtrStartup() != KtrStatusOk) return false;
  KtrInterfaceInfo records[4];
  uint32_t found = 0;
  return KtrInterfacesList(records, 4, &found, sizeof(KtrInterfaceInfo)) == KtrStatusOk &&
         found == 2;
}

void BM_StartupToFirstList(benchmark::State& state) {
  setenv("GENICAM_GENTL64_PATH", SimProducerFolder().c_str(), 1);
  for (auto _ : state) {
    if (!StartAndList()) return state.SkipWithError("start failed");
    state.PauseTiming();
    KtrShutdown();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToFirstList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Shutdown(benchmark::State& state) {
  setenv("GENICAM_GENTL64_PATH", SimProducerFolder().c_str(), 1);
  for (auto _ : state) {
    state.PauseTiming();
    const bool started = StartAndList();
    state.ResumeTiming();
    if (!started) return state.SkipWithError("start failed");
    KtrShutdown();
  }
}
BENCHMARK(BM_Shutdown)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
