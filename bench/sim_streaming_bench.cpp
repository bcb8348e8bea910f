// Free-running streaming from the simulated producer: 64x64 Mono8 frames
// delivered, waited for and queued again, with the heap allocations per frame
// counted through a malloc hook over the whole process (producer included).
//
// The producer is found beside this executable (../sim/KeltraSim.cti) or at
// the path in KELTRA_SIM_CTI.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "gentl/GenTL.h"

#include "bench/support/HeapCounter.h"
#include "bench/support/SimProducerPath.h"

namespace {


struct cProducer {
// clang-format off
#define KSIM_BENCH_FUNCTIONS(X) \
  X(GCInitLib) X(GCCloseLib) X(TLOpen) X(TLClose) X(TLUpdateInterfaceList) \
  X(TLOpenInterface) X(IFClose) X(IFUpdateDeviceList) X(IFOpenDevice) X(DevClose) \
  X(DevGetDataStreamID) X(DevOpenDataStream) X(DSClose) X(DSGetInfo) X(DSAnnounceBuffer) \
  X(DSQueueBuffer) X(DSRevokeBuffer) X(DSFlushQueue) X(DSStartAcquisition) X(DSStopAcquisition) \
  X(GCRegisterEvent) X(GCUnregisterEvent) X(EventGetData) X(UnionCreate) X(UnionDelete) \
  X(UnionLinkup) X(UnionWait)
// clang-format on
#define KSIM_BENCH_MEMBER(name) P##name name = nullptr;
  KSIM_BENCH_FUNCTIONS(KSIM_BENCH_MEMBER)
#undef KSIM_BENCH_MEMBER
  void *module = nullptr;

  bool Load() {
    module = dlopen(SimProducerPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
      return false;
#define KSIM_BENCH_BIND(name) name = reinterpret_cast<P##name>(dlsym(module, #name));
    KSIM_BENCH_FUNCTIONS(KSIM_BENCH_BIND)
#undef KSIM_BENCH_BIND
    return GCInitLib && EventGetData && DSQueueBuffer;
  }
};

// One camera of 64x64 Mono8, free-running, from a configuration file.
constexpr const char *kConfig = R"(<KeltraSim>
  <Interface id="BENCH-0" tlType="GEV">
    <Camera id="BenchCam" width="64" height="64" sensorWidth="64" sensorHeight="64" pixelFormat="Mono8" freeRun="true" url="local"/>
  </Interface>
</KeltraSim>
)";

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// How the consumer learns of a filled buffer.
enum class eWait { Event, Union };

// Waits for buffers, queues them again, and counts frames and allocations.
void Stream(benchmark::State &state, eWait how) {
  static cProducer p;
  if (!p.module && !p.Load()) {
    state.SkipWithError(("cannot load " + SimProducerPath()).c_str());
    return;
  }
  const uint64_t allocationsAtStart = gAllocations.load();
  char configPath[] = "/tmp/ksim_bench_XXXXXX";
  const int fd = mkstemp(configPath);
  if (fd < 0 || write(fd, kConfig, std::char_traits<char>::length(kConfig)) < 0) {
    state.SkipWithError("cannot write the configuration");
    return;
  }
  close(fd);
  setenv("KELTRA_SIM_CONFIG", configPath, 1);
  TL_HANDLE tl = nullptr;
  IF_HANDLE iface = nullptr;
  DEV_HANDLE dev = nullptr;
  DS_HANDLE ds = nullptr;
  EVENT_HANDLE event = nullptr;
  UNION_HANDLE group = nullptr;
  char id[128] = {};
  size_t size = sizeof id;
  bool ok = p.GCInitLib() == GC_ERR_SUCCESS && p.TLOpen(&tl) == GC_ERR_SUCCESS &&
            p.TLUpdateInterfaceList(tl, nullptr, 0) == GC_ERR_SUCCESS &&
            p.TLOpenInterface(tl, "BENCH-0", &iface) == GC_ERR_SUCCESS &&
            p.IFUpdateDeviceList(iface, nullptr, 0) == GC_ERR_SUCCESS &&
            p.IFOpenDevice(iface, "BenchCam", DEVICE_ACCESS_CONTROL, &dev) == GC_ERR_SUCCESS &&
            p.DevGetDataStreamID(dev, 0, id, &size) == GC_ERR_SUCCESS &&
            p.DevOpenDataStream(dev, id, &ds) == GC_ERR_SUCCESS &&
            p.GCRegisterEvent(ds, EVENT_NEW_BUFFER, &event) == GC_ERR_SUCCESS;
  unsetenv("KELTRA_SIM_CONFIG");
  std::remove(configPath);
  size_t payload = 0;
  size = sizeof payload;
  INFO_DATATYPE type = 0;
  ok = ok && p.DSGetInfo(ds, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size) == GC_ERR_SUCCESS && payload == 64 * 64;
  constexpr size_t kBuffers = 16;
  std::vector<std::vector<uint8_t>> memory(kBuffers, std::vector<uint8_t>(payload ? payload : 1));
  std::vector<BUFFER_HANDLE> buffers(kBuffers);
  for (size_t i = 0; ok && i < kBuffers; ++i)
    ok = p.DSAnnounceBuffer(ds, memory[i].data(), payload, nullptr, &buffers[i]) == GC_ERR_SUCCESS &&
         p.DSQueueBuffer(ds, buffers[i]) == GC_ERR_SUCCESS;
  ok = ok && p.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE) == GC_ERR_SUCCESS;
  if (!ok) {
    state.SkipWithError("set-up failed");
  } else if (uint64_t(gAllocations.load()) == allocationsAtStart) {
    state.SkipWithError("the allocation hook sees nothing");
  } else if (how == eWait::Union && (!p.UnionCreate || p.UnionCreate(&group) != GC_ERR_SUCCESS ||
                                     p.UnionLinkup(group, event) != GC_ERR_SUCCESS)) {
    state.SkipWithError("no union");
  } else {
    uint64_t frames = 0, failures = 0;
    const uint64_t allocationsBefore = gAllocations.load();
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
      EVENT_NEW_BUFFER_DATA data{};
      size_t n = sizeof data;
      EVENT_HANDLE signalled = event;
      // The library's union listener: wait on the union, then take the entry without waiting.
      const bool got = how == eWait::Union ? p.UnionWait(group, &signalled, 5000) == GC_ERR_SUCCESS &&
                                                 p.EventGetData(signalled, &data, &n, 0) == GC_ERR_SUCCESS
                                           : p.EventGetData(event, &data, &n, 5000) == GC_ERR_SUCCESS;
      if (!got || p.DSQueueBuffer(ds, data.BufferHandle) != GC_ERR_SUCCESS) {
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
    p.DSStopAcquisition(ds, ACQ_STOP_FLAGS_KILL);
  }
  if (group)
    p.UnionDelete(group);
  if (ds) {
    p.DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD);
    for (BUFFER_HANDLE b : buffers)
      if (b)
        p.DSRevokeBuffer(ds, b, nullptr, nullptr);
    if (event)
      p.GCUnregisterEvent(ds, EVENT_NEW_BUFFER);
    p.DSClose(ds);
  }
  if (dev)
    p.DevClose(dev);
  if (iface)
    p.IFClose(iface);
  if (tl)
    p.TLClose(tl);
  p.GCCloseLib();
}
void BM_FreeRunning64x64Mono8(benchmark::State &state) { Stream(state, eWait::Event); }
void BM_FreeRunning64x64Mono8ThroughUnion(benchmark::State &state) { Stream(state, eWait::Union); }
BENCHMARK(BM_FreeRunning64x64Mono8)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FreeRunning64x64Mono8ThroughUnion)->MinTime(2.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
