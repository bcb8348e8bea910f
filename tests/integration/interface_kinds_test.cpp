// Each interface's own transport kind: a producer of one type may host
// interfaces of another (the simulator's GigE Vision producer has a USB3
// Vision interface), and a "Mixed" producer's interfaces all tell their own.
// Cameras are of their interface's kind.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LibraryTest.h"
#include "gentl/GenTL.h"

namespace ktr_it {
namespace {

// Starts the library on two simulator setups and compares what it reports with tables of expected
// values. Interfaces are matched by position, so their order counts. Each camera is opened by id,
// and its access modes and features must fit its interface. The helpers need a started library,
// and a failed assertion in one of them returns from that helper only, so the test goes on. Both
// tests end with a discovery command and read its effect from the simulator's registers.
struct cExpectedInterface {
  const char* id;
  uint32_t kind;
};

struct cExpectedCamera {
  const char* id;
  uint32_t accessModes;
  bool gigEFeatures;  // the GigE Vision additions (an IP address, its category)
};

void ExpectInterfaces(const std::vector<cExpectedInterface>& expected) {
  KtrInterfaceInfo records[8] = {};
  uint32_t found = 0;
  ASSERT_EQ(KtrInterfacesList(records, 8, &found, sizeof(KtrInterfaceInfo)), KtrStatusOk);
  // The count is settled before the loop, since a shorter list would leave zeroed records whose
  // null id is compared with a real one.
  ASSERT_EQ(found, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_STREQ(records[i].id, expected[i].id);
    EXPECT_EQ(records[i].transportKind, expected[i].kind) << expected[i].id;
  }
}

void ExpectCameras(const std::vector<cExpectedCamera>& expected) {
  for (const cExpectedCamera& c : expected) {
    SCOPED_TRACE(c.id);
    KtrCameraInfo info{};
    ASSERT_EQ(KtrCameraInfoQuery(c.id, &info, sizeof(info)), KtrStatusOk);
    EXPECT_EQ(info.accessModes, c.accessModes);
    KtrHandle camera = nullptr;
    // The masks 15 and 11 differ only in the bit of value 4, and the rows with 15 are the ones
    // where this open must succeed.
    const KtrStatus configOnly = KtrCameraOpen(c.id, KtrAccessConfigOnly, &camera);
    if (c.gigEFeatures) {
      EXPECT_EQ(configOnly, KtrStatusOk);
      // A failed expectation does not stop the test, so the close depends on the open having
      // worked. It also frees the camera before the control open below.
      if (configOnly == KtrStatusOk) {
        EXPECT_EQ(KtrCameraClose(camera), KtrStatusOk);
      }
    } else {
      EXPECT_EQ(configOnly, KtrStatusUnimplemented);
    }
    ASSERT_EQ(KtrCameraOpen(c.id, KtrAccessControl, &camera), KtrStatusOk);
    KtrFeatureInfo feature{};
    EXPECT_EQ(KtrFeatureInfoQuery(camera, "GevCurrentIPAddress", &feature, sizeof(feature)),
              c.gigEFeatures ? KtrStatusOk : KtrStatusUnknownId);
    // Width must be found on every camera, which shows that an unknown GevCurrentIPAddress is not
    // just a camera without features.
    EXPECT_EQ(KtrFeatureInfoQuery(camera, "Width", &feature, sizeof(feature)), KtrStatusOk);
    EXPECT_EQ(KtrCameraClose(camera), KtrStatusOk);
  }
}

uint32_t DiscoveryMode(const char* interfaceId) {
  // 99 is neither of the values the tests wait for or compare with, so a read that leaves it
  // untouched cannot pass as 0 or 1.
  uint32_t mode = 99;
  EXPECT_EQ(cSimLibrary::Default().KSimGetPortRegister(KSIM_MODULE_INTERFACE, interfaceId,
                                                       0xF000029C, &mode, 4),
            GC_ERR_SUCCESS);
  return mode;
}

using InterfaceKinds = cLibraryTest;

TEST_F(InterfaceKinds, AUsbInterfaceOfAGigEVisionProducerIsUsb) {
  StartOrFail();
  ExpectInterfaces({{"GEV-0", KtrTransportGigEVision}, {"U3V-0", KtrTransportUSB3Vision}});
  ExpectCameras({{"SimCam-GEV-1", 15, true}, {"SimCam-U3V-1", 11, false}});
  EXPECT_TRUE(SystemFlag("GeVTLIsPresent"));
  EXPECT_TRUE(SystemFlag("UsbTLIsPresent"));
  // Discovery settings reach only the GigE Vision interface.
  ASSERT_EQ(KtrFeatureCommandRun(KtrSystemHandle, "GeVDiscoveryAllAuto"), KtrStatusOk);
  ASSERT_TRUE(WaitUntil([] { return DiscoveryMode("GEV-0") == 1; }));
  // Read only after GEV-0 shows 1, so that the 0 is not merely a look taken before the command had
  // its effect.
  EXPECT_EQ(DiscoveryMode("U3V-0"), 0u);
}

// The simulator configured as a "Mixed" producer.
class MixedProducer : public cLibraryTest {
 protected:
  // Runs before the test body, so the file and the variable are in place when StartOrFail loads
  // the simulator. The process id keeps test processes running side by side from sharing a file.
  MixedProducer() {
    path_ = ::testing::TempDir() + "ktr_mixed_" + std::to_string(getpid()) + ".xml";
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // the variable names it.
    std::ofstream(path_)
        << "<KeltraSim tlType=\"Mixed\">"
           "<Interface id=\"NET-0\" tlType=\"GEV\"><Camera id=\"Mixed-GEV\"/></Interface>"
           "<Interface id=\"USB-0\" tlType=\"U3V\"><Camera id=\"Mixed-U3V\"/></Interface>"
           "<Interface id=\"OWN-0\" tlType=\"Custom\"><Camera id=\"Mixed-Own\"/></Interface>"
           "</KeltraSim>";
    setenv("KELTRA_SIM_CONFIG", path_.c_str(), 1);
  }
  ~MixedProducer() override {
    unsetenv("KELTRA_SIM_CONFIG");
    std::remove(path_.c_str());
  }
  std::string path_;
};

TEST_F(MixedProducer, IsLoadedAndEachInterfaceHasItsOwnKind) {
  StartOrFail();
  ExpectInterfaces({{"NET-0", KtrTransportGigEVision},
                    {"USB-0", KtrTransportUSB3Vision},
                    {"OWN-0", KtrTransportUnknown}});
  ExpectCameras(
      {{"Mixed-GEV", 15, true}, {"Mixed-U3V", 11, false}, {"Mixed-Own", 11, false}});
  EXPECT_TRUE(SystemFlag("GeVTLIsPresent"));
  EXPECT_TRUE(SystemFlag("UsbTLIsPresent"));
  // No interface here is of this kind, so the flags must follow the hosted interfaces and not all
  // turn true for a mixed producer.
  EXPECT_FALSE(SystemFlag("CLTLIsPresent"));
  // The GigE Vision commands find the producer that hosts a GigE Vision
  // interface.
  ASSERT_EQ(KtrFeatureCommandRun(KtrSystemHandle, "GeVDiscoveryAllAuto"), KtrStatusOk);
  ASSERT_TRUE(WaitUntil([] { return DiscoveryMode("NET-0") == 1; }));
}

}  // namespace
}  // namespace ktr_it
