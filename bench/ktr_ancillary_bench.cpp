// Chunk data per frame: opening a frame's chunk data, reading every chunk
// feature and closing it again, as an application in chunk mode does for
// each frame; and the parts of it (the open and close alone, the reads
// alone, and loading a set of chunk features, which the first open pays). The frame is a record over a
// buffer of the test's with the simulator's chunk layout, so no stream runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "KeltraC.h"
#include "bench/support/SimProducerPath.h"
#include "ktr/EmbeddedDocuments.h"
#include "ktr/devices/cDelegatingPorts.h"
#include "ktr/devices/cFeatures.h"
#include "llk/core/AutoreleasePool.h"

namespace {

constexpr uint32_t kImageSize = 640 * 480;
constexpr uint32_t kChunkSize = 20;

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

struct cSession {
  cSession() : buffer(kImageSize + 8 + kChunkSize + 8) {
    setenv("GENICAM_GENTL64_PATH", SimProducerFolder().c_str(), 1);
    started = KtrStartup() == KtrStatusOk;
    uint8_t* chunk = buffer.data() + kImageSize + 8;
    PutBE32(chunk, 41);
    PutBE32(chunk + 4, 0x5A000029);
    PutBE32(chunk + 8, 5000);
    PutBE32(chunk + 12, 3);
    PutBE32(chunk + 16, 0x00010001);
    frame.buffer = buffer.data();
    frame.bufferSize = static_cast<uint32_t>(buffer.size());
    frame.imageSize = kImageSize;
    frame.chunkDataSize = kChunkSize;
  }
  ~cSession() { KtrShutdown(); }
  bool started = false;
  std::vector<uint8_t> buffer;
  KtrFrame frame{};
};

bool ReadAll(KtrHandle data) {
  int64_t i = 0;
  double f = 0;
  bool ok = true;
  for (const char* name : {"ChunkAcquisitionFrameCount", "ChunkUserValue", "ChunkSyncInLevels",
                           "ChunkSyncOutLevels"}) {
    ok = ok && KtrFeatureIntGet(data, name, &i) == KtrStatusOk;
    benchmark::DoNotOptimize(i);
  }
  for (const char* name : {"ChunkExposureTime", "ChunkGain"}) {
    ok = ok && KtrFeatureFloatGet(data, name, &f) == KtrStatusOk;
    benchmark::DoNotOptimize(f);
  }
  return ok;
}

void BM_OpenReadAllClose(benchmark::State& state) {
  cSession s;
  if (!s.started) return state.SkipWithError("no simulated producer");
  for (auto _ : state) {
    KtrHandle data = nullptr;
    if (KtrAncillaryDataOpen(&s.frame, &data) != KtrStatusOk || !ReadAll(data) ||
        KtrAncillaryDataClose(data) != KtrStatusOk) {
      return state.SkipWithError("chunk data failed");
    }
  }
}
BENCHMARK(BM_OpenReadAllClose);

void BM_OpenClose(benchmark::State& state) {
  cSession s;
  if (!s.started) return state.SkipWithError("no simulated producer");
  for (auto _ : state) {
    KtrHandle data = nullptr;
    if (KtrAncillaryDataOpen(&s.frame, &data) != KtrStatusOk ||
        KtrAncillaryDataClose(data) != KtrStatusOk) {
      return state.SkipWithError("chunk data failed");
    }
  }
}
BENCHMARK(BM_OpenClose);

void BM_ReadAll(benchmark::State& state) {
  cSession s;
  KtrHandle data = nullptr;
  if (!s.started || KtrAncillaryDataOpen(&s.frame, &data) != KtrStatusOk) {
    return state.SkipWithError("no chunk data");
  }
  for (auto _ : state) {
    if (!ReadAll(data)) return state.SkipWithError("read failed");
  }
  KtrAncillaryDataClose(data);
}
BENCHMARK(BM_ReadAll);

// What a set of chunk features costs to load (a bridge over a chunk port,
// loaded and finalized): paid once, the sets are stocked.
class cNoDelegate : public ktr::pPortDelegate {};

void BM_BuildChunkFeatures(benchmark::State& state) {
  cNoDelegate delegate;
  const char* text = ktr::EmbeddedDocument("ChunkData");
  for (auto _ : state) {
    llk::ScopedPool pool;
    llk::Ref<ktr::cChunkPort> port = ktr::cChunkPort::Create(0, &delegate);
    llk::Ref<ktr::cFeatures> features = ktr::cFeatures::CreateUncached();
    if (!port || !features || features->BeginLoading() != llk::kOk ||
        features->LoadFromText("ChunkPort", port.get(), text) != llk::kOk ||
        features->Finalize() != llk::kOk) {
      return state.SkipWithError("chunk features failed");
    }
  }
}
BENCHMARK(BM_BuildChunkFeatures);

}  // namespace

BENCHMARK_MAIN();
