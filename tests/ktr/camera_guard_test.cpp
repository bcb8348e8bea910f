// Opening and closing cameras is refused inside a frame callback, before any
// other check: the callback thread would wait for itself.
#include <gtest/gtest.h>

#include "KeltraC.h"
#include "llk/system/Kernel.h"

namespace {

TEST(CameraGuard, OpenAndCloseAreRefusedInsideAFrameCallback) {
  const uint64_t previous = llk::GetThreadMarker();
  llk::SetThreadMarker(0xf00d0002u);
  KtrHandle camera = nullptr;
  EXPECT_EQ(KtrCameraOpen("SimCam-GEV-1", KtrAccessControl, &camera), KtrStatusCallNotAllowed);
  EXPECT_EQ(KtrCameraOpen(nullptr, KtrAccessControl, nullptr), KtrStatusCallNotAllowed);
  EXPECT_EQ(KtrCameraClose(reinterpret_cast<KtrHandle>(uintptr_t{100})), KtrStatusCallNotAllowed);
  // An invalidation callback may: the library is not started here.
  llk::SetThreadMarker(0xf00d0001u);
  EXPECT_EQ(KtrCameraOpen("SimCam-GEV-1", KtrAccessControl, &camera), KtrStatusNotStarted);
  EXPECT_EQ(KtrCameraClose(reinterpret_cast<KtrHandle>(uintptr_t{100})), KtrStatusNotStarted);
  llk::SetThreadMarker(previous);
}

}  // namespace
