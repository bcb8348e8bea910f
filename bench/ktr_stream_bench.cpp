// The tool's streamer (tools/ktr/cStreamer) on a free-running 64 x 64 Mono8
// camera of the simulated producer: frames through callbacks and frames
// waited for, 100 000 per run, with the progress line written to /dev/null
// as the tool writes it to a terminal. "frames/s" is the streamer's own
// figure (frames over the time from the start of the acquisition to its
// end); "cpu_us/frame" is the whole process's CPU time (producer, library
// and tool, every thread) over the runs divided by their frames. The
// "Library" benches stream the same frames with the bare API (the callback
// queues its frame again and counts; the waiter waits and queues), in the
// same process and session: the difference is the tool's share.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KeltraC.h"
#include "bench/support/ProcessCpu.h"
#include "bench/support/SimProducerPath.h"
#include "cStreamer.h"
#include "cToolError.h"

namespace {

constexpr uint64_t kFrames = 100000;

constexpr const char* kConfig = R"(<KeltraSim>
  <Interface id="BENCH-0" tlType="GEV">
    <Camera id="Small" width="64" height="64" sensorWidth="64" sensorHeight="64" pixelFormat="Mono8" freeRun="true" url="local"/>
  </Interface>
</KeltraSim>
)";

// The configuration file in a folder of its own, removed at exit.
const std::string& ConfigPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/ktr_stream_bench_XXXXXX";
    if (!mkdtemp(folder)) return std::string();
    const std::string file = std::string(folder) + "/KeltraSim.xml";
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (!out) return std::string();
    const bool written = std::fputs(kConfig, out) >= 0;
    if (std::fclose(out) != 0 || !written) return std::string();
    static const std::string kept[] = {folder, file};
    std::atexit([] {
      unlink(kept[1].c_str());
      rmdir(kept[0].c_str());
    });
    return file;
  }();
  return path;
}

// The library started on the simulator with the bench camera open.
struct cSession {
  KtrStatus status = KtrStatusFailed;
  KtrHandle camera = nullptr;
  cSession() {
    if (ConfigPath().empty()) return;
    setenv("GENICAM_GENTL64_PATH", SimProducerFolder().c_str(), 1);
    setenv("KELTRA_SIM_CONFIG", ConfigPath().c_str(), 1);
    status = KtrStartup();
    unsetenv("KELTRA_SIM_CONFIG");
    if (status == KtrStatusOk) status = KtrCameraOpen("Small", KtrAccessControl, &camera);
  }
  ~cSession() {
    if (camera) KtrCameraClose(camera);
    KtrShutdown();
  }
};

void Stream(benchmark::State& state, bool useCallback) {
  cSession session;
  if (session.status != KtrStatusOk) {
    state.SkipWithError(("start or open failed: " + std::to_string(session.status)).c_str());
    return;
  }
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) {
    state.SkipWithError("/dev/null cannot be opened");
    return;
  }
  ktrtool::cStreamOptions options;
  options.frames = kFrames;
  options.useCallback = useCallback;
  options.progress = sink;
  ktrtool::cStreamStats total;
  double cpu = 0;
  try {
    ktrtool::cStreamer(session.camera, options).Run();  // warm-up: pools filled
    for (auto _ : state) {
      const double before = ProcessCpuSeconds();
      const ktrtool::cStreamStats stats = ktrtool::cStreamer(session.camera, options).Run();
      cpu += ProcessCpuSeconds() - before;
      total.frames += stats.frames;
      total.incomplete += stats.incomplete;
      total.lost += stats.lost;
      total.seconds += stats.seconds;
    }
  } catch (const ktrtool::cToolError& e) {
    state.SkipWithError(e.what());
  }
  std::fclose(sink);
  if (total.frames == 0) return;
  state.counters["frames/s"] = total.seconds > 0 ? double(total.frames) / total.seconds : 0;
  state.counters["cpu_us/frame"] = cpu / double(total.frames) * 1e6;
  state.counters["incomplete"] = double(total.incomplete);
  state.counters["lost"] = double(total.lost);
}

// The bare API: 8 frames of 64 x 64 bytes, 100 000 deliveries.
struct cBare {
  KtrHandle camera = nullptr;
  bool useCallback = true;
  std::vector<std::vector<uint8_t>> memory = std::vector<std::vector<uint8_t>>(8, std::vector<uint8_t>(64 * 64));
  std::vector<KtrFrame> frames = std::vector<KtrFrame>(8);
  std::atomic<uint64_t> count{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::condition_variable done;

  static void KTR_CALL OnFrame(KtrHandle camera, KtrFrame* frame) {
    auto* self = static_cast<cBare*>(frame->userData[0]);
    const uint64_t n = self->count.fetch_add(1) + 1;
    if (n < kFrames) {
      if (KtrCaptureFrameQueue(camera, frame, &OnFrame) != KtrStatusOk) self->failed = true;
      return;
    }
    if (n == kFrames) {
      std::lock_guard<std::mutex> hold(self->lock);
      self->done.notify_all();
    }
  }

  bool Run() {
    count = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      frames[i] = KtrFrame{};
      frames[i].buffer = memory[i].data();
      frames[i].bufferSize = uint32_t(memory[i].size());
      frames[i].userData[0] = this;
      if (KtrFrameAnnounce(camera, &frames[i], sizeof(KtrFrame)) != KtrStatusOk ||
          KtrCaptureFrameQueue(camera, &frames[i], useCallback ? &OnFrame : nullptr) != KtrStatusOk) {
        return false;
      }
    }
    bool ok = KtrCaptureStart(camera) == KtrStatusOk;
    if (ok && useCallback) {
      std::unique_lock<std::mutex> hold(lock);
      ok = done.wait_for(hold, std::chrono::seconds(30), [&] { return count >= kFrames; });
    } else if (ok) {
      for (uint64_t n = 0; ok && n < kFrames; ++n) {
        KtrFrame& frame = frames[n % frames.size()];
        ok = KtrCaptureFrameWait(camera, &frame, 5000) == KtrStatusOk &&
             KtrCaptureFrameQueue(camera, &frame, nullptr) == KtrStatusOk;
      }
      count = kFrames;
    }
    KtrCaptureEnd(camera);
    KtrCaptureQueueFlush(camera);
    // Every callback beyond the count returns without queueing; wait until
    // the last one has run.
    for (int tries = 0; KtrFrameRevokeAll(camera) == KtrStatusFailed && tries < 1000; ++tries)
      std::this_thread::yield();
    return ok && !failed;
  }
};

void Bare(benchmark::State& state, bool useCallback) {
  cBare bare;  // outlives the session: closing the camera ends the last callback
  cSession session;
  if (session.status != KtrStatusOk) {
    state.SkipWithError(("start or open failed: " + std::to_string(session.status)).c_str());
    return;
  }
  bare.camera = session.camera;
  bare.useCallback = useCallback;
  if (!bare.Run()) {  // warm-up
    state.SkipWithError("the bare stream failed");
    return;
  }
  uint64_t frames = 0;
  double cpu = 0;
  std::chrono::steady_clock::duration wall{};
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!bare.Run()) {
      state.SkipWithError("the bare stream failed");
      return;
    }
    wall += std::chrono::steady_clock::now() - start;
    cpu += ProcessCpuSeconds() - before;
    frames += kFrames;
  }
  state.counters["frames/s"] = double(frames) / std::chrono::duration<double>(wall).count();
  state.counters["cpu_us/frame"] = cpu / double(frames) * 1e6;
}

void BM_LibraryCallbacks64x64Mono8(benchmark::State& state) { Bare(state, true); }
void BM_LibraryWaits64x64Mono8(benchmark::State& state) { Bare(state, false); }
void BM_StreamerCallbacks64x64Mono8(benchmark::State& state) { Stream(state, true); }
void BM_StreamerWaits64x64Mono8(benchmark::State& state) { Stream(state, false); }

BENCHMARK(BM_LibraryCallbacks64x64Mono8)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryWaits64x64Mono8)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamerCallbacks64x64Mono8)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamerWaits64x64Mono8)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
