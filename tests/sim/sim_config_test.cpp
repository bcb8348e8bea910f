// The configuration file: technology, version, interfaces and cameras, and a
// camera brought with its own description and memory image.
#include <unistd.h>

#include <fstream>

#include "SimTest.h"
#include "sim/SimCameraRegisters.h"

namespace simtest {
namespace {

// Checks that the configuration text decides what the producer offers, from interface lists down
// to single frames and memory bytes. Each fixture returns its XML from ConfigText, and the tests
// compare what the GenTL calls report with the attributes in it. The files that the XML names by
// path are written once per suite and must exist before the producer initialises. The last test
// uses no fixture, because it initialises and closes the library itself.
const std::string kOwnDescription = "<?xml version=\"1.0\"?>\n<RegisterDescription ModelName=\"Own\" "
                                    "VendorName=\"Lab\"><Port Name=\"Device\"/></RegisterDescription>\n";

// The process id keeps test runs in parallel processes apart: process 4711 with ".xml" gives
// /tmp/ksim_own_4711.xml. Writing, configuring and removing all build the path here, so they agree
// on it.
std::string OwnFile(const char *suffix) { return "/tmp/ksim_own_" + std::to_string(getpid()) + suffix; }

class SimConfigured : public SimTest {
protected:
  // Runs once before the suite's first SetUp, so both files exist when a configuration naming them
  // is loaded. Each temporary stream closes at the end of its statement, which puts the content on
  // disk.
  static void SetUpTestSuite() {
    std::ofstream(OwnFile(".xml"), std::ios::binary) << kOwnDescription;
    std::ofstream(OwnFile(".bin"), std::ios::binary) << "MEMORY-IMAGE";
  }
  static void TearDownTestSuite() {
    std::remove(OwnFile(".xml").c_str());
    std::remove(OwnFile(".bin").c_str());
  }
  // Lab-1 sets frame size, format and access by attribute, Lab-2 brings a description and a memory
  // image, and Lab-3 a description alone. LAB-U3V has no camera, which gives the tests an empty
  // device list. The tests repeat these values, so change both together.
  std::string ConfigText() const override {
    return "<KeltraSim tlType=\"GEV\" versionMinor=\"4\" model=\"Lab producer\">\n"
           "  <Interface id=\"LAB-GEV\" tlType=\"GEV\" displayName=\"Lab network\" info=\"10.0.0.1/8\" url=\"file\">\n"
           "    <Camera id=\"Lab-1\" model=\"LabCam\" serial=\"L0001\" access=\"ReadOnly\" width=\"128\" "
           "height=\"64\"\n"
           "            pixelFormat=\"Mono16\" chunk=\"true\" url=\"zip\"/>\n"
           "    <Camera id=\"Lab-2\" description=\"" +
           OwnFile(".xml") + "\" memory=\"" + OwnFile(".bin") +
           "\" url=\"local\"/>\n"
           "    <Camera id=\"Lab-3\" description=\"" +
           OwnFile(".xml") +
           "\" url=\"file\"/>\n"
           "  </Interface>\n"
           "  <Interface id=\"LAB-U3V\" tlType=\"U3V\"/>\n"
           "</KeltraSim>\n";
  }
};

TEST_F(SimConfigured, InterfacesAndCamerasAsConfigured) {
  // Vector comparison includes the order, so the ids must come back in the order of the file.
  EXPECT_EQ(InterfaceIds(), (std::vector<std::string>{"LAB-GEV", "LAB-U3V"}));
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.GCGetInfo(TL_INFO_MODEL, t, b, s); }).Text(),
            "Lab producer");
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
              return L.GCGetInfo(TL_INFO_GENTL_VER_MINOR, t, b, s);
            }).As<uint32_t>(),
            4u);
  IF_HANDLE iface = OpenInterface("LAB-GEV");
  EXPECT_EQ(DeviceIds(iface), (std::vector<std::string>{"Lab-1", "Lab-2", "Lab-3"}));
  EXPECT_TRUE(DeviceIds(OpenInterface("LAB-U3V")).empty());
  auto ifText = [&](INTERFACE_INFO_CMD cmd) {
    return QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.IFGetInfo(iface, cmd, t, b, s); }).Text();
  };
  EXPECT_EQ(ifText(INTERFACE_INFO_DISPLAYNAME), "Lab network");
  EXPECT_EQ(ifText(KELTRA_INTERFACE_INFO_TEXT), "10.0.0.1/8");
  auto devInfo = [&](DEVICE_INFO_CMD cmd) {
    return QueryInfo(
        [&](INFO_DATATYPE *t, void *b, size_t *s) { return L.IFGetDeviceInfo(iface, "Lab-1", cmd, t, b, s); });
  };
  EXPECT_EQ(devInfo(DEVICE_INFO_MODEL).Text(), "LabCam");
  EXPECT_EQ(devInfo(KELTRA_DEVICE_INFO_SERIAL).Text(), "L0001");
  EXPECT_EQ(devInfo(DEVICE_INFO_ACCESS_STATUS).As<int32_t>(), DEVICE_ACCESS_STATUS_READONLY);
  // rfind with position 0 matches only at the start of the string: 0 means the prefix is there,
  // npos that it is not.
  EXPECT_EQ(PortUrl(iface).rfind("File:///", 0), 0u) << "the interface's own URL form";
}

TEST_F(SimConfigured, FrameSizeFormatAndChunkMode) {
  IF_HANDLE iface = OpenInterface("LAB-GEV");
  cCamera cam;
  cam.iface = iface;
  // Lab-1 is configured as ReadOnly, so it is opened with read-only access; asking for control
  // would be denied.
  ASSERT_EQ(L.IFOpenDevice(iface, "Lab-1", DEVICE_ACCESS_READONLY, &cam.dev), GC_ERR_SUCCESS);
  char id[64];
  size_t size = sizeof id;
  ASSERT_EQ(L.DevGetDataStreamID(cam.dev, 0, id, &size), GC_ERR_SUCCESS);
  ASSERT_EQ(L.DevOpenDataStream(cam.dev, id, &cam.ds), GC_ERR_SUCCESS);
  {
    // The inner scope destroys the rig while its stream is still open, before CloseCamera takes
    // the stream away.
    cStreamRig rig(L, cam.ds);
    // Mono16 takes two bytes a pixel, so the image is 128 * 64 * 2 = 16384 bytes; chunk="true"
    // adds the overhead on top.
    EXPECT_EQ(rig.PayloadSize(), 128u * 64u * 2u + sim::kChunkOverhead);
    rig.Announce(1);
    rig.QueueAll();
    ASSERT_EQ(rig.Start(1), GC_ERR_SUCCESS);
    BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_PIXELFORMAT), sim::kPixelMono16);
    EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_WIDTH), 128u);
    EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_CONTAINS_CHUNKDATA), 1u);
  }
  CloseCamera(cam);
}

TEST_F(SimConfigured, OwnDescriptionAndMemory) {
  IF_HANDLE iface = OpenInterface("LAB-GEV");
  // Both cameras name the same description file and differ in the url attribute, so the text must
  // be equal while the URL prefix changes.
  for (const char *cameraId : {"Lab-2", "Lab-3"}) {
    SCOPED_TRACE(cameraId);
    cCamera cam;
    ASSERT_EQ(L.IFOpenDevice(iface, cameraId, DEVICE_ACCESS_CONTROL, &cam.dev), GC_ERR_SUCCESS);
    ASSERT_EQ(L.DevGetPort(cam.dev, &cam.remote), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadDescription(cam.remote), kOwnDescription);
    EXPECT_EQ(PortUrl(cam.remote).rfind(std::string(cameraId) == "Lab-2" ? "Local:" : "File:///", 0), 0u);
    // Lab-2 is opened again after the loop, so its device must be closed here.
    EXPECT_EQ(L.DevClose(cam.dev), GC_ERR_SUCCESS);
  }
  DEV_HANDLE dev = nullptr;
  PORT_HANDLE remote = nullptr;
  ASSERT_EQ(L.IFOpenDevice(iface, "Lab-2", DEVICE_ACCESS_CONTROL, &dev), GC_ERR_SUCCESS);
  ASSERT_EQ(L.DevGetPort(dev, &remote), GC_ERR_SUCCESS);
  // One byte more than the 12 that are read: the zeroed last byte terminates the string for
  // EXPECT_STREQ.
  char memory[13] = {};
  size_t size = 12;
  ASSERT_EQ(L.GCReadPort(remote, 0, memory, &size), GC_ERR_SUCCESS);
  EXPECT_STREQ(memory, "MEMORY-IMAGE") << "the memory image is the camera's memory";
  // Plain memory: what is written reads back.
  const uint32_t value = 0xA1B2C3D4;
  size = 4;
  // Address 0x100 (256) lies past the 12-byte image, so the camera's memory must reach further
  // than the file that fills it.
  ASSERT_EQ(L.GCWritePort(remote, 0x100, &value, &size), GC_ERR_SUCCESS);
  uint32_t back = 0;
  size = 4;
  ASSERT_EQ(L.GCReadPort(remote, 0x100, &back, &size), GC_ERR_SUCCESS);
  EXPECT_EQ(back, value);
  EXPECT_EQ(L.DevClose(dev), GC_ERR_SUCCESS);
}

// A camera whose own description file is empty offers an empty document
// (for its consumer to refuse) and works otherwise.
class SimEmptyDescription : public SimTest {
protected:
  // Opening the stream is what creates the file; nothing is written, so it stays at zero bytes.
  static void SetUpTestSuite() { std::ofstream(OwnFile("_empty.xml"), std::ios::binary).flush(); }
  static void TearDownTestSuite() { std::remove(OwnFile("_empty.xml").c_str()); }
  std::string ConfigText() const override {
    return "<KeltraSim><Interface id=\"LAB-GEV\" tlType=\"GEV\"><Camera id=\"Empty\" description=\"" +
           OwnFile("_empty.xml") + "\" url=\"local\"/></Interface></KeltraSim>";
  }
};

TEST_F(SimEmptyDescription, IsOfferedAsAnEmptyDocument) {
  IF_HANDLE iface = OpenInterface("LAB-GEV");
  DEV_HANDLE dev = nullptr;
  PORT_HANDLE remote = nullptr;
  ASSERT_EQ(L.IFOpenDevice(iface, "Empty", DEVICE_ACCESS_CONTROL, &dev), GC_ERR_SUCCESS);
  ASSERT_EQ(L.DevGetPort(dev, &remote), GC_ERR_SUCCESS);
  const std::string url = PortUrl(remote);
  EXPECT_EQ(url.rfind("Local:", 0), 0u) << url;
  // The document's length follows the last semicolon of a local URL, so an empty document ends in
  // ";0".
  EXPECT_EQ(url.substr(url.rfind(';')), ";0") << url;
  EXPECT_EQ(L.DevClose(dev), GC_ERR_SUCCESS);
}

// A broken configuration makes initialisation fail; without it the built-in set-up returns.
TEST(SimConfigFile, BrokenConfigurationFailsInitialisation) {
  cSimLibrary &L = cSimLibrary::Default();
  ASSERT_TRUE(L.Loaded()) << L.Error();
  // In turn: an interface without an id, text that is no XML, a camera of width 0, and a
  // description file that does not exist.
  for (const char *text : {"<KeltraSim><Interface/></KeltraSim>", "not xml at all",
                           "<KeltraSim><Interface id=\"A\"><Camera id=\"c\" width=\"0\"/></Interface></KeltraSim>",
                           "<KeltraSim><Interface id=\"A\"><Camera id=\"c\" description=\"/nonexistent/x.xml\"/>"
                           "</Interface></KeltraSim>"}) {
    SCOPED_TRACE(text);
    // Lives for one round only, so the initialisation after the loop no longer meets a broken
    // file.
    cConfigFile config(text);
    EXPECT_NE(L.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE tl = nullptr;
    // A failed initialisation must leave the library uninitialised, which is also why no round
    // calls GCCloseLib.
    EXPECT_EQ(L.TLOpen(&tl), GC_ERR_NOT_INITIALIZED);
  }
  ASSERT_EQ(L.GCInitLib(), GC_ERR_SUCCESS);
  TL_HANDLE tl = nullptr;
  ASSERT_EQ(L.TLOpen(&tl), GC_ERR_SUCCESS);
  EXPECT_EQ(L.TLClose(tl), GC_ERR_SUCCESS);
  EXPECT_EQ(L.GCCloseLib(), GC_ERR_SUCCESS);
}

} // namespace
} // namespace simtest
