// Frame pacing of the simulated producer: a paced (not free-running) 64x64
// Mono8 camera at a requested rate, driven through GenTL alone with plenty of
// buffers, so that only the producer's clock decides the rate. Reports the
// delivered rate (from the buffers' time stamps, first to last frame) beside
// the requested one, and the frames lost for want of a buffer.
//
// The producer is found beside this executable (../sim/KeltraSim.cti) or at
// the path in KELTRA_SIM_CTI.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/support/BareSimStream.h"
#include "gentl/GenTL.h"

namespace {

// A short exposure, so that it does not bound the rate.
constexpr const char *kConfigTemplate = R"(<KeltraSim>
  <Interface id="BENCH-0" tlType="GEV">
    <Camera id="Paced" width="64" height="64" sensorWidth="64" sensorHeight="64" pixelFormat="Mono8"
            frameRate="%d" exposureTime="50" url="local"/>
  </Interface>
</KeltraSim>
)";

void Paced(benchmark::State &state) {
  const int requested = static_cast<int>(state.range(0));
  if (!cBareSim::Get()) {
    state.SkipWithError(("cannot load " + SimProducerPath()).c_str());
    return;
  }
  char config[512];
  const int length = std::snprintf(config, sizeof config, kConfigTemplate, requested);
  const std::string configPath = WriteTempFile("/tmp/ksim_rate_bench_XXXXXX", std::string(config, size_t(length)));
  if (configPath.empty()) {
    state.SkipWithError("cannot write the configuration");
    return;
  }
  cBareStream stream;
  const bool opened = stream.Open(configPath.c_str(), "BENCH-0", "Paced", 0, 64, false);
  std::remove(configPath.c_str());
  if (!opened || !stream.Start()) {
    state.SkipWithError("set-up failed");
    return;
  }
  cBareSim &p = *stream.p;
  uint64_t frames = 0, failures = 0, first = 0, last = 0;
  for (auto _ : state) {
    EVENT_NEW_BUFFER_DATA data{};
    size_t n = sizeof data;
    if (p.EventGetData(stream.event, &data, &n, 5000) != GC_ERR_SUCCESS) {
      ++failures;
      continue;
    }
    uint64_t stamp = 0;
    size_t size = sizeof stamp;
    INFO_DATATYPE type = 0;
    p.DSGetBufferInfo(stream.ds, data.BufferHandle, BUFFER_INFO_TIMESTAMP_NS, &type, &stamp, &size);
    if (frames++ == 0)
      first = stamp;
    last = stamp;
    if (p.DSQueueBuffer(stream.ds, data.BufferHandle) != GC_ERR_SUCCESS)
      ++failures;
  }
  uint64_t underruns = 0;
  size_t size = sizeof underruns;
  INFO_DATATYPE type = 0;
  p.DSGetInfo(stream.ds, STREAM_INFO_NUM_UNDERRUN, &type, &underruns, &size);
  const double delivered = frames > 1 && last > first ? double(frames - 1) * 1e9 / double(last - first) : 0.0;
  state.counters["requested_Hz"] = requested;
  state.counters["delivered_Hz"] = delivered;
  state.counters["delivered/requested"] = delivered / requested;
  state.counters["underruns"] = double(underruns);
  state.counters["failures"] = double(failures);
}
// Two seconds of frames at each rate.
BENCHMARK(Paced)->Arg(1000)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Paced)->Arg(5000)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
