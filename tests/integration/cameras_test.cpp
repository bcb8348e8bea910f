// The camera exports against the simulator: the camera list, opening and
// closing in every access mode, the merged feature tree of a GigE Vision
// camera and its IP configuration, and open failures undone.
#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LibraryTest.h"
#include "tests/support/CommaLocale.h"

namespace ktr_it {
namespace {

constexpr const char* kGigE = "SimCam-GEV-1";
constexpr const char* kGigEPlain = "SimCam-GEV-2";
constexpr const char* kUsb = "SimCam-U3V-1";

// The tests compare two readings of this counter rather than rely on its absolute value. The
// simulator is a parameter because UsbCameras works with an instance of its own.
uint64_t CallCount(cSimLibrary& sim, const char* function) {
  uint64_t count = 0;
  EXPECT_EQ(sim.KSimGetCallCount(function, &count), GC_ERR_SUCCESS) << function;
  return count;
}

// Reads the register straight from the default simulator, past the library, to give an independent
// value to compare with. Registers are big-endian: the bytes C0 A8 0A 14 become 0xC0A80A14 after
// ntohl on any host.
uint32_t CameraRegister(const char* camera, uint64_t address) {
  uint32_t raw = 0;
  EXPECT_EQ(cSimLibrary::Default().KSimGetPortRegister(KSIM_MODULE_CAMERA, camera, address, &raw, 4),
            GC_ERR_SUCCESS);
  return ntohl(raw);
}

// Keeps track of the handles a test has open. OpenOrFail adds a handle, Closed takes it out again,
// and TearDown closes what a failed check left behind while the library is still running.
class Cameras : public cLibraryTest {
 protected:
  void SetUp() override { StartOrFail(); }
  void TearDown() override {
    for (KtrHandle handle : open_) KtrCameraClose(handle);
    cLibraryTest::TearDown();
  }
  KtrHandle OpenOrFail(const char* id, KtrAccessMode mode) {
    KtrHandle handle = nullptr;
    // A fatal assertion cannot be used in a function that returns a value, so a failed open yields
    // null and callers that go on to use the handle check it themselves.
    EXPECT_EQ(KtrCameraOpen(id, mode, &handle), KtrStatusOk) << id << " mode " << mode;
    if (handle) open_.push_back(handle);
    return handle;
  }
  void Closed(KtrHandle handle) {
    EXPECT_EQ(KtrCameraClose(handle), KtrStatusOk);
    // Dropping the handle here keeps TearDown from closing it a second time.
    std::erase(open_, handle);
  }
  std::vector<KtrHandle> open_;
};

TEST_F(Cameras, ListingChecksLengthsAndRecords) {
  uint32_t found = 0;
  EXPECT_EQ(KtrCamerasList(nullptr, 0, nullptr, sizeof(KtrCameraInfo)), KtrStatusNullPointer);
  KtrCameraInfo records[4] = {};
  EXPECT_EQ(KtrCamerasList(records, 4, &found, 47), KtrStatusSizeMismatch);
  // Without a list the size is not looked at.
  EXPECT_EQ(KtrCamerasList(nullptr, 0, &found, 0), KtrStatusOk);
  EXPECT_EQ(found, 3u);

  found = 0;
  EXPECT_EQ(KtrCamerasList(records, 1, &found, sizeof(KtrCameraInfo)), KtrStatusTruncated);
  EXPECT_EQ(found, 3u);
  EXPECT_STREQ(records[0].id, kGigE);
  EXPECT_EQ(records[1].id, nullptr);

  ASSERT_EQ(KtrCamerasList(records, 4, &found, sizeof(KtrCameraInfo)), KtrStatusOk);
  ASSERT_EQ(found, 3u);
  const std::vector<std::string> ids{records[0].id, records[1].id, records[2].id};
  EXPECT_EQ(ids, (std::vector<std::string>{kGigE, kGigEPlain, kUsb}));
  EXPECT_STREQ(records[0].interfaceId, "GEV-0");
  EXPECT_STREQ(records[2].interfaceId, "U3V-0");
  // A free GigE Vision camera offers every mode; the USB3 Vision one beside
  // it all but configuration access.
  EXPECT_EQ(records[0].accessModes, 15u);
  EXPECT_EQ(records[2].accessModes, 11u);
  EXPECT_NE(records[0].serialNumber, nullptr);
  EXPECT_NE(records[0].model, nullptr);
  EXPECT_NE(records[0].displayText, nullptr);
}

// The modes are a bit mask: 2 stands for read-only and 4 for configuration, while a freely
// accessible camera offers 15, all four bits. The last case leaves the camera freely accessible
// again.
TEST_F(Cameras, AccessStatusShowsInTheRecord) {
  struct {
    int32_t status;
    uint32_t modes;
  } const cases[] = {{DEVICE_ACCESS_STATUS_READONLY, 2},
                     {KELTRA_DEVICE_ACCESS_CONFIGURATION, 4},
                     {DEVICE_ACCESS_STATUS_NOACCESS, 0},
                     {DEVICE_ACCESS_STATUS_READWRITE, 15}};
  for (const auto& c : cases) {
    ASSERT_EQ(Sim().KSimSetCameraAccessStatus(kGigEPlain, c.status), GC_ERR_SUCCESS);
    KtrCameraInfo info{};
    // No listing happens between the status change and this query, so the query itself has to
    // deliver the new status.
    ASSERT_EQ(KtrCameraInfoQuery(kGigEPlain, &info, sizeof(info)), KtrStatusOk);
    EXPECT_EQ(info.accessModes, c.modes) << c.status;
  }
}

TEST_F(Cameras, InfoQueryChecks) {
  KtrCameraInfo info{};
  EXPECT_EQ(KtrCameraInfoQuery(nullptr, &info, sizeof(info)), KtrStatusNullPointer);
  EXPECT_EQ(KtrCameraInfoQuery(kGigE, &info, 47), KtrStatusSizeMismatch);
  // A null record turns the query into a plain check that the id is known.
  EXPECT_EQ(KtrCameraInfoQuery(kGigE, nullptr, sizeof(info)), KtrStatusOk);
  EXPECT_EQ(KtrCameraInfoQuery("NoSuchCamera", &info, sizeof(info)), KtrStatusUnknownId);
  ASSERT_EQ(KtrCameraInfoQuery(kUsb, &info, sizeof(info)), KtrStatusOk);
  EXPECT_STREQ(info.id, kUsb);
  EXPECT_STREQ(info.interfaceId, "U3V-0");
}

// The threads only set an atomic flag, and the one expectation runs after all have joined.
// Checking the third record's id catches a list whose count is right but whose records are not all
// filled.
TEST_F(Cameras, ConcurrentListsAreAlwaysComplete) {
  std::atomic<bool> wrong{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        KtrCameraInfo records[4] = {};
        uint32_t found = 0;
        if (KtrCamerasList(records, 4, &found, sizeof(KtrCameraInfo)) != KtrStatusOk ||
            found != 3 || !records[2].id) {
          wrong = true;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(wrong);
}

// Configuration access leaves the camera's own description out of the tree, so Width is an unknown
// id there, not a denied one. Basic control opens the camera, but each feature call answers
// KtrStatusIncomplete.
TEST_F(Cameras, EachAccessModeOpensWhatItPromises) {
  struct {
    KtrAccessMode mode;
    KtrStatus widthGet;   // a feature of the camera's own description
    KtrStatus widthSet;
    KtrStatus ipGet;      // a feature of the library's IP configuration
  } const cases[] = {
      {KtrAccessControl, KtrStatusOk, KtrStatusOk, KtrStatusOk},
      {KtrAccessReadOnly, KtrStatusOk, KtrStatusAccessDenied, KtrStatusOk},
      {KtrAccessConfigOnly, KtrStatusUnknownId, KtrStatusUnknownId, KtrStatusOk},
      {KtrAccessBasicControl, KtrStatusIncomplete, KtrStatusIncomplete, KtrStatusIncomplete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    KtrHandle camera = OpenOrFail(kGigE, c.mode);
    ASSERT_NE(camera, nullptr);
    int64_t width = 0;
    EXPECT_EQ(KtrFeatureIntGet(camera, "Width", &width), c.widthGet);
    EXPECT_EQ(KtrFeatureIntSet(camera, "Width", 320), c.widthSet);
    int64_t ip = 0;
    EXPECT_EQ(KtrFeatureIntGet(camera, "GevCurrentIPAddress", &ip), c.ipGet);
    // Open already: a second open of the same camera is refused by its
    // producer, whatever the mode.
    KtrHandle second = nullptr;
    EXPECT_EQ(KtrCameraOpen(kGigE, c.mode, &second), KtrStatusAccessDenied);
    EXPECT_EQ(second, nullptr);
    Closed(camera);
    // Closed at once: the handle is gone and the camera opens again.
    EXPECT_EQ(KtrFeatureIntGet(camera, "Width", &width), KtrStatusInvalidHandle);
    EXPECT_EQ(KtrCameraClose(camera), KtrStatusNotCamera);
    // Opening once more in the same mode shows that neither the refused second open nor the close
    // left the device held.
    Closed(OpenOrFail(kGigE, c.mode));
  }
}

TEST_F(Cameras, OpenAndCloseRefusals) {
  KtrHandle camera = nullptr;
  EXPECT_EQ(KtrCameraOpen(nullptr, KtrAccessControl, &camera), KtrStatusNullPointer);
  EXPECT_EQ(KtrCameraOpen(kGigE, KtrAccessControl, nullptr), KtrStatusNullPointer);
  EXPECT_EQ(KtrCameraOpen("NoSuchCamera", KtrAccessControl, &camera), KtrStatusUnknownId);
  // Neither 3, which has two bits set, nor KtrAccessNone is accepted as a mode, although the
  // camera itself exists.
  EXPECT_EQ(KtrCameraOpen(kGigE, 3, &camera), KtrStatusUnimplemented);
  EXPECT_EQ(KtrCameraOpen(kGigE, KtrAccessNone, &camera), KtrStatusUnimplemented);
  // None of the refused opens above may have left a handle in the output.
  EXPECT_EQ(camera, nullptr);
  // Handles of other kinds and null all get the same answer from the close.
  EXPECT_EQ(KtrCameraClose(KtrSystemHandle), KtrStatusNotCamera);
  KtrHandle interface = nullptr;
  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &interface), KtrStatusOk);
  EXPECT_EQ(KtrCameraClose(interface), KtrStatusNotCamera);
  EXPECT_EQ(KtrCameraClose(nullptr), KtrStatusNotCamera);
  // A camera that only another application may control opens read-only.
  ASSERT_EQ(Sim().KSimSetCameraAccessStatus(kGigEPlain, DEVICE_ACCESS_STATUS_READONLY),
            GC_ERR_SUCCESS);
  EXPECT_EQ(KtrCameraOpen(kGigEPlain, KtrAccessControl, &camera), KtrStatusAccessDenied);
  Closed(OpenOrFail(kGigEPlain, KtrAccessReadOnly));
  ASSERT_EQ(Sim().KSimSetCameraAccessStatus(kGigEPlain, DEVICE_ACCESS_STATUS_READWRITE),
            GC_ERR_SUCCESS);
}

TEST_F(Cameras, AnUnlistedAddressOpensThroughAGigEVisionInterface) {
  // Register 0x24 holds the current IP address. It is written out from the top byte down, so
  // 0xC0A80A14 would become 192.168.10.20.
  const uint32_t ip = CameraRegister(kGigE, 0x24);
  const std::string address = std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) +
                              "." + std::to_string((ip >> 8) & 255) + "." +
                              std::to_string(ip & 255);
  // The address is not a listed id, so the query does not know it even though the open below
  // accepts it.
  EXPECT_EQ(KtrCameraInfoQuery(address.c_str(), nullptr, sizeof(KtrCameraInfo)),
            KtrStatusUnknownId);
  KtrHandle camera = OpenOrFail(address.c_str(), KtrAccessControl);
  ASSERT_NE(camera, nullptr);
  int64_t width = 0;
  EXPECT_EQ(KtrFeatureIntGet(camera, "Width", &width), KtrStatusOk);
  EXPECT_EQ(width, 640);
}

// The GigE Vision camera's tree: the producer's device description (only the
// MAC address is shown), the camera's own, the stream's (hidden, but its
// packet size drives GevSCPSPacketSize) and the library's documents.
TEST_F(Cameras, GigEVisionFeaturesAreMergedFromEveryDocument) {
  KtrHandle camera = OpenOrFail(kGigE, KtrAccessControl);
  ASSERT_NE(camera, nullptr);
  struct {
    const char* name;
    KtrStatus status;
  } const features[] = {
      {"GevDeviceMACAddress", KtrStatusOk},     // producer's device description
      {"Width", KtrStatusOk},                   // the camera's description
      {"EventExposureEndTimestamp", KtrStatusOk},  // generated per camera event
      {"EventFrameEndFrameID", KtrStatusOk},
      {"EventOverflowTimestamp", KtrStatusOk},  // events document
      {"GevCurrentSubnetMask", KtrStatusOk},    // IP configuration
      {"GevSCPSPacketSize", KtrStatusOk},       // packet-size patch
      {"DeviceUserID", KtrStatusOk},
      {"DeviceTimestampFrequency", KtrStatusUnknownId},  // hidden module categories
      {"StreamAnnouncedBufferCount", KtrStatusUnknownId},
      {"GevIPConfigurationApply", KtrStatusUnknownId},   // writable variant only
      {"TLParamsLocked", KtrStatusUnknownId},            // never a feature
  };
  // A non-fatal check lets one run report all the features that are wrong.
  for (const auto& f : features) {
    KtrFeatureInfo info{};
    EXPECT_EQ(KtrFeatureInfoQuery(camera, f.name, &info, sizeof(info)), f.status) << f.name;
  }
  KtrFeatureInfo mac{};
  ASSERT_EQ(KtrFeatureInfoQuery(camera, "GevDeviceMACAddress", &mac, sizeof(mac)), KtrStatusOk);
  EXPECT_STREQ(mac.categoryPath, "/Info");

  // The packet size is the stream's, bounded by the camera's own limits.
  int64_t minimum = 0, maximum = 0;
  ASSERT_EQ(KtrFeatureIntRangeQuery(camera, "GevSCPSPacketSize", &minimum, &maximum), KtrStatusOk);
  EXPECT_EQ(minimum, 576);
  EXPECT_EQ(maximum, 9000);
  ASSERT_EQ(KtrFeatureIntSet(camera, "GevSCPSPacketSize", 1500), KtrStatusOk);
  int64_t size = 0;
  EXPECT_EQ(KtrFeatureIntGet(camera, "GevSCPSPacketSize", &size), KtrStatusOk);
  EXPECT_EQ(size, 1500);
  // 9004 lies just above the maximum of 9000 read before, so the write is refused by range, not by
  // access.
  EXPECT_EQ(KtrFeatureIntSet(camera, "GevSCPSPacketSize", 9004), KtrStatusValueRejected);

  // The IP configuration reads the camera's bootstrap registers.
  struct {
    const char* name;
    uint64_t address;
  } const addresses[] = {{"GevCurrentIPAddress", 0x24},    {"GevCurrentSubnetMask", 0x34},
                         {"GevCurrentDefaultGateway", 0x44}, {"GevPersistentIPAddress", 0x64C},
                         {"GevPersistentSubnetMask", 0x65C}, {"GevPersistentDefaultGateway", 0x66C}};
  // Each address is read twice, as a feature through the library and as a register from the
  // simulator. The register value is unsigned and widened to 64 bits, so an address with its top
  // bit set still compares as a positive number.
  for (const auto& a : addresses) {
    int64_t value = 0;
    EXPECT_EQ(KtrFeatureIntGet(camera, a.name, &value), KtrStatusOk) << a.name;
    EXPECT_EQ(value, CameraRegister(kGigE, a.address)) << a.name;
  }
  // Control access gets the read-only variant of the IP configuration; the writable one comes with
  // configuration access.
  EXPECT_EQ(KtrFeatureIntSet(camera, "GevPersistentIPAddress", 0x0A000001), KtrStatusAccessDenied);
  // The simulated camera starts with DHCP and link-local (bits 1 and 2).
  const char* mode = nullptr;
  ASSERT_EQ(KtrFeatureEnumGet(camera, "GevIPConfigurationMode", &mode), KtrStatusOk);
  EXPECT_STREQ(mode, "DHCP");
}

// An application whose toolkit switched to a locale with a decimal comma
// gets the numbers the camera's description states.
TEST_F(Cameras, DescriptionNumbersDoNotFollowTheLocale) {
  KTR_USE_COMMA_LOCALE(locale);
  KtrHandle camera = OpenOrFail(kGigE, KtrAccessControl);
  ASSERT_NE(camera, nullptr);
  double low = 0, high = 0;
  ASSERT_EQ(KtrFeatureFloatRangeQuery(camera, "AcquisitionFrameRate", &low, &high), KtrStatusOk);
  EXPECT_EQ(low, 0.1);
  EXPECT_EQ(high, 10000.0);
  EXPECT_EQ(KtrFeatureFloatSet(camera, "AcquisitionFrameRate", 0.05), KtrStatusValueRejected);
  ASSERT_EQ(KtrFeatureFloatSet(camera, "AcquisitionFrameRate", 12.5), KtrStatusOk);
  double rate = 0;
  ASSERT_EQ(KtrFeatureFloatGet(camera, "AcquisitionFrameRate", &rate), KtrStatusOk);
  EXPECT_EQ(rate, 12.5);
}

TEST_F(Cameras, ConfigurationAccessWritesTheIpConfiguration) {
  KtrHandle camera = OpenOrFail(kGigE, KtrAccessConfigOnly);
  ASSERT_NE(camera, nullptr);
  uint32_t found = 0;
  // With no array and a capacity of zero the call only counts, and answers KtrStatusOk rather than
  // KtrStatusTruncated.
  ASSERT_EQ(KtrFeaturesList(camera, nullptr, 0, &found, sizeof(KtrFeatureInfo)), KtrStatusOk);
  EXPECT_EQ(found, 8u);  // 6 addresses, the mode and the apply command
  ASSERT_EQ(KtrFeatureIntSet(camera, "GevPersistentIPAddress", 0xC0A80A14), KtrStatusOk);
  // The write reaches the camera's register at once, before the apply command is run.
  EXPECT_EQ(CameraRegister(kGigE, 0x64C), 0xC0A80A14u);
  ASSERT_EQ(KtrFeatureIntSet(camera, "GevPersistentSubnetMask", 0xFFFFFF00), KtrStatusOk);
  EXPECT_EQ(CameraRegister(kGigE, 0x65C), 0xFFFFFF00u);

  // The mode changes only the configuration bits of the camera's register.
  struct {
    const char* mode;
    // Bit 2 is set in all three modes, with bit 0 added for Persistent (4 + 1 = 5) and bit 1 for
    // DHCP (4 + 2 = 6). Only when neither is added does the mode read as LLA.
    uint32_t bits;
  } const modes[] = {{"Persistent", 5}, {"LLA", 4}, {"DHCP", 6}};
  for (const auto& m : modes) {
    ASSERT_EQ(KtrFeatureEnumSet(camera, "GevIPConfigurationMode", m.mode), KtrStatusOk) << m.mode;
    // The mask limits the comparison to the three configuration bits, as the register may hold
    // others.
    EXPECT_EQ(CameraRegister(kGigE, 0x14) & 7u, m.bits) << m.mode;
    const char* read = nullptr;
    ASSERT_EQ(KtrFeatureEnumGet(camera, "GevIPConfigurationMode", &read), KtrStatusOk);
    EXPECT_STREQ(read, m.mode);
  }
  ASSERT_EQ(KtrFeatureCommandRun(camera, "GevIPConfigurationApply"), KtrStatusOk);
  EXPECT_EQ(CameraRegister(kGigE, 0x10008), 2u);
  // The current address stays read-only even with configuration access; only the persistent
  // settings can be written.
  EXPECT_EQ(KtrFeatureIntSet(camera, "GevCurrentIPAddress", 1), KtrStatusAccessDenied);
}

// Two producers that report the same interface and camera ids: the second's
// interfaces are known by their ids qualified with its file name, a camera
// opens through the producer that listed it, and each interface id opens
// its own producer's interface.
class TwoProducers : public cLibraryTest {
 protected:
  TwoProducers()
      : folder_({}), second_(folder_.AddCopy("KeltraSim.cti", "KeltraSim2.cti")),
        path_(std::string(KTR_SIM_DIR) + ";" + folder_.Path()) {}
  void TearDown() override {
    Sim().KSimSetCameraAccessStatus(kGigE, DEVICE_ACCESS_STATUS_READWRITE);
    cLibraryTest::TearDown();
  }
  uint64_t Calls(cSimLibrary& sim, const char* function) {
    uint64_t count = 0;
    EXPECT_EQ(sim.KSimGetCallCount(function, &count), GC_ERR_SUCCESS);
    return count;
  }
  cProducerFolder folder_;
  cSimLibrary second_;
  cSearchPath path_;
};

TEST_F(TwoProducers, EachIdReachesTheProducerThatReportedIt) {
  ASSERT_TRUE(second_.Loaded()) << second_.Error();
  StartOrFail();
  // The first producer's ids stay as they are.
  EXPECT_EQ(InterfaceIds(), (std::vector<std::string>{"GEV-0", "U3V-0", "GEV-0@KeltraSim2.cti",
                                                      "U3V-0@KeltraSim2.cti"}));
  // The camera is busy on the first producer, free on the second: it is
  // listed with the second's record and opens there.
  ASSERT_EQ(Sim().KSimSetCameraAccessStatus(kGigE, DEVICE_ACCESS_STATUS_BUSY), GC_ERR_SUCCESS);
  KtrCameraInfo info{};
  ASSERT_EQ(KtrCameraInfoQuery(kGigE, &info, sizeof(info)), KtrStatusOk);
  EXPECT_EQ(info.accessModes, 15u);
  EXPECT_STREQ(info.interfaceId, "GEV-0@KeltraSim2.cti");
  ASSERT_EQ(Sim().KSimResetCallCounts(), GC_ERR_SUCCESS);
  ASSERT_EQ(second_.KSimResetCallCounts(), GC_ERR_SUCCESS);
  KtrHandle camera = nullptr;
  ASSERT_EQ(KtrCameraOpen(kGigE, KtrAccessControl, &camera), KtrStatusOk);
  EXPECT_EQ(Calls(Sim(), "IFOpenDevice"), 0u);
  EXPECT_EQ(Calls(second_, "IFOpenDevice"), 1u);
  EXPECT_EQ(KtrCameraClose(camera), KtrStatusOk);
  // Opening an interface loads its features from its own producer.
  for (cSimLibrary* sim : {&Sim(), &second_}) {
    const bool first = sim == &Sim();
    SCOPED_TRACE(first ? "first producer" : "second producer");
    ASSERT_EQ(Sim().KSimResetCallCounts(), GC_ERR_SUCCESS);
    ASSERT_EQ(second_.KSimResetCallCounts(), GC_ERR_SUCCESS);
    KtrHandle handle = nullptr;
    ASSERT_EQ(KtrInterfaceOpen(first ? "GEV-0" : "GEV-0@KeltraSim2.cti", &handle), KtrStatusOk);
    EXPECT_GT(Calls(*sim, "GCGetPortURL"), 0u);
    EXPECT_EQ(Calls(first ? second_ : Sim(), "GCGetPortURL"), 0u);
  }
}

// The order of the members matters. The folder must exist before the search path points to it, and
// destruction runs backwards, so the path is restored before the folder is removed. This search
// path replaces the one set by the base class and gives that value back before the base restores
// the original.
class UsbCameras : public cLibraryTest {
 protected:
  UsbCameras() : folder_({"KeltraSim_USB3.cti"}), path_(folder_.Path()),
                 sim_(cSimLibrary::PathOf("KeltraSim_USB3.cti")) {}
  cProducerFolder folder_;
  cSearchPath path_;
  cSimLibrary sim_;
};

TEST_F(UsbCameras, ConfigurationAccessIsRefusedWithoutAskingTheProducer) {
  // The base constructor checks only the default simulator, so this instance needs its own check.
  ASSERT_TRUE(sim_.Loaded()) << sim_.Error();
  StartOrFail();
  KtrCameraInfo info[4] = {};
  uint32_t found = 0;
  ASSERT_EQ(KtrCamerasList(info, 4, &found, sizeof(KtrCameraInfo)), KtrStatusOk);
  ASSERT_GE(found, 1u);
  // 11 is 15 without the configuration bit 4.
  EXPECT_EQ(info[0].accessModes, 11u);
  const uint64_t before = CallCount(sim_, "IFOpenDevice");
  KtrHandle camera = nullptr;
  EXPECT_EQ(KtrCameraOpen(info[0].id, KtrAccessConfigOnly, &camera), KtrStatusUnimplemented);
  // An unchanged counter shows that the library refused the mode before it reached the producer.
  EXPECT_EQ(CallCount(sim_, "IFOpenDevice"), before);
  // Documents 1 to 3 and the library's TLParamsLocked; no GigE Vision ones.
  ASSERT_EQ(KtrCameraOpen(info[0].id, KtrAccessControl, &camera), KtrStatusOk);
  KtrFeatureInfo feature{};
  EXPECT_EQ(KtrFeatureInfoQuery(camera, "Width", &feature, sizeof(feature)), KtrStatusOk);
  EXPECT_EQ(KtrFeatureInfoQuery(camera, "GevCurrentIPAddress", &feature, sizeof(feature)),
            KtrStatusUnknownId);
  EXPECT_EQ(KtrFeatureInfoQuery(camera, "EventExposureEndTimestamp", &feature, sizeof(feature)),
            KtrStatusUnknownId);
  EXPECT_EQ(KtrCameraClose(camera), KtrStatusOk);
}

// Each GenTL call of the open path failing once: the open answers the
// producer's status, leaves nothing open, and the next open succeeds.
TEST_F(Cameras, EveryFailureOfTheOpenPathIsUndone) {
  // The order follows the open path. The last two calls fail when the stream is already open, so
  // they are the cases that must also close it; a failing DevOpenDataStream leaves no stream to
  // close.
  const char* const functions[] = {"IFOpenDevice", "DevGetNumDataStreams", "DevGetDataStreamID",
                                   "DevOpenDataStream", "GCRegisterEvent", "DevGetPort"};
  for (const char* function : functions) {
    SCOPED_TRACE(function);
    // The counters are read afresh in each round, because the successful open and close at the end
    // of a round raise them too.
    const uint64_t devCloses = CallCount(Sim(), "DevClose");
    const uint64_t streamCloses = CallCount(Sim(), "DSClose");
    const bool streamOpened = std::strcmp(function, "GCRegisterEvent") == 0 ||
                              std::strcmp(function, "DevGetPort") == 0;
    ASSERT_EQ(Sim().KSimFailNextCalls(function, 1, GC_ERR_IO), GC_ERR_SUCCESS);
    KtrHandle camera = nullptr;
    EXPECT_EQ(KtrCameraOpen(kGigE, KtrAccessControl, &camera), KtrStatusIoFailure);
    EXPECT_EQ(camera, nullptr);
    // Clears an injected failure that was not used up, so that it cannot hit the open below.
    Sim().KSimFailNextCalls(function, 0, GC_ERR_SUCCESS);
    const bool deviceOpened = std::strcmp(function, "IFOpenDevice") != 0;
    // When DevGetPort fails, both counters rise by one; when IFOpenDevice fails, both stay the
    // same, since there is nothing to close.
    EXPECT_EQ(CallCount(Sim(), "DevClose"), devCloses + (deviceOpened ? 1 : 0));
    EXPECT_EQ(CallCount(Sim(), "DSClose"), streamCloses + (streamOpened ? 1 : 0));
    // This has to follow the counter checks, as its own close would add to them.
    Closed(OpenOrFail(kGigE, KtrAccessControl));
  }
  // The optional invalidate events may fail without failing the open.
  ASSERT_EQ(Sim().KSimFailNextCalls("GCRegisterEvent", 0, GC_ERR_SUCCESS), GC_ERR_SUCCESS);
}

// The producer failing to close the stream or the device: the close says so
// and the handle is gone all the same; a device it kept open is closed by
// the next open, which then succeeds (or, while the producer still fails,
// is refused and tried again by the open after it).
TEST_F(Cameras, AFailedCloseIsReportedAndTheNextOpenClosesAgain) {
  struct {
    const char* function;
    uint32_t failures;
    uint32_t refusedOpens;
  } const cases[] = {{"DSClose", 1, 0}, {"DevClose", 1, 0}, {"DevClose", 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " failing " + std::to_string(c.failures) + " times");
    KtrHandle camera = OpenOrFail(kGigE, KtrAccessControl);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(Sim().KSimFailNextCalls(c.function, c.failures, GC_ERR_IO), GC_ERR_SUCCESS);
    EXPECT_EQ(KtrCameraClose(camera), KtrStatusIoFailure);
    std::erase(open_, camera);
    EXPECT_EQ(KtrCameraClose(camera), KtrStatusNotCamera);
    for (uint32_t i = 0; i < c.refusedOpens; ++i) {
      KtrHandle refused = nullptr;
      EXPECT_EQ(KtrCameraOpen(kGigE, KtrAccessControl, &refused), KtrStatusAccessDenied);
    }
    const uint64_t closes = CallCount(Sim(), "DevClose");
    Closed(OpenOrFail(kGigE, KtrAccessControl));
    Sim().KSimFailNextCalls(c.function, 0, GC_ERR_SUCCESS);
    // The device left open, if any, then the new one.
    const bool leftOpen = std::strcmp(c.function, "DevClose") == 0;
    EXPECT_EQ(CallCount(Sim(), "DevClose"), closes + (leftOpen ? 2 : 1));
  }
}

TEST_F(Cameras, ExclusiveAccessWhenTheProducerHasNoSharedControl) {
  // The first open asks for control; a producer that does not implement it
  // is asked again for exclusive access.
  ASSERT_EQ(Sim().KSimFailNextCalls("IFOpenDevice", 1, GC_ERR_NOT_IMPLEMENTED), GC_ERR_SUCCESS);
  const uint64_t before = CallCount(Sim(), "IFOpenDevice");
  KtrHandle camera = OpenOrFail(kGigE, KtrAccessControl);
  EXPECT_NE(camera, nullptr);
  // Two calls are expected: the one refused as not implemented and the retry.
  EXPECT_EQ(CallCount(Sim(), "IFOpenDevice"), before + 2);
}

TEST_F(Cameras, AnUnpluggedCameraAnswersAndCloses) {
  KtrHandle camera = OpenOrFail(kGigEPlain, KtrAccessControl);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Sim().KSimUnplugCamera(kGigEPlain), GC_ERR_SUCCESS);
  double temperature = 0;
  // Unplugging does not invalidate the handle: feature calls report an I/O failure instead of an
  // invalid handle.
  EXPECT_EQ(KtrFeatureFloatGet(camera, "DeviceTemperature", &temperature), KtrStatusIoFailure);
  EXPECT_EQ(KtrFeatureIntSet(camera, "Width", 320), KtrStatusIoFailure);
  uint32_t found = 0;
  EXPECT_EQ(KtrCamerasList(nullptr, 0, &found, 0), KtrStatusOk);
  EXPECT_EQ(found, 2u);
  // The close must succeed although the device is gone; the camera is then plugged in again and
  // opened anew.
  Closed(camera);
  ASSERT_EQ(Sim().KSimPlugCamera(kGigEPlain), GC_ERR_SUCCESS);
  Closed(OpenOrFail(kGigEPlain, KtrAccessControl));
}

TEST_F(Cameras, ACameraOutlivesItsVanishedInterface) {
  KtrHandle camera = OpenOrFail(kUsb, KtrAccessControl);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Sim().KSimUnplugInterface("U3V-0"), GC_ERR_SUCCESS);
  // The test polls here because the interface list may take a moment to reflect the unplugging.
  ASSERT_TRUE(WaitUntil([] { return InterfaceIds() == std::vector<std::string>{"GEV-0"}; }));
  uint32_t found = 0;
  EXPECT_EQ(KtrCamerasList(nullptr, 0, &found, 0), KtrStatusOk);
  EXPECT_EQ(found, 2u);
  // The open camera still answers, and closes before its interface does.
  int64_t width = 0;
  EXPECT_EQ(KtrFeatureIntGet(camera, "Width", &width), KtrStatusOk);
  // Read just before the close, so the rise by exactly one ties the IFClose to this camera: the
  // vanished interface stayed open in the producer until the camera on it was closed.
  const uint64_t interfaceCloses = CallCount(Sim(), "IFClose");
  Closed(camera);
  EXPECT_EQ(CallCount(Sim(), "IFClose"), interfaceCloses + 1);
  ASSERT_EQ(Sim().KSimPlugInterface("U3V-0"), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace ktr_it
