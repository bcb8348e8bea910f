// Streaming through the library from the free-running simulated producer:
// frames through callbacks that queue them again, frames waited for and
// queued by the caller, a 5-megapixel stream, and the time from a buffer's
// fill to its frame callback. Heap allocations are counted over the whole
// process (producer included).
//
// "lib_cpu_us/frame" is the library's own CPU per frame: the whole process's
// CPU per frame minus that of a bare consumer of the same producer, camera
// and buffer count (one thread: union wait, event read, queue), measured in
// the same run; "bare_frames/s" is that consumer's rate. The latency bench
// reports the fill-to-callback time and, for comparison, the time the bare
// consumer takes to receive a fill; the difference is the library's share
// (one hand-off to the camera's callback thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "KeltraC.h"
#include "bench/support/BareSimStream.h"
#include "bench/support/HeapCounter.h"
#include "bench/support/ProcessCpu.h"
#include "bench/support/SimProducerPath.h"
#include "gentl/GenTL.h"

namespace {

constexpr uint32_t kDefaultBuffers = 8;

// Two free-running cameras and a paced one.
constexpr const char* kConfig = R"(<KeltraSim>
  <Interface id="BENCH-0" tlType="GEV">
    <Camera id="Small" width="64" height="64" sensorWidth="64" sensorHeight="64" pixelFormat="Mono8" freeRun="true" url="local"/>
    <Camera id="Large" width="2592" height="1944" sensorWidth="2592" sensorHeight="1944" pixelFormat="Mono8" freeRun="true" url="local"/>
    <Camera id="Paced" width="64" height="64" sensorWidth="64" sensorHeight="64" pixelFormat="Mono8" frameRate="2000" exposureTime="100" url="local"/>
  </Interface>
</KeltraSim>
)";

uint64_t SteadyNanoseconds() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The configuration file, written once for the whole run.
const std::string& ConfigPath() {
  static const std::string path = WriteTempFile("/tmp/ktr_capture_bench_XXXXXX", kConfig);
  return path;
}

// ---- the producer alone ----

struct cBareFigures {
  double cpuPerFrame = -1;  // seconds; negative when the run failed
  double framesPerSecond = 0;
  double medianLatency = 0;  // microseconds from the fill to its receipt
};

// A bare union consumer of the camera with the given buffers.
cBareFigures Bare(const char* camera, size_t payload, uint32_t bufferCount, uint64_t frames) {
  static std::map<std::string, cBareFigures> measured;
  const std::string key = std::string(camera) + "/" + std::to_string(bufferCount);
  if (auto found = measured.find(key); found != measured.end()) return found->second;
  cBareFigures result;
  {
    cBareStream stream;
    if (stream.Open(ConfigPath().c_str(), "BENCH-0", camera, payload, bufferCount, true) &&
        stream.Start()) {
      cBareSim& p = *stream.p;
      std::vector<uint64_t> latencies;
      latencies.reserve(frames);
      uint64_t done = 0;
      const double before = ProcessCpuSeconds();
      const uint64_t wallBefore = SteadyNanoseconds();
      while (done < frames) {
        EVENT_NEW_BUFFER_DATA data{};
        size_t n = sizeof data;
        EVENT_HANDLE signalled = stream.event;
        if (p.UnionWait(stream.group, &signalled, 5000) != GC_ERR_SUCCESS ||
            p.EventGetData(signalled, &data, &n, 0) != GC_ERR_SUCCESS) {
          break;
        }
        uint64_t stamp = 0;
        size_t stampSize = sizeof stamp;
        INFO_DATATYPE type = 0;
        if (p.DSGetBufferInfo(stream.ds, data.BufferHandle, BUFFER_INFO_TIMESTAMP, &type, &stamp,
                              &stampSize) == GC_ERR_SUCCESS) {
          latencies.push_back(SteadyNanoseconds() - stamp);
        }
        if (p.DSQueueBuffer(stream.ds, data.BufferHandle) != GC_ERR_SUCCESS) break;
        ++done;
      }
      if (done == frames) {
        result.cpuPerFrame = (ProcessCpuSeconds() - before) / double(frames);
        result.framesPerSecond = double(frames) * 1e9 / double(SteadyNanoseconds() - wallBefore);
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty()) result.medianLatency = double(latencies[latencies.size() / 2]) / 1e3;
      }
    }
  }
  measured[key] = result;
  return result;
}

// ---- through the library ----

// The library started on the simulator with the bench cameras, one camera
// open.
struct cSession {
  KtrStatus status = KtrStatusFailed;
  KtrHandle camera = nullptr;
  explicit cSession(const char* id) {
    setenv("GENICAM_GENTL64_PATH", SimProducerFolder().c_str(), 1);
    setenv("KELTRA_SIM_CONFIG", ConfigPath().c_str(), 1);
    status = KtrStartup();
    unsetenv("KELTRA_SIM_CONFIG");
    if (status == KtrStatusOk) status = KtrCameraOpen(id, KtrAccessControl, &camera);
  }
  ~cSession() {
    if (camera) {
      KtrCaptureEnd(camera);
      KtrCameraClose(camera);
    }
    KtrShutdown();
  }
};

// Frames counted by their callbacks, which queue them again.
struct cCounter {
  std::mutex lock;
  std::condition_variable reached;
  std::atomic<uint64_t> frames{0};
  uint64_t target = 0;  // under the lock
  std::atomic<uint64_t> failures{0};
  // Fill-to-callback times, when given room.
  std::vector<uint64_t>* latencies = nullptr;

  static void KTR_CALL OnFrame(KtrHandle camera, KtrFrame* frame) {
    auto* self = static_cast<cCounter*>(frame->userData[0]);
    if (self->latencies && self->latencies->size() < self->latencies->capacity()) {
      self->latencies->push_back(SteadyNanoseconds() - frame->timestamp);
    }
    if (frame->status != KtrFrameStatusComplete) ++self->failures;
    const uint64_t count = ++self->frames;
    if (KtrCaptureFrameQueue(camera, frame, &OnFrame) != KtrStatusOk) ++self->failures;
    if (count % 1000 == 0) {
      std::lock_guard<std::mutex> hold(self->lock);
      if (count >= self->target) self->reached.notify_all();
    }
  }
  bool WaitFor(uint64_t count) {
    std::unique_lock<std::mutex> hold(lock);
    target = count;
    return reached.wait_for(hold, std::chrono::seconds(10), [&] { return frames >= count; });
  }
};

struct cFrames {
  std::vector<std::vector<uint8_t>> memory;
  std::vector<KtrFrame> frames;
  cFrames(size_t size, void* user, uint32_t count = kDefaultBuffers)
      : memory(count, std::vector<uint8_t>(size)), frames(count) {
    for (uint32_t i = 0; i < count; ++i) {
      frames[i] = KtrFrame{};
      frames[i].buffer = memory[i].data();
      frames[i].bufferSize = uint32_t(size);
      frames[i].userData[0] = user;
    }
  }
};

void Report(benchmark::State& state, uint64_t frames, double cpu, int64_t allocations,
            const cBareFigures& bare) {
  const double perFrame = frames ? cpu / double(frames) : 0;
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["cpu_us/frame"] = perFrame * 1e6;
  state.counters["bare_cpu_us/frame"] = bare.cpuPerFrame * 1e6;
  state.counters["bare_frames/s"] = bare.framesPerSecond;
  state.counters["lib_cpu_us/frame"] = (perFrame - bare.cpuPerFrame) * 1e6;
  state.counters["allocs/frame"] = frames ? double(allocations) / double(frames) : 0;
}

void Callbacks(benchmark::State& state, const char* id, size_t payload, uint64_t step) {
  const uint32_t count = uint32_t(state.range(0));
  const cBareFigures bare = Bare(id, payload, count, step * 20);
  if (bare.cpuPerFrame < 0) {
    state.SkipWithError("the bare consumer failed");
    return;
  }
  cSession session(id);
  if (session.status != KtrStatusOk) {
    state.SkipWithError(("start or open failed: " + std::to_string(session.status)).c_str());
    return;
  }
  cCounter counter;
  cFrames frames(payload, &counter, count);
  for (KtrFrame& frame : frames.frames) {
    if (KtrFrameAnnounce(session.camera, &frame, sizeof frame) != KtrStatusOk ||
        KtrCaptureFrameQueue(session.camera, &frame, &cCounter::OnFrame) != KtrStatusOk) {
      state.SkipWithError("queueing failed");
      return;
    }
  }
  if (KtrCaptureStart(session.camera) != KtrStatusOk || !counter.WaitFor(step)) {
    state.SkipWithError("no frames");
    return;
  }
  const uint64_t framesBefore = counter.frames;
  const int64_t allocationsBefore = gAllocations.load();
  const double cpuBefore = ProcessCpuSeconds();
  uint64_t target = framesBefore;
  for (auto _ : state) {
    target += step;
    if (!counter.WaitFor(target)) {
      state.SkipWithError("the stream stalled");
      break;
    }
  }
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const uint64_t frameCount = counter.frames - framesBefore;
  const int64_t allocations = gAllocations.load() - allocationsBefore;
  KtrCaptureEnd(session.camera);
  Report(state, frameCount, cpu, allocations, bare);
  state.counters["failures"] = double(counter.failures);
}

void BM_Callbacks64x64Mono8(benchmark::State& state) { Callbacks(state, "Small", 64 * 64, 10000); }
void BM_Callbacks5MegapixelMono8(benchmark::State& state) {
  Callbacks(state, "Large", 2592 * 1944, 50);
}

// The caller waits for each frame and queues it again.
void BM_Waits64x64Mono8(benchmark::State& state) {
  const cBareFigures bare = Bare("Small", 64 * 64, kDefaultBuffers, 200000);
  cSession session("Small");
  if (session.status != KtrStatusOk || bare.cpuPerFrame < 0) {
    state.SkipWithError("start, open or the bare consumer failed");
    return;
  }
  cFrames frames(64 * 64, nullptr);
  for (KtrFrame& frame : frames.frames) {
    if (KtrFrameAnnounce(session.camera, &frame, sizeof frame) != KtrStatusOk ||
        KtrCaptureFrameQueue(session.camera, &frame, nullptr) != KtrStatusOk) {
      state.SkipWithError("queueing failed");
      return;
    }
  }
  if (KtrCaptureStart(session.camera) != KtrStatusOk) {
    state.SkipWithError("no start");
    return;
  }
  uint64_t next = 0, failures = 0;
  auto one = [&] {
    KtrFrame& frame = frames.frames[next++ % kDefaultBuffers];
    if (KtrCaptureFrameWait(session.camera, &frame, 5000) != KtrStatusOk ||
        KtrCaptureFrameQueue(session.camera, &frame, nullptr) != KtrStatusOk) {
      ++failures;
    }
  };
  for (int i = 0; i < 10000; ++i) one();  // warm-up: pools filled
  const int64_t allocationsBefore = gAllocations.load();
  const double cpuBefore = ProcessCpuSeconds();
  uint64_t count = 0;
  for (auto _ : state) {
    one();
    ++count;
  }
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const int64_t allocations = gAllocations.load() - allocationsBefore;
  KtrCaptureEnd(session.camera);
  Report(state, count, cpu, allocations, bare);
  state.counters["failures"] = double(failures);
}

// From the end of a fill (the producer's time stamp, steady clock) to the
// frame callback, with the pipeline idle between frames.
void BM_FillToCallbackLatency(benchmark::State& state) {
  const cBareFigures bare = Bare("Paced", 64 * 64, kDefaultBuffers, 4000);
  cSession session("Paced");
  if (session.status != KtrStatusOk) {
    state.SkipWithError("start or open failed");
    return;
  }
  constexpr uint64_t kSamples = 4000;
  std::vector<uint64_t> latencies;
  latencies.reserve(kSamples + 1000);
  cCounter counter;
  cFrames frames(64 * 64, &counter);
  for (KtrFrame& frame : frames.frames) KtrCaptureFrameQueue(session.camera, &frame, &cCounter::OnFrame);
  if (KtrCaptureStart(session.camera) != KtrStatusOk || !counter.WaitFor(1000)) {
    state.SkipWithError("no frames");
    return;
  }
  for (auto _ : state) {
    latencies.clear();
    counter.latencies = &latencies;
    if (!counter.WaitFor(counter.frames + kSamples)) state.SkipWithError("the stream stalled");
    counter.latencies = nullptr;
  }
  KtrCaptureEnd(session.camera);
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) return;
  state.counters["median_us"] = double(latencies[latencies.size() / 2]) / 1e3;
  state.counters["p99_us"] = double(latencies[latencies.size() * 99 / 100]) / 1e3;
  state.counters["max_us"] = double(latencies.back()) / 1e3;
  state.counters["bare_receipt_median_us"] = bare.medianLatency;
}

// Argument: the buffers queued.
BENCHMARK(BM_Callbacks64x64Mono8)->Arg(8)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Waits64x64Mono8)->UseRealTime();
BENCHMARK(BM_Callbacks5MegapixelMono8)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillToCallbackLatency)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
