// The simulated producer driven through GenTL alone, without the library:
// one camera's stream with its buffers announced and queued, its new-buffer
// event registered and, when asked, linked into a union. What a benchmark
// compares the library against.
//
// The producer is the one SimProducerPath() names; a configuration file
// (KELTRA_SIM_CONFIG) chooses its cameras.
#pragma once
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/SimProducerPath.h"
#include "gentl/GenTL.h"

namespace {

// A new file from the mkstemp template holding text (a configuration for
// KELTRA_SIM_CONFIG); its path, or "" when it cannot be written.
inline std::string WriteTempFile(const char* pathTemplate, const std::string& text) {
  std::string path = pathTemplate;
  const int fd = mkstemp(path.data());
  if (fd < 0) return "";
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  if (!written) {
    std::remove(path.c_str());
    return "";
  }
  return path;
}

struct cBareSim {
// clang-format off
#define KTR_BARE_FUNCTIONS(X) \
  X(GCInitLib) X(GCCloseLib) X(TLOpen) X(TLClose) X(TLUpdateInterfaceList) \
  X(TLOpenInterface) X(IFClose) X(IFUpdateDeviceList) X(IFOpenDevice) X(DevClose) \
  X(DevGetDataStreamID) X(DevOpenDataStream) X(DSClose) X(DSGetInfo) X(DSAnnounceBuffer) \
  X(DSQueueBuffer) X(DSRevokeBuffer) X(DSFlushQueue) X(DSStartAcquisition) X(DSStopAcquisition) \
  X(DSGetBufferInfo) X(GCRegisterEvent) X(GCUnregisterEvent) X(EventGetData) X(UnionCreate) \
  X(UnionDelete) X(UnionLinkup) X(UnionWait)
// clang-format on
#define KTR_BARE_MEMBER(name) P##name name = nullptr;
  KTR_BARE_FUNCTIONS(KTR_BARE_MEMBER)
#undef KTR_BARE_MEMBER
  void* module = nullptr;

  // Loaded once per process.
  static cBareSim* Get() {
    static cBareSim sim;
    if (!sim.module) {
      sim.module = dlopen(SimProducerPath().c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!sim.module) return nullptr;
#define KTR_BARE_BIND(name) sim.name = reinterpret_cast<P##name>(dlsym(sim.module, #name));
      KTR_BARE_FUNCTIONS(KTR_BARE_BIND)
#undef KTR_BARE_BIND
    }
    return sim.GCInitLib && sim.EventGetData && sim.DSQueueBuffer ? &sim : nullptr;
  }
};

// One camera's stream, from GCInitLib to GCCloseLib.
class cBareStream {
 public:
  cBareSim* p = cBareSim::Get();
  TL_HANDLE tl = nullptr;
  IF_HANDLE iface = nullptr;
  DEV_HANDLE dev = nullptr;
  DS_HANDLE ds = nullptr;
  EVENT_HANDLE event = nullptr;
  UNION_HANDLE group = nullptr;  // with a union only
  std::vector<std::vector<uint8_t>> memory;
  std::vector<BUFFER_HANDLE> buffers;

  // Opens the camera with the configuration file and announces and queues
  // count buffers of payload bytes (0: the stream's payload size). False
  // when a step fails; what was opened is closed by the destructor.
  bool Open(const char* configPath, const char* interfaceId, const char* cameraId,
            size_t payload, size_t count, bool withUnion) {
    if (!p) return false;
    setenv("KELTRA_SIM_CONFIG", configPath, 1);
    const bool initialised = p->GCInitLib() == GC_ERR_SUCCESS;
    unsetenv("KELTRA_SIM_CONFIG");
    if (!initialised) {
      p = nullptr;
      return false;
    }
    char id[128] = {};
    size_t size = sizeof id;
    bool ok = p->TLOpen(&tl) == GC_ERR_SUCCESS && p->TLUpdateInterfaceList(tl, nullptr, 0) == GC_ERR_SUCCESS &&
              p->TLOpenInterface(tl, interfaceId, &iface) == GC_ERR_SUCCESS &&
              p->IFUpdateDeviceList(iface, nullptr, 0) == GC_ERR_SUCCESS &&
              p->IFOpenDevice(iface, cameraId, DEVICE_ACCESS_CONTROL, &dev) == GC_ERR_SUCCESS &&
              p->DevGetDataStreamID(dev, 0, id, &size) == GC_ERR_SUCCESS &&
              p->DevOpenDataStream(dev, id, &ds) == GC_ERR_SUCCESS &&
              p->GCRegisterEvent(ds, EVENT_NEW_BUFFER, &event) == GC_ERR_SUCCESS;
    if (ok && withUnion) {
      ok = p->UnionCreate && p->UnionCreate(&group) == GC_ERR_SUCCESS &&
           p->UnionLinkup(group, event) == GC_ERR_SUCCESS;
    }
    if (ok && payload == 0) {
      size = sizeof payload;
      INFO_DATATYPE type = 0;
      ok = p->DSGetInfo(ds, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size) == GC_ERR_SUCCESS &&
           payload != 0;
    }
    if (!ok) return false;
    memory.assign(count, std::vector<uint8_t>(payload));
    buffers.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
      if (p->DSAnnounceBuffer(ds, memory[i].data(), payload, nullptr, &buffers[i]) != GC_ERR_SUCCESS ||
          p->DSQueueBuffer(ds, buffers[i]) != GC_ERR_SUCCESS) {
        return false;
      }
    }
    return true;
  }

  bool Start() { return p->DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE) == GC_ERR_SUCCESS; }

  ~cBareStream() {
    if (!p) return;
    if (ds) p->DSStopAcquisition(ds, ACQ_STOP_FLAGS_KILL);
    if (group) p->UnionDelete(group);
    if (ds) {
      p->DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD);
      for (BUFFER_HANDLE b : buffers) {
        if (b) p->DSRevokeBuffer(ds, b, nullptr, nullptr);
      }
      if (event) p->GCUnregisterEvent(ds, EVENT_NEW_BUFFER);
      p->DSClose(ds);
    }
    if (dev) p->DevClose(dev);
    if (iface) p->IFClose(iface);
    if (tl) p->TLClose(tl);
    p->GCCloseLib();
  }
};

}  // namespace
