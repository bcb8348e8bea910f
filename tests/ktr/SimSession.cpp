/*
 * Opens interfaces and cameras by calling the producer's functions directly, and closes them when
 * the session ends. The producer is either loaded here from a file or borrowed from a library that
 * is already running. Handles are recorded as they are opened, and the destructor closes streams
 * before their devices, and devices before interfaces, while the producer is still held.
 */
#include "SimSession.h"

namespace ktr_test {

cSimSession::cSimSession(const std::string& file) {
  const std::string path = cSimLibrary::PathOf(file);
  control_ = std::make_unique<cSimLibrary>(path);
  llk::Status status = 0;
  producer_ = ktr::cProducer::Create(path.c_str(), &status);
  EXPECT_TRUE(producer_) << path << " status " << static_cast<int32_t>(status);
}

cSimSession::cSimSession(ktr::cProducer* loaded) : borrowed_(true) {
  control_ = std::make_unique<cSimLibrary>(cSimLibrary::PathOf("KeltraSim.cti"));
  producer_ = loaded;
  EXPECT_TRUE(producer_);
}

cSimSession::~cSimSession() {
  if (producer_) {
    for (const cCamera& camera : cameras_) {
      if (camera.stream) Fn().DSClose(camera.stream);
      Fn().DevClose(camera.device);
    }
    // A borrowed producer is shared with the running library, so its interfaces stay open here.
    // Cameras are closed in both cases.
    if (!borrowed_) {
      for (const auto& entry : interfaces_) Fn().IFClose(entry.second);
    }
  }
  producer_.Reset();  // TLClose, GCCloseLib, unload
}

IF_HANDLE cSimSession::OpenInterface(const char* id) {
  if (!producer_) return nullptr;
  // An interface opened earlier is reused, so two cameras on it share one handle and it is closed
  // once.
  for (const auto& entry : interfaces_) {
    if (entry.first == id) return entry.second;
  }
  EXPECT_EQ(Fn().TLUpdateInterfaceList(producer_->SystemHandle(), nullptr, 1000), GC_ERR_SUCCESS);
  IF_HANDLE handle = nullptr;
  EXPECT_EQ(Fn().TLOpenInterface(producer_->SystemHandle(), id, &handle), GC_ERR_SUCCESS) << id;
  if (handle) interfaces_.emplace_back(id, handle);
  return handle;
}

cSimSession::cCamera cSimSession::OpenCamera(const char* interfaceId, const char* cameraId,
                                             bool stream, DEVICE_ACCESS_FLAGS access) {
  cCamera camera;
  IF_HANDLE iface = OpenInterface(interfaceId);
  if (!iface) return camera;
  EXPECT_EQ(Fn().IFUpdateDeviceList(iface, nullptr, 1000), GC_ERR_SUCCESS);
  EXPECT_EQ(Fn().IFOpenDevice(iface, cameraId, access, &camera.device), GC_ERR_SUCCESS) << cameraId;
  // Returning before the camera is recorded keeps null devices away from DevClose.
  if (!camera.device) return camera;
  EXPECT_EQ(Fn().DevGetPort(camera.device, &camera.remote), GC_ERR_SUCCESS);
  if (stream) {
    char id[256] = {};
    size_t size = sizeof id;
    EXPECT_EQ(Fn().DevGetDataStreamID(camera.device, 0, id, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(Fn().DevOpenDataStream(camera.device, id, &camera.stream), GC_ERR_SUCCESS);
  }
  cameras_.push_back(camera);
  return camera;
}

}  // namespace ktr_test
