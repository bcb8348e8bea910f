// A simulated producer loaded through the library's own loader, with the
// modules a test opens through its function table, and the same file's
// control functions (they reach the same simulator: one file, one instance).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cSimLibrary.h"
#include "ktr/actors/cProducer.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace ktr_test {

inline constexpr const char* kGevInterface = "GEV-0";
inline constexpr const char* kU3vInterface = "U3V-0";
inline constexpr const char* kGevCamera1 = "SimCam-GEV-1";  // description zipped in camera memory
inline constexpr const char* kGevCamera2 = "SimCam-GEV-2";  // plain description in camera memory
inline constexpr const char* kU3vCamera = "SimCam-U3V-1";   // description in a file

class cSimSession {
 public:
  struct cCamera {
    DEV_HANDLE device = nullptr;
    PORT_HANDLE remote = nullptr;
    DS_HANDLE stream = nullptr;
  };

  // Loads the producer file (a name in the simulator's build folders).
  explicit cSimSession(const std::string& file = "KeltraSim.cti");
  // Works on a producer the library loaded (the real simulator): opens
  // cameras through it, and leaves its interfaces, which the library's
  // modules share, open.
  explicit cSimSession(ktr::cProducer* loaded);
  ~cSimSession();
  cSimSession(const cSimSession&) = delete;
  cSimSession& operator=(const cSimSession&) = delete;

  ktr::cProducer* Producer() const { return producer_.get(); }
  const ktr::cGenTLFunctions& Fn() const { return producer_->Fn(); }
  cSimLibrary& Control() { return *control_; }

  IF_HANDLE OpenInterface(const char* id);
  cCamera OpenCamera(const char* interfaceId, const char* cameraId, bool stream = false,
                     DEVICE_ACCESS_FLAGS access = DEVICE_ACCESS_CONTROL);

 private:
  llk::ScopedPool pool_;
  std::unique_ptr<cSimLibrary> control_;
  llk::Ref<ktr::cProducer> producer_;
  std::vector<std::pair<std::string, IF_HANDLE>> interfaces_;
  std::vector<cCamera> cameras_;
  bool borrowed_ = false;
};

}  // namespace ktr_test
