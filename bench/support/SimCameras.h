// The simulated producer with its three built-in cameras open, kept for the
// whole benchmark run.
#pragma once
#include "bench/support/SimProducerPath.h"
#include "ktr/actors/cProducer.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace {

// The producer with the three built-in cameras open, kept for the whole run.
struct cCameras {
  llk::Ref<ktr::cProducer> producer;
  PORT_HANDLE zipped = nullptr, plain = nullptr, file = nullptr;

  // loaded: a producer the library already loaded, else it is loaded here.
  bool Open(ktr::cProducer* loaded = nullptr) {
    llk::ScopedPool pool;
    producer = loaded ? loaded : ktr::cProducer::Create(SimProducerPath().c_str());
    if (!producer) return false;
    const ktr::cGenTLFunctions& fn = producer->Fn();
    TL_HANDLE system = producer->SystemHandle();
    if (fn.TLUpdateInterfaceList(system, nullptr, 0) != GC_ERR_SUCCESS) return false;
    IF_HANDLE gev = nullptr, u3v = nullptr;
    if (fn.TLOpenInterface(system, "GEV-0", &gev) != GC_ERR_SUCCESS ||
        fn.TLOpenInterface(system, "U3V-0", &u3v) != GC_ERR_SUCCESS ||
        fn.IFUpdateDeviceList(gev, nullptr, 0) != GC_ERR_SUCCESS ||
        fn.IFUpdateDeviceList(u3v, nullptr, 0) != GC_ERR_SUCCESS) {
      return false;
    }
    auto open = [&](IF_HANDLE iface, const char* cameraId, PORT_HANDLE* remote) {
      DEV_HANDLE device = nullptr;
      return fn.IFOpenDevice(iface, cameraId, DEVICE_ACCESS_CONTROL, &device) == GC_ERR_SUCCESS &&
             fn.DevGetPort(device, remote) == GC_ERR_SUCCESS;
    };
    return open(gev, "SimCam-GEV-1", &zipped) && open(gev, "SimCam-GEV-2", &plain) &&
           open(u3v, "SimCam-U3V-1", &file);
  }

  static cCameras& Get() {
    static cCameras* cameras = [] {
      auto* made = new cCameras();
      if (!made->Open()) made->producer.Reset();
      return made;
    }();
    return *cameras;
  }
};

}  // namespace
