// Feature engine: load + finalize of large descriptions (time
// until the map is usable, peak and retained heap per file; the XML parse
// alone for comparison), a cached Integer-over-IntReg read, and uncached
// reads through the byte-array port of an Integer, a swiss knife and a
// converter.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "gik/NodeFactory.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/pNode.h"
#include "gik/testing/cByteArrayPort.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

#define KTR_HEAP_COUNTING_FROM_START false
#include "bench/support/HeapCounter.h"
#include "bench/support/LargeDescriptions.h"

namespace {

std::vector<std::string> PortNames(const std::string& path) {
  std::vector<std::string> names;
  pugi::xml_document document;
  if (!document.load_file(path.c_str())) return names;
  for (pugi::xpath_node port : document.select_nodes("//Port")) {
    if (*port.node().attribute("Name").value()) names.push_back(port.node().attribute("Name").value());
  }
  return names;
}

struct cLoadResult {
  gik::Status status = 0;
  size_t nodes = 0;
  int64_t peakHeap = 0;      // above the heap in use before the load
  int64_t retainedHeap = 0;  // held by the finalized runtime
};

// One load + finalize; with `count`, the heap is measured around it. With
// `state`, the clock is stopped while the runtime is destroyed: the goal is
// the time until a map is usable.
cLoadResult LoadOnce(const std::string& path, const std::vector<std::string>& ports,
                     gik::pPort* port, bool count, benchmark::State* state = nullptr) {
  cLoadResult result;
  gHeapNow.store(0);
  gHeapPeak.store(0);
  gCounting.store(count);
  const int64_t before = 0;
  {
    llk::ScopedPool pool;
    llk::Ref<gik::cRuntime> runtime = gik::cRuntime::Create(false);
    for (const std::string& name : ports) runtime->SetPort(name.c_str(), port);
    result.status = runtime->LoadDocument(path.c_str(), true, nullptr, false);
    if (result.status == 0) result.status = runtime->Finalize();
    pool.Drain();
    result.nodes = runtime->Nodes().size();
    result.retainedHeap = gHeapNow.load() - before;
    if (state) state->PauseTiming();
  }
  if (state) state->ResumeTiming();
  result.peakHeap = gHeapPeak.load() - before;
  gCounting.store(false);
  return result;
}

void BM_LoadFinalize(benchmark::State& state) {
  const cBenchDescription& description = LargeDescriptions()[state.range(0)];
  const std::string& path = description.path;
  state.SetLabel(description.label);
  const std::vector<std::string> ports = PortNames(path);
  llk::ScopedPool pool;
  llk::Ref<gik::cByteArrayPort> port = gik::cByteArrayPort::CreateOpen();
  // The first load of a file also parses its formulas into the process-wide
  // cache; it is reported apart from the steady state.
  const auto start = std::chrono::steady_clock::now();
  cLoadResult first = LoadOnce(path, ports, port, false);
  const double firstMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (first.status != 0) {
    state.SkipWithError("load failed");
    return;
  }
  const cLoadResult counted = LoadOnce(path, ports, port, true);
  for (auto _ : state) benchmark::DoNotOptimize(LoadOnce(path, ports, port, false, &state));
  state.counters["first_ms"] = firstMs;
  state.counters["nodes"] = double(counted.nodes);
  state.counters["peak_heap_MB"] = double(counted.peakHeap) / (1024.0 * 1024.0);
  state.counters["retained_heap_MB"] = double(counted.retainedHeap) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadFinalize)->DenseRange(0, LastDescription())->Unit(benchmark::kMillisecond);

// The XML parse alone, as the floor that load + finalize builds on.
void BM_ParseXmlOnly(benchmark::State& state) {
  const cBenchDescription& description = LargeDescriptions()[state.range(0)];
  const std::string& path = description.path;
  state.SetLabel(description.label);
  for (auto _ : state) {
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_file(path.c_str()));
  }
}
BENCHMARK(BM_ParseXmlOnly)->DenseRange(0, LastDescription())->Unit(benchmark::kMillisecond);

const char* const kReadFixture = R"(<?xml version="1.0"?>
<RegisterDescription ModelName="B" VendorName="B" SchemaMajorVersion="1" SchemaMinorVersion="1"
    SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0" SubMinorVersion="0">
  <Category Name="Root"><pFeature>Gain</pFeature><pFeature>Period</pFeature>
    <pFeature>GainDb</pFeature></Category>
  <Integer Name="Gain"><pValue>GainReg</pValue><Min>0</Min><Max>4095</Max></Integer>
  <IntReg Name="GainReg"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <IntReg Name="Width"><Address>0x104</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <IntReg Name="Clock"><Address>0x108</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <SwissKnife Name="Period"><pVariable Name="G">GainReg</pVariable>
    <pVariable Name="W">Width</pVariable><pVariable Name="CLK">Clock</pVariable>
    <Formula>(W &gt; 0) ? (G + W * 2) / CLK : 0</Formula></SwissKnife>
  <Converter Name="GainDb"><pVariable Name="CLK">Clock</pVariable>
    <FormulaTo>FROM * CLK</FormulaTo><FormulaFrom>TO / CLK</FormulaFrom><pValue>GainReg</pValue>
  </Converter>
  <Port Name="Device"/>
</RegisterDescription>)";

struct cReadMap {
  llk::Ref<gik::cRuntime> runtime;
  llk::Ref<gik::cByteArrayPort> port;
  gik::pNode* gain = nullptr;
  cReadMap(bool disableCaching, const char* feature) {
    llk::ScopedPool pool;
    runtime = gik::cRuntime::Create(disableCaching);
    port = gik::cByteArrayPort::Create(0x1000);
    port->Poke(0x100, {0, 0, 0x01, 0x02});
    port->Poke(0x104, {0, 0, 0x02, 0x80});
    port->Poke(0x108, {0, 0, 0, 0x32});
    runtime->SetPort("Device", port);
    if (runtime->LoadDocument(kReadFixture, false, nullptr, false) == 0 &&
        runtime->Finalize() == 0) {
      gain = runtime->FindNode(feature, true);
    }
  }
};

void ReadLoop(benchmark::State& state, bool disableCaching, const char* feature = "Gain") {
  cReadMap map(disableCaching, feature);
  if (!map.gain) {
    state.SkipWithError("fixture failed");
    return;
  }
  llk::ScopedPool pool;
  gik::cValue* value = nullptr;
  map.gain->GetValue(map.runtime, &value, nullptr);  // fills the cache
  gCounting.store(true);
  const int64_t allocationsBefore = gAllocations.load();
  int64_t sum = 0;
  for (auto _ : state) {
    if (map.gain->GetValue(map.runtime, &value, nullptr) != 0) {
      state.SkipWithError("read failed");
      break;
    }
    sum += int64_t(value->AsDouble());
  }
  benchmark::DoNotOptimize(sum);
  gCounting.store(false);
  state.counters["allocations_per_read"] =
      double(gAllocations.load() - allocationsBefore) / double(std::max<int64_t>(1, state.iterations()));
  state.counters["port_reads"] = double(map.port->ReadCount());
}

void BM_CachedIntegerOverIntReg(benchmark::State& state) { ReadLoop(state, false); }
BENCHMARK(BM_CachedIntegerOverIntReg);

void BM_UncachedIntegerOverIntReg(benchmark::State& state) { ReadLoop(state, true); }
BENCHMARK(BM_UncachedIntegerOverIntReg);

// Computed features read through: three register inputs of a swiss knife
// (its formula reads them as it uses them), a converter with one extra input.
void BM_UncachedSwissKnifeOverThreeRegisters(benchmark::State& state) {
  ReadLoop(state, true, "Period");
}
BENCHMARK(BM_UncachedSwissKnifeOverThreeRegisters);

void BM_UncachedConverterOverRegister(benchmark::State& state) { ReadLoop(state, true, "GainDb"); }
BENCHMARK(BM_UncachedConverterOverRegister);

}  // namespace

BENCHMARK_MAIN();
