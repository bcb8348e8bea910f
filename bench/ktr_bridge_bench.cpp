// The feature bridge over the simulated camera: a cached integer read by
// name next to the engine's own read, integer writes with their heap
// allocations counted, and fetching and loading the camera's description
// through its port (plain, ZIP, file) next to loading the same text from
// memory.
//
// The producer is found beside this executable (../sim/KeltraSim.cti) or at
// the path in KELTRA_SIM_CTI.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gik/cValue.h"
#include "gik/pNode.h"
#include "gik/testing/cByteArrayPort.h"
#include "ktr/actors/cProducer.h"
#include "ktr/devices/ZipArchive.h"
#include "ktr/devices/cDirectPort.h"
#include "ktr/devices/cFeatures.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "sim/SimCameraRegisters.h"

#define KTR_HEAP_COUNTING_FROM_START false
#include "bench/support/HeapCounter.h"
#include "bench/support/SimCameras.h"

namespace {


llk::Ref<ktr::cFeatures> LoadThroughPort(PORT_HANDLE remote) {
  cCameras& cameras = cCameras::Get();
  llk::Ref<ktr::cFeatures> features = ktr::cFeatures::Create();
  llk::Ref<ktr::cDirectPort> port = ktr::cDirectPort::Create(cameras.producer, remote, false);
  if (!features || !port || features->BeginLoading() != 0 ||
      features->LoadFromPort("Device", port, false, nullptr, nullptr) != 0 ||
      features->Finalize() != 0) {
    return nullptr;
  }
  return features;
}

// The plain camera's description text, read once through its port.
const std::string& DescriptionText() {
  static const std::string text = [] {
    cCameras& cameras = cCameras::Get();
    llk::ScopedPool pool;
    llk::Ref<ktr::cDirectPort> port = ktr::cDirectPort::Create(cameras.producer, cameras.plain, false);
    uint64_t size = 0;
    bool zipped = false;
    if (!port || port->ReadDescription(nullptr, &size, &zipped) != 0) return std::string();
    std::string bytes(size, '\0');
    if (port->ReadDescription(bytes.data(), &size, &zipped) != 0) return std::string();
    bytes.resize(size);
    return bytes;
  }();
  return text;
}

// The same description over memory (the plain camera's registers are
// big-endian): what the engine and the bridge cost without the producer.
llk::Ref<ktr::cFeatures> LoadFromMemory() {
  llk::Ref<ktr::cFeatures> features = ktr::cFeatures::Create();
  // The camera's register space, with the sensor size the limits derive from.
  llk::Ref<gik::cByteArrayPort> port = gik::cByteArrayPort::Create(sim::kFeatureAreaEnd);
  if (!port || !port->Poke(sim::kRegSensorWidth, {0, 0, 0x05, 0x00}) ||
      !port->Poke(sim::kRegSensorHeight, {0, 0, 0x04, 0x00})) {
    return nullptr;
  }
  if (!features || features->BeginLoading() != 0 ||
      features->LoadFromText("Device", port, DescriptionText().c_str()) != 0 ||
      features->Finalize() != 0) {
    return nullptr;
  }
  return features;
}

void CountAllocations(benchmark::State& state, int64_t before) {
  gCounting.store(false);
  state.counters["allocs/op"] = benchmark::Counter(
      double(gAllocations.load() - before) / double(state.iterations()));
}

void BM_EngineGetIntCached(benchmark::State& state) {
  if (!cCameras::Get().producer) return state.SkipWithError("no producer");
  llk::ScopedPool pool;
  llk::Ref<ktr::cFeatures> features = LoadThroughPort(cCameras::Get().zipped);
  if (!features) return state.SkipWithError("load failed");
  gik::pNode* width = features->Runtime()->FindNode("Width", true);
  gik::cValue* value = nullptr;
  width->GetValue(features->Runtime(), &value, nullptr);
  int64_t sum = 0;
  for (auto _ : state) {
    width->GetValue(features->Runtime(), &value, nullptr);
    sum += value->AsInt64();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EngineGetIntCached);

void BM_BridgeGetIntCached(benchmark::State& state) {
  if (!cCameras::Get().producer) return state.SkipWithError("no producer");
  llk::ScopedPool pool;
  llk::Ref<ktr::cFeatures> features = LoadThroughPort(cCameras::Get().zipped);
  if (!features) return state.SkipWithError("load failed");
  int64_t value = 0, sum = 0;
  features->GetInt("Width", &value);
  gAllocations.store(0);
  gCounting.store(true);
  for (auto _ : state) {
    features->GetInt("Width", &value);
    sum += value;
  }
  CountAllocations(state, 0);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BridgeGetIntCached);

// A write with its invalidation walk and the report of the touched features;
// over memory the heap count is the bridge's and the engine's alone.
void SetInt(benchmark::State& state, llk::Ref<ktr::cFeatures> features) {
  if (!features) return state.SkipWithError("load failed");
  struct cSink final : ktr::cFeatures::pDelegate {
    void OnFeatureInvalidated(gik::pNode*, bool) override { ++reports; }
    uint64_t reports = 0;
  } sink;
  features->SetDelegate(&sink);
  int64_t width = 640;
  features->SetInt("Width", width);
  gAllocations.store(0);
  gCounting.store(true);
  for (auto _ : state) {
    width = width == 640 ? 800 : 640;
    if (features->SetInt("Width", width) != 0) {
      gCounting.store(false);
      return state.SkipWithError("write failed");
    }
  }
  CountAllocations(state, 0);
  state.counters["reports/op"] = benchmark::Counter(double(sink.reports) / double(state.iterations()));
  features->SetDelegate(nullptr);
}

void BM_BridgeSetIntMemory(benchmark::State& state) {
  if (!cCameras::Get().producer) return state.SkipWithError("no producer");
  llk::ScopedPool pool;
  SetInt(state, LoadFromMemory());
}
BENCHMARK(BM_BridgeSetIntMemory);

void BM_BridgeSetIntSimulator(benchmark::State& state) {
  if (!cCameras::Get().producer) return state.SkipWithError("no producer");
  llk::ScopedPool pool;
  SetInt(state, LoadThroughPort(cCameras::Get().plain));
}
BENCHMARK(BM_BridgeSetIntSimulator);

void BM_LoadThroughPort(benchmark::State& state) {
  cCameras& cameras = cCameras::Get();
  if (!cameras.producer) return state.SkipWithError("no producer");
  const PORT_HANDLE ports[] = {cameras.plain, cameras.zipped, cameras.file};
  const PORT_HANDLE remote = ports[state.range(0)];
  llk::ScopedPool pool;
  for (auto _ : state) {
    if (!LoadThroughPort(remote)) return state.SkipWithError("load failed");
    pool.Drain();
  }
}
BENCHMARK(BM_LoadThroughPort)->Arg(0)->Arg(1)->Arg(2)->ArgName("plain_zip_file")->Unit(benchmark::kMicrosecond);

// The fetch alone: size query and read, as the bridge does them.
void BM_FetchDescription(benchmark::State& state) {
  cCameras& cameras = cCameras::Get();
  if (!cameras.producer) return state.SkipWithError("no producer");
  const PORT_HANDLE ports[] = {cameras.plain, cameras.zipped, cameras.file};
  llk::ScopedPool pool;
  llk::Ref<ktr::cDirectPort> port =
      ktr::cDirectPort::Create(cameras.producer, ports[state.range(0)], false);
  std::vector<char> buffer;
  for (auto _ : state) {
    uint64_t size = 0;
    bool zipped = false;
    if (port->ReadDescription(nullptr, &size, &zipped) != 0) return state.SkipWithError("size");
    buffer.resize(size + 1);
    if (port->ReadDescription(buffer.data(), &size, &zipped) != 0) return state.SkipWithError("read");
  }
}
BENCHMARK(BM_FetchDescription)->Arg(0)->Arg(1)->Arg(2)->ArgName("plain_zip_file")->Unit(benchmark::kMicrosecond);

void BM_LoadFromMemory(benchmark::State& state) {
  if (!cCameras::Get().producer || DescriptionText().empty()) return state.SkipWithError("no text");
  llk::ScopedPool pool;
  for (auto _ : state) {
    if (!LoadFromMemory()) return state.SkipWithError("load failed");
    pool.Drain();
  }
  state.counters["bytes"] = double(DescriptionText().size());
}
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMicrosecond);

// What unpacking alone costs: the zipped camera's archive, inflated.
void BM_UnpackZippedDescription(benchmark::State& state) {
  cCameras& cameras = cCameras::Get();
  if (!cameras.producer) return state.SkipWithError("no producer");
  llk::ScopedPool pool;
  llk::Ref<ktr::cDirectPort> port = ktr::cDirectPort::Create(cameras.producer, cameras.zipped, false);
  uint64_t size = 0;
  bool zipped = false;
  port->ReadDescription(nullptr, &size, &zipped);
  std::vector<char> archive(size);
  port->ReadDescription(archive.data(), &size, &zipped);
  std::vector<char> text;
  for (auto _ : state) {
    if (ktr::UnpackDescription(archive.data(), size, &text) != 0) return state.SkipWithError("unpack");
  }
  state.counters["archive"] = double(size);
}
BENCHMARK(BM_UnpackZippedDescription)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
