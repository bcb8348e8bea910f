// Free-running streaming from the simulated producer: 64x64 Mono8 frames
// delivered, waited for and queued again, with the heap allocations per frame
// counted through a malloc hook over the whole process (producer included).
//
// The producer is found beside this executable (../sim/KeltraSim.cti) or at
// the path in KELTRA_SIM_CTI.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "gentl/GenTL.h"

#include "bench/support/BareSimStream.h"
#include "bench/support/HeapCounter.h"
#include "bench/support/ProcessCpu.h"
#include "bench/support/SimProducerPath.h"

namespace {

// One camera of 64x64 Mono8, free-running, from a configuration file.
constexpr const char *kConfig = R"(<KeltraSim>
  <Interface id="BENCH-0" tlType="GEV">
    <Camera id="BenchCam" width="64" height="64" sensorWidth="64" sensorHeight="64" pixelFormat="Mono8" freeRun="true" url="local"/>
  </Interface>
</KeltraSim>
)";

// How the consumer learns of a filled buffer.
enum class eWait { Event, Union };

// Waits for buffers, queues them again, and counts frames and allocations.
void Stream(benchmark::State &state, eWait how) {
  if (!cBareSim::Get()) {
    state.SkipWithError(("cannot load " + SimProducerPath()).c_str());
    return;
  }
  const uint64_t allocationsAtStart = gAllocations.load();
  const std::string configPath = WriteTempFile("/tmp/ksim_bench_XXXXXX", kConfig);
  if (configPath.empty()) {
    state.SkipWithError("cannot write the configuration");
    return;
  }
  constexpr size_t kBuffers = 16;
  cBareStream stream;
  const bool opened = stream.Open(configPath.c_str(), "BENCH-0", "BenchCam", 0, kBuffers, how == eWait::Union);
  std::remove(configPath.c_str());
  if (!opened || stream.memory.empty() || stream.memory[0].size() != 64 * 64 || !stream.Start()) {
    state.SkipWithError("set-up failed");
  } else if (uint64_t(gAllocations.load()) == allocationsAtStart) {
    state.SkipWithError("the allocation hook sees nothing");
  } else {
    cBareSim &p = *stream.p;
    uint64_t frames = 0, failures = 0;
    const uint64_t allocationsBefore = gAllocations.load();
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
      EVENT_NEW_BUFFER_DATA data{};
      size_t n = sizeof data;
      EVENT_HANDLE signalled = stream.event;
      // The library's union listener: wait on the union, then take the entry without waiting.
      const bool got = how == eWait::Union ? p.UnionWait(stream.group, &signalled, 5000) == GC_ERR_SUCCESS &&
                                                 p.EventGetData(signalled, &data, &n, 0) == GC_ERR_SUCCESS
                                           : p.EventGetData(stream.event, &data, &n, 5000) == GC_ERR_SUCCESS;
      if (!got || p.DSQueueBuffer(stream.ds, data.BufferHandle) != GC_ERR_SUCCESS) {
        ++failures;
        continue;
      }
      ++frames;
    }
    const uint64_t allocations = gAllocations.load() - allocationsBefore;
    // CPU time of every thread (consumer and producer) per frame: 1e6 / this is the rate one core could carry.
    const double cpuPerFrame = frames ? (ProcessCpuSeconds() - cpuBefore) / double(frames) : 0.0;
    state.counters["cpu_us/frame"] = cpuPerFrame * 1e6;
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = frames ? double(allocations) / double(frames) : 0.0;
    state.counters["failures"] = double(failures);
  }
}
void BM_FreeRunning64x64Mono8(benchmark::State &state) { Stream(state, eWait::Event); }
void BM_FreeRunning64x64Mono8ThroughUnion(benchmark::State &state) { Stream(state, eWait::Union); }
BENCHMARK(BM_FreeRunning64x64Mono8)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FreeRunning64x64Mono8ThroughUnion)->MinTime(2.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
