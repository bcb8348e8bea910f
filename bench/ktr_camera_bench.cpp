// Opening a simulated GigE Vision camera: the whole open up to the first
// feature read, the parts of its feature set-up (fetching, inflating,
// loading, finalizing the descriptions), and the time a camera event takes
// to reach an invalidation callback.
//
// "SimCam-GEV-1" keeps its description zipped in camera memory and gets the
// generated event features; "SimCam-GEV-2" keeps plain XML and has nothing
// to inflate.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "KeltraC.h"
#include "bench/support/SimProducerPath.h"
#include "gik/cRuntime.h"
#include "gik/pPort.h"
#include "ktr/EmbeddedDocuments.h"
#include "ktr/actors/cProducer.h"
#include "ktr/devices/CameraDocuments.h"
#include "ktr/devices/ZipArchive.h"
#include "ktr/devices/cDirectPort.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "sim/KeltraSim.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures camera opening and event delivery in three benchmarks. The open and event ones go
// through the library's C interface, with a cStarted object that starts the library before the
// loop and shuts it down last. The phases one leaves the library out: cOpenCamera drives the
// producer's own functions, and the set-up is repeated step by step with a clock reading between
// phases. A failed step ends its benchmark with a message, and no counters are reported for it.
constexpr const char* kZippedCamera = "SimCam-GEV-1";
constexpr const char* kPlainCamera = "SimCam-GEV-2";

// Keeps fractions: 1500 microseconds give 1.5, not 1.
double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The library started on the simulated producer for one benchmark run.
struct cStarted {
  KtrStatus status;
  cStarted() {
    // Has to come before KtrStartup, which looks for producers along this path. The 1 replaces a
    // value already set in the environment, so the simulator's folder is the one used.
    setenv("GENICAM_GENTL64_PATH", SimProducerFolder().c_str(), 1);
    status = KtrStartup();
  }
  ~cStarted() {
    // Only a start that succeeded is undone.
    if (status == KtrStatusOk) KtrShutdown();
  }
  bool Ok() const { return status == KtrStatusOk; }
};

// Marks the run as failed but doesn't leave the caller's loop, so each use inside a loop is
// followed by a break.
void SkipWithStatus(benchmark::State& state, const char* what, long status) {
  state.SkipWithError((std::string(what) + " failed: " + std::to_string(status)).c_str());
}

// ---- open to features ready ----

void BM_CameraOpenToFeaturesReady(benchmark::State& state, const char* cameraId) {
  cStarted library;
  if (!library.Ok()) return SkipWithStatus(state, "KtrStartup", library.status);
  for (auto _ : state) {
    KtrHandle camera = nullptr;
    const KtrStatus opened = KtrCameraOpen(cameraId, KtrAccessControl, &camera);
    if (opened != KtrStatusOk) {
      SkipWithStatus(state, "KtrCameraOpen", opened);
      break;
    }
    int64_t width = 0;
    // Reading a feature belongs to the timed part: the iteration counts as done only once the
    // camera answers with a value, not when the open returns.
    const KtrStatus read = KtrFeatureIntGet(camera, "Width", &width);
    if (read != KtrStatusOk) {
      // The camera is open at this point, so it is closed before the library shuts down.
      KtrCameraClose(camera);
      SkipWithStatus(state, "KtrFeatureIntGet(Width) after open", read);
      break;
    }
    benchmark::DoNotOptimize(width);
    // Closing stays out of the measured time. Timing resumes before the status is checked, so both
    // outcomes continue with the timer running.
    state.PauseTiming();
    const KtrStatus closed = KtrCameraClose(camera);
    state.ResumeTiming();
    if (closed != KtrStatusOk) {
      SkipWithStatus(state, "KtrCameraClose", closed);
      break;
    }
  }
}
// Wall-clock time is used because work or waiting on other threads would not show in this thread's
// CPU time.
BENCHMARK_CAPTURE(BM_CameraOpenToFeaturesReady, zipped, kZippedCamera)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CameraOpenToFeaturesReady, plain, kPlainCamera)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- phases of the feature set-up ----

// Stands in for the library's camera port: the documents only need its
// registers to exist while they load and finalize.
class cZeroPort final : public gik::pPort {
 public:
  const char* ClassName() const override { return "cZeroPort"; }
  bool IsWritable() override { return true; }
  // Any address reads as zeros over the full length asked for, and the read never fails. The done
  // pointer may be null.
  gik::Status Read(uint64_t, uint64_t length, void* buffer, uint64_t* done) override {
    std::memset(buffer, 0, size_t(length));
    if (done) *done = length;
    return gik::kOk;
  }
  // Accepts the data and drops it, so a later read still gives zeros.
  gik::Status Write(uint64_t, uint64_t length, const void*, uint64_t* done) override {
    if (done) *done = length;
    return gik::kOk;
  }
};

// The simulated producer loaded on its own (the library is not started),
// with the zipped camera, its device module and its first stream open.
struct cOpenCamera {
  llk::Ref<ktr::cProducer> producer;
  // A handle stays null until its module is open. The destructor relies on this to close just what
  // was opened, so Open may stop at any step.
  IF_HANDLE iface = nullptr;
  DEV_HANDLE device = nullptr;
  DS_HANDLE stream = nullptr;
  llk::Ref<ktr::cDirectPort> devicePort, remotePort, streamPort;
  std::string failure;

  // Returns false so that a failing step can record its message and leave Open in one statement.
  bool Fail(const char* what, long status) {
    failure = std::string(what) + " failed: " + std::to_string(status);
    return false;
  }

  // Works from the outside in: producer, interface, device, then the remote port and the first
  // stream. On false, failure tells which step stopped it. Call it once per object, since it
  // overwrites the handles without closing them.
  bool Open(const char* cameraId) {
    llk::ScopedPool pool;
    llk::Status loaded = 0;
    producer = ktr::cProducer::Create(SimProducerPath().c_str(), &loaded);
    if (!producer) return Fail("loading the producer", loaded);
    const ktr::cGenTLFunctions& fn = producer->Fn();
    // The interface list must be updated before an interface can be opened by name, and likewise
    // the device list below. Each call runs only if the one before succeeded, so status keeps the
    // first error.
    GC_ERROR status = fn.TLUpdateInterfaceList(producer->SystemHandle(), nullptr, 0);
    if (status == GC_ERR_SUCCESS) status = fn.TLOpenInterface(producer->SystemHandle(), "GEV-0", &iface);
    if (status == GC_ERR_SUCCESS) status = fn.IFUpdateDeviceList(iface, nullptr, 0);
    if (status == GC_ERR_SUCCESS) status = fn.IFOpenDevice(iface, cameraId, DEVICE_ACCESS_CONTROL, &device);
    if (status != GC_ERR_SUCCESS) return Fail("opening the camera", status);
    PORT_HANDLE remote = nullptr;
    if ((status = fn.DevGetPort(device, &remote)) != GC_ERR_SUCCESS) return Fail("DevGetPort", status);
    uint32_t streams = 0;
    if ((status = fn.DevGetNumDataStreams(device, &streams)) != GC_ERR_SUCCESS) {
      return Fail("DevGetNumDataStreams", status);
    }
    if (streams == 0) {
      failure = "the camera has no stream";
      return false;
    }
    size_t size = 0;
    // A null buffer asks for the size only; the second call fetches the text.
    if ((status = fn.DevGetDataStreamID(device, 0, nullptr, &size)) != GC_ERR_SUCCESS) {
      return Fail("DevGetDataStreamID", status);
    }
    // The extra zero byte lies beyond the size passed on, so the ID is terminated in any case.
    std::vector<char> streamId(size + 1, '\0');
    if ((status = fn.DevGetDataStreamID(device, 0, streamId.data(), &size)) != GC_ERR_SUCCESS ||
        (status = fn.DevOpenDataStream(device, streamId.data(), &stream)) != GC_ERR_SUCCESS) {
      return Fail("opening the stream", status);
    }
    devicePort = ktr::cDirectPort::Create(producer.get(), device, false);
    remotePort = ktr::cDirectPort::Create(producer.get(), remote, false);
    streamPort = ktr::cDirectPort::Create(producer.get(), stream, false);
    if (!devicePort || !remotePort || !streamPort) return Fail("creating the ports", 2);
    return true;
  }

  // Takes things down in the reverse of the opening order: first the ports that use the handles,
  // then stream, device and interface. The producer goes last because the closing functions belong
  // to it. Without a producer nothing else was opened.
  ~cOpenCamera() {
    devicePort.Reset();
    remotePort.Reset();
    streamPort.Reset();
    if (!producer) return;
    const ktr::cGenTLFunctions& fn = producer->Fn();
    if (stream) fn.DSClose(stream);
    if (device) fn.DevClose(device);
    if (iface) fn.IFClose(iface);
    llk::ScopedPool pool;
    producer.Reset();
  }
};

// One module's description as its port delivers it, with a terminator.
struct cFetched {
  std::vector<char> bytes;
  bool zipped = false;
};

// Asks for the size first and reads second. The zipped flag comes from the first call, and an
// empty description counts as malformed at either step.
llk::Status Fetch(ktr::cDirectPort* port, cFetched* out) {
  uint64_t size = 0;
  llk::Status status = port->ReadDescription(nullptr, &size, &out->zipped);
  if (status != 0) return status;
  if (size == 0) return gik::kMalformed;
  out->bytes.assign(size_t(size) + 1, '\0');
  uint64_t read = size;
  bool ignored = false;
  status = port->ReadDescription(out->bytes.data(), &read, &ignored);
  if (status != 0) return status;
  if (read == 0) return gik::kMalformed;
  // Trims to what was really read, plus the terminator: with a size of 1000 and 998 bytes read,
  // 999 bytes remain and the last is zero. The minimum keeps a larger reported count from growing
  // the buffer past what was fetched.
  out->bytes.resize(size_t(std::min(read, size)) + 1);
  out->bytes.back() = '\0';
  return 0;
}

void BM_CameraFeaturePhases(benchmark::State& state) {
  cOpenCamera camera;
  if (!camera.Open(kZippedCamera)) return state.SkipWithError(camera.failure.c_str());
  llk::Ref<cZeroPort> cameraPort;
  {
    llk::ScopedPool pool;
    // The Ref keeps the port beyond this short pool, so one port serves all iterations.
    cameraPort = llk::CreateAutoreleased<cZeroPort>();
  }
  if (!cameraPort) return state.SkipWithError("creating the camera port failed");

  // One row per description: the port it is fetched from and later bound to, the replace flag for
  // its load, and the hook that is active while it loads. The row order is the load order.
  struct cSource {
    const char* portName;
    ktr::cDirectPort* port;
    bool replace;
    gik::cRuntime::DocumentHook hook;
  } const sources[] = {
      {"DevicePort", camera.devicePort.get(), true, nullptr},
      {"Device", camera.remotePort.get(), true, &ktr::CameraDeviceHook},
      {"StreamPort", camera.streamPort.get(), false, &ktr::CameraStreamHook},
  };
  constexpr size_t kSources = sizeof sources / sizeof sources[0];

  // Sums over all iterations, divided by their number at the end.
  Clock::duration fetch{}, inflate{}, load{}, finalize{};
  bool checked = false;
  std::string failure;
  // Returns false so that a failing step can set ok in the same statement. The later steps test ok
  // and are skipped, and the first message survives.
  auto fail = [&](const std::string& what, long status) {
    failure = what + " failed: " + std::to_string(status);
    return false;
  };

  for (auto _ : state) {
    bool ok = true;
    {
      // Holds what one iteration creates. The inner block exists so that this pool and the buffers
      // are gone before timing resumes.
      llk::ScopedPool pool;
      cFetched fetched[kSources];
      std::vector<char> inflated[kSources];

      Clock::time_point t0 = Clock::now();
      for (size_t i = 0; ok && i < kSources; ++i) {
        const llk::Status status = Fetch(sources[i].port, &fetched[i]);
        if (status != 0) ok = fail(std::string("fetching the ") + sources[i].portName + " description", status);
      }
      // Each reading ends one phase and starts the next, so no time between them is lost. Creating
      // the runtime therefore counts as loading.
      Clock::time_point t1 = Clock::now();
      fetch += t1 - t0;

      for (size_t i = 0; ok && i < kSources; ++i) {
        // A plain description leaves its inflated entry empty; the load loop picks the buffer by
        // the same flag.
        if (!fetched[i].zipped) continue;
        // The byte count leaves out the terminator that Fetch added, which is not part of the
        // archive.
        const llk::Status status = ktr::UnpackDescription(fetched[i].bytes.data(),
                                                          fetched[i].bytes.size() - 1, &inflated[i]);
        if (status != 0) ok = fail(std::string("inflating the ") + sources[i].portName + " description", status);
      }
      Clock::time_point t2 = Clock::now();
      inflate += t2 - t1;

      // The documents in the order and with the rules of a camera's set-up;
      // the hooks share one context, as they do there.
      gik::cRuntime* runtime = nullptr;
      if (ok) {
        runtime = gik::cRuntime::Create(false);
        if (!runtime) ok = fail("creating the runtime", 2);
      }
      if (ok && runtime->EnablePrefixes() != gik::kOk) ok = fail("EnablePrefixes", 2);
      // Starts zeroed in each iteration, so the test of the first slot further down sees only what
      // the hooks recorded for this runtime.
      ktr::cCameraEventNames eventNames[ktr::kCameraEventSlots] = {};
      ktr::cCameraHookContext context;
      context.eventNames = eventNames;
      for (size_t i = 0; ok && i < kSources; ++i) {
        // LoadDocument is given no length. For a plain description the end is marked by the
        // terminator from Fetch.
        const char* text = fetched[i].zipped ? inflated[i].data() : fetched[i].bytes.data();
        runtime->SetDocumentHook(sources[i].hook, &context);
        gik::Status status = runtime->SetPort(sources[i].portName, sources[i].port);
        if (status == gik::kOk) status = runtime->LoadDocument(text, false, nullptr, sources[i].replace);
        // Cleared after each document, on failure too: the embedded documents load without a hook,
        // and the runtime keeps no pointer to the context, which goes out of scope before the pool
        // drains.
        runtime->SetDocumentHook(nullptr, nullptr);
        if (status != gik::kOk) ok = fail(std::string("loading the ") + sources[i].portName + " description", status);
      }
      // Loads one of the built-in documents with the replace flag set, and reports a missing text
      // and a failed load as different errors.
      auto embedded = [&](const char* name) {
        const char* text = ktr::EmbeddedDocument(name);
        if (!text) {
          failure = std::string("no embedded document ") + name;
          return false;
        }
        const gik::Status status = runtime->LoadDocument(text, false, nullptr, true);
        return status == gik::kOk ? true : fail(std::string("loading ") + name, status);
      };
      if (ok && runtime->SetPort("CameraPort", cameraPort.get()) != gik::kOk) ok = fail("SetPort(CameraPort)", 2);
      // From here on the choice of documents depends on what is already loaded: events only if a
      // hook filled the first slot, the packet size patch only if it applies to this runtime, and
      // the TLParam document only if no earlier one defined TLParamsLocked. Changing the order can
      // change which ones load.
      if (ok && eventNames[0].eventNode) ok = embedded(ktr::kEventsDocument);
      if (ok) ok = embedded(ktr::kIPConfigReadOnlyDocument);
      if (ok && ktr::PacketSizePatchApplies(runtime)) ok = embedded(ktr::kPacketSizePatchDocument);
      if (ok && !runtime->FindNode("TLParamsLocked")) ok = embedded(ktr::kTLParamDocument);
      if (ok) {
        runtime->SetCategory("GevDeviceMACAddress", "/Info");
        for (const char* hidden :
             {"/StreamModule", "/DeviceModule", "/DeviceInformation", "/StreamEnumeration"}) {
          runtime->HideCategory(hidden);
        }
      }
      Clock::time_point t3 = Clock::now();
      load += t3 - t2;

      if (ok) {
        const gik::Status status = runtime->Finalize();
        if (status != gik::kOk) ok = fail("Finalize", status);
      }
      // Added even when Finalize failed, which does no harm because the counters are skipped after
      // a failure.
      finalize += Clock::now() - t3;

      // Once per run: the set-up must have produced the camera's features,
      // or the phases would time a failed load.
      for (const char* name : {"Width", "EventExposureEndTimestamp", "GevCurrentIPAddress"}) {
        if (ok && !checked && !runtime->FindNode(name, true)) {
          failure = std::string("no feature ") + name + " after the set-up";
          ok = false;
        }
      }
      checked = true;

      // The pause starts inside the block and ends after it, which keeps the release of the
      // runtime and the buffers out of the measured time. On failure the timer is left alone, as
      // the loop is about to end.
      if (ok) state.PauseTiming();  // the runtime goes with the pool
    }
    if (!ok) {
      state.SkipWithError(failure.c_str());
      break;
    }
    state.ResumeTiming();
  }
  // Without a completed iteration the averages below would divide by zero.
  if (!failure.empty() || state.iterations() == 0) return;

  const double n = double(state.iterations());
  const double phases[] = {Milliseconds(fetch), Milliseconds(inflate), Milliseconds(load),
                           Milliseconds(finalize)};
  const char* names[] = {"fetch", "inflate", "load", "finalize"};
  double total = 0;
  for (double p : phases) total += p;
  for (size_t i = 0; i < 4; ++i) {
    // Two figures per phase: the mean time per iteration and the share of the four together. Sums
    // of 2, 1, 5 and 2 ms give 20, 10, 50 and 20 percent.
    state.counters[std::string(names[i]) + "_ms"] = phases[i] / n;
    state.counters[std::string(names[i]) + "_pct"] = total > 0 ? 100.0 * phases[i] / total : 0.0;
  }
}
BENCHMARK(BM_CameraFeaturePhases)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- camera event to invalidation callback ----

// The callback's side: the moment it was entered, per call.
struct cArrivals {
  // Guards calls and lastEntry, which the callback writes and the benchmark thread reads.
  std::mutex lock;
  std::condition_variable arrived;
  uint64_t calls = 0;
  Clock::time_point lastEntry;
};

void KTR_CALL OnInvalidated(KtrHandle, const char*, void* context) {
  const Clock::time_point entry = Clock::now();  // before anything that could wait
  auto* arrivals = static_cast<cArrivals*>(context);
  {
    std::lock_guard<std::mutex> hold(arrivals->lock);
    arrivals->lastEntry = entry;
    ++arrivals->calls;
  }
  // Notified after the lock is released, so the woken thread doesn't run straight into a held
  // mutex.
  arrivals->arrived.notify_one();
}

// Picks the nearest sample without interpolating. The input must be sorted and not empty, as
// size() - 1 would wrap around. With 101 samples, 0.99 gives index 99; with 10 samples, 0.5 gives
// index 5, the upper of the middle two.
double Percentile(std::vector<double>& sorted, double fraction) {
  const size_t index = std::min(sorted.size() - 1, size_t(fraction * double(sorted.size() - 1) + 0.5));
  return sorted[index];
}

void BM_CameraEventLatency(benchmark::State& state) {
  constexpr const char* kFeature = "EventExposureEndTimestamp";
  constexpr uint16_t kExposureEnd = 40000;
  // Declared first and so destroyed last, after arrivals and after the camera has been closed.
  cStarted library;
  if (!library.Ok()) return SkipWithStatus(state, "KtrStartup", library.status);
  // The producer the library loaded; the flag makes sure no second copy is.
  void* producer = dlopen(SimProducerPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!producer) return state.SkipWithError("the library has not loaded the simulated producer");
  auto fire = reinterpret_cast<decltype(&KSimFireCameraEvent)>(dlsym(producer, "KSimFireCameraEvent"));
  KtrHandle camera = nullptr;
  cArrivals arrivals;
  std::string failure;
  // Each step is tried only if the one before worked. A failure is noted and not returned at once,
  // so that the clean-up after the loop still runs.
  if (!fire) {
    failure = "the producer exports no KSimFireCameraEvent";
  } else if (const KtrStatus s = KtrCameraOpen(kZippedCamera, KtrAccessControl, &camera); s != KtrStatusOk) {
    failure = "KtrCameraOpen failed: " + std::to_string(s);
  } else if (const KtrStatus r = KtrFeatureInvalidationRegister(camera, kFeature, &OnInvalidated, &arrivals);
             r != KtrStatusOk) {
    failure = std::string("KtrFeatureInvalidationRegister(") + kFeature + ") failed: " + std::to_string(r);
  }

  std::vector<double> samples;
  if (failure.empty()) {
    // Room for 65,536 samples up front, so the loop doesn't reallocate before that many.
    samples.reserve(1 << 16);
    uint16_t blockId = 0;
    for (auto _ : state) {
      // The count is taken under the lock, which is then released so that the callback can get in
      // while the event is being fired.
      std::unique_lock<std::mutex> hold(arrivals.lock);
      const uint64_t before = arrivals.calls;
      hold.unlock();
      ++blockId;
      // Read as late as possible, so locking and counting are not part of the sample.
      const Clock::time_point fired = Clock::now();
      const GC_ERROR sent = fire(kZippedCamera, kExposureEnd, blockId, uint64_t(fired.time_since_epoch().count()),
                                 nullptr, 0);
      if (sent != GC_ERR_SUCCESS) {
        SkipWithStatus(state, "KSimFireCameraEvent", sent);
        break;
      }
      hold.lock();
      // Generous: a lost event shows as an error, not as a hang.
      if (!arrivals.arrived.wait_for(hold, std::chrono::seconds(5), [&] { return arrivals.calls > before; })) {
        state.SkipWithError(("no invalidation callback within 5 s of event " +
                             std::to_string(samples.size() + 1)).c_str());
        break;
      }
      // Runs from firing to the callback's entry. The time this thread needs to wake up is left
      // out here, but it is in the benchmark's own iteration time. The lock is still held, as
      // reading lastEntry requires.
      samples.push_back(std::chrono::duration<double, std::micro>(arrivals.lastEntry - fired).count());
    }
  }

  if (camera) {
    // Unregistered before the camera closes and while arrivals still exists, because the callback
    // writes to that local object.
    KtrFeatureInvalidationUnregister(camera, kFeature, &OnInvalidated);
    KtrCameraClose(camera);
  }
  dlclose(producer);  // before the library's shutdown unloads it
  if (!failure.empty()) return state.SkipWithError(failure.c_str());
  // After an error inside the loop the samples are incomplete, so no percentiles are given.
  if (state.error_occurred() || samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = Percentile(samples, 0.5);
  state.counters["p99_us"] = Percentile(samples, 0.99);
}
BENCHMARK(BM_CameraEventLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
