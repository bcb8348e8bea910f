// The configuration file chooses a camera's test pattern and exposure time:
// the registers start with them, and the first frame shows them.
#include "SimTest.h"
#include "sim/SimCameraRegisters.h"

namespace simtest {
namespace {

class SimPatternConfigured : public SimTest {
protected:
  std::string ConfigText() const override {
    return "<KeltraSim>\n"
           "  <Interface id=\"PAT-0\" tlType=\"U3V\">\n"
           "    <Camera id=\"Bars\" width=\"64\" height=\"16\" pixelFormat=\"RGB8\" testPattern=\"ColorBars\"\n"
           "            exposureTime=\"500\" url=\"local\"/>\n"
           "  </Interface>\n"
           "</KeltraSim>\n";
  }
};

TEST_F(SimPatternConfigured, RegistersAndFirstFrameFollowTheConfiguration) {
  cCamera cam = OpenCamera("PAT-0", "Bars");
  uint32_t pattern = 0;
  ASSERT_EQ(Read32(cam.remote, sim::kRegTestPattern, pattern, cam.bigEndian), GC_ERR_SUCCESS);
  EXPECT_EQ(pattern, 2u); // ColorBars
  double exposure = 0;
  size_t size = sizeof exposure;
  ASSERT_EQ(L.GCReadPort(cam.remote, sim::kRegExposureTime, &exposure, &size), GC_ERR_SUCCESS);
  EXPECT_EQ(exposure, 500.0); // little-endian camera
  // Patterns outside the enumeration are refused.
  EXPECT_EQ(Write32(cam.remote, sim::kRegTestPattern, 4, cam.bigEndian), GC_ERR_INVALID_VALUE);

  cStreamRig rig(L, cam.ds);
  rig.Announce(1);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(1), GC_ERR_SUCCESS);
  BUFFER_HANDLE b = rig.Next();
  ASSERT_NE(b, nullptr);
  const std::vector<uint8_t> &image = rig.memory[0];
  // Half the default exposure: the white bar at 40 % (102), yellow without blue.
  EXPECT_EQ(image[0], 102);
  EXPECT_EQ(image[1], 102);
  EXPECT_EQ(image[2], 102);
  EXPECT_EQ(image[8 * 3 + 0], 102);
  EXPECT_EQ(image[8 * 3 + 2], 0);
  EXPECT_EQ(image[63 * 3], 0); // black
}

TEST(SimPatternConfigFile, UnknownPatternOrExposureFailsInitialisation) {
  cSimLibrary &L = cSimLibrary::Default();
  ASSERT_TRUE(L.Loaded()) << L.Error();
  for (const char *camera : {"<Camera id=\"c\" testPattern=\"Snow\"/>", "<Camera id=\"c\" exposureTime=\"0\"/>"}) {
    SCOPED_TRACE(camera);
    cConfigFile config(std::string("<KeltraSim><Interface id=\"A\">") + camera + "</Interface></KeltraSim>");
    EXPECT_EQ(L.GCInitLib(), GC_ERR_INVALID_PARAMETER);
  }
}

} // namespace
} // namespace simtest
