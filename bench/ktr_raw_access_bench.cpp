// Raw access to the simulated GigE Vision camera through the exports: one
// 4-byte memory read, and register batches of 1 and 16 in one producer call
// each. Every call is a request to the camera's actor and a producer call.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "KeltraC.h"
#include "bench/support/SimProducerPath.h"

namespace {

struct cSession {
  cSession() {
    setenv("GENICAM_GENTL64_PATH", SimProducerFolder().c_str(), 1);
    if (KtrStartup() == KtrStatusOk) KtrCameraOpen("SimCam-GEV-1", KtrAccessControl, &camera);
  }
  ~cSession() {
    if (camera) KtrCameraClose(camera);
    KtrShutdown();
  }
  KtrHandle camera = nullptr;
};

void BM_MemoryRead4(benchmark::State& state) {
  cSession s;
  if (!s.camera) return state.SkipWithError("no simulated camera");
  uint8_t bytes[4];
  uint32_t done = 0;
  for (auto _ : state) {
    if (KtrMemoryRead(s.camera, 0x20000, sizeof bytes, bytes, &done) != KtrStatusOk) {
      return state.SkipWithError("read failed");
    }
  }
}
BENCHMARK(BM_MemoryRead4);

void BM_RegistersRead(benchmark::State& state) {
  cSession s;
  if (!s.camera) return state.SkipWithError("no simulated camera");
  const auto count = static_cast<uint32_t>(state.range(0));
  uint64_t addresses[16];
  uint64_t data[16];
  for (uint32_t i = 0; i < 16; ++i) addresses[i] = 0x20000 + 4 * i;
  uint32_t done = 0;
  for (auto _ : state) {
    if (KtrRegistersRead(s.camera, count, addresses, data, &done) != KtrStatusOk) {
      return state.SkipWithError("read failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RegistersRead)->Arg(1)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
