// Saving and loading the simulated camera's full settings through the
// exports: the time of one run and the feature calls it makes. The load
// after a save finds every value equal, so it costs reads (and the selector
// switches) only.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "KeltraC.h"
#include "bench/support/SimProducerPath.h"
#include "ktr/settings/cLoadSaveSettings.h"
#include "ktr/settings/cSettingsLog.h"
#include "llk/core/AutoreleasePool.h"

namespace {

struct cSession {
  cSession() {
    setenv("GENICAM_GENTL64_PATH", SimProducerFolder().c_str(), 1);
    if (KtrStartup() == KtrStatusOk) KtrCameraOpen("SimCam-GEV-1", KtrAccessControl, &camera);
    path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/ktr_settings_bench.xml";
  }
  ~cSession() {
    if (camera) KtrCameraClose(camera);
    KtrShutdown();
  }
  KtrHandle camera = nullptr;
  std::string path;
};

// The feature calls of one run, counted by the run itself.
uint64_t CallsOf(cSession& s, bool save, uint32_t persist) {
  llk::ScopedPool pool;
  KtrCameraInfo info{};
  KtrCameraInfoQuery("SimCam-GEV-1", &info, sizeof info);
  const KtrCameraSettingsRecord record{persist, 5, 4};
  ktr::cSettingsLog log("bench", 4);
  ktr::cLoadSaveSettings run(s.camera, record, log);
  if (save) {
    run.Save(s.path.c_str(), info);
  } else {
    run.Load(s.path.c_str(), info);
  }
  return run.FeatureCalls();
}

void Run(benchmark::State& state, bool save) {
  cSession s;
  const uint32_t persist = static_cast<uint32_t>(state.range(0));
  const KtrCameraSettingsRecord record{persist, 5, 4};
  if (!s.camera || KtrCameraSettingsSave(s.camera, s.path.c_str(), &record, sizeof record) != KtrStatusOk) {
    state.SkipWithError("no simulated camera");
    return;
  }
  for (auto _ : state) {
    const KtrStatus status = save ? KtrCameraSettingsSave(s.camera, s.path.c_str(), &record, sizeof record)
                                  : KtrCameraSettingsLoad(s.camera, s.path.c_str(), &record, sizeof record);
    if (status != KtrStatusOk) state.SkipWithError("settings run failed");
  }
  state.counters["feature_calls"] = static_cast<double>(CallsOf(s, save, persist));
}

void BM_SettingsSave(benchmark::State& state) { Run(state, true); }
void BM_SettingsLoadUnchanged(benchmark::State& state) { Run(state, false); }

// 0: everything, with the 256 LUT entries; 2: the default, without LUTs.
BENCHMARK(BM_SettingsSave)->Arg(KtrPersistAll)->Arg(KtrPersistNoLUT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsLoadUnchanged)->Arg(KtrPersistAll)->Arg(KtrPersistNoLUT)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
