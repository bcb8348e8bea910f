// The interface exports against the simulator's two interfaces ("GEV-0" of
// the GigE Vision producer and "U3V-0" beside it).
#include <cstring>
#include <string>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

class Interfaces : public cLibraryTest {
 protected:
  void SetUp() override { StartOrFail(); }
};

TEST_F(Interfaces, ListingChecksAndLengths) {
  uint32_t found = 99;
  EXPECT_EQ(KtrInterfacesList(nullptr, 0, nullptr, sizeof(KtrInterfaceInfo)),
            KtrStatusNullPointer);
  KtrInterfaceInfo records[2] = {};
  EXPECT_EQ(KtrInterfacesList(records, 2, &found, 39), KtrStatusSizeMismatch);
  // Without a list the size is not looked at.
  EXPECT_EQ(KtrInterfacesList(nullptr, 0, &found, 0), KtrStatusOk);
  EXPECT_EQ(found, 2u);

  struct {
    uint32_t length;
    KtrStatus status;
    uint32_t found;
  } const cases[] = {{0, KtrStatusTruncated, 0}, {1, KtrStatusTruncated, 1}, {2, KtrStatusOk, 2}};
  for (const auto& c : cases) {
    KtrInterfaceInfo list[2] = {};
    found = 99;
    EXPECT_EQ(KtrInterfacesList(list, c.length, &found, sizeof(KtrInterfaceInfo)), c.status)
        << c.length;
    EXPECT_EQ(found, c.found) << c.length;
  }
}

TEST_F(Interfaces, RecordsDescribeEachInterface) {
  KtrInterfaceInfo records[2] = {};
  uint32_t found = 0;
  ASSERT_EQ(KtrInterfacesList(records, 2, &found, sizeof(KtrInterfaceInfo)), KtrStatusOk);
  ASSERT_EQ(found, 2u);
  EXPECT_STREQ(records[0].id, "GEV-0");
  EXPECT_STREQ(records[1].id, "U3V-0");
  // Each interface's own technology, whatever the producer's type.
  EXPECT_EQ(records[0].transportKind, KtrTransportGigEVision);
  EXPECT_EQ(records[1].transportKind, KtrTransportUSB3Vision);
  for (const KtrInterfaceInfo& record : records) {
    EXPECT_EQ(record.accessModes, KtrAccessControl);
    ASSERT_NE(record.displayText, nullptr);
    EXPECT_GT(std::strlen(record.displayText), 0u);
  }
}

TEST_F(Interfaces, OpenCloseAndTheirRefusals) {
  KtrHandle handle = nullptr;
  EXPECT_EQ(KtrInterfaceOpen(nullptr, &handle), KtrStatusNullPointer);
  EXPECT_EQ(KtrInterfaceOpen("GEV-0", nullptr), KtrStatusNullPointer);
  EXPECT_EQ(KtrInterfaceOpen("GEV-9", &handle), KtrStatusUnknownId);
  EXPECT_EQ(KtrInterfaceClose(KtrSystemHandle), KtrStatusInvalidHandle);

  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &handle), KtrStatusOk);
  ASSERT_NE(handle, nullptr);
  const char* mode = nullptr;
  EXPECT_EQ(KtrFeatureEnumGet(handle, "DiscoveryMode", &mode), KtrStatusOk);
  ASSERT_NE(mode, nullptr);
  EXPECT_STREQ(mode, "Off");
  // The module's own category is hidden: its features are not features.
  char id[64] = {};
  EXPECT_EQ(KtrFeatureStringGet(handle, "InterfaceID", id, sizeof(id), nullptr),
            KtrStatusUnknownId);
  uint32_t count = 0;
  ASSERT_EQ(KtrFeaturesList(handle, nullptr, 0, &count, sizeof(KtrFeatureInfo)), KtrStatusOk);
  std::vector<KtrFeatureInfo> features(count);
  ASSERT_EQ(KtrFeaturesList(handle, features.data(), count, &count, sizeof(KtrFeatureInfo)),
            KtrStatusOk);
  bool listed = false;
  for (const KtrFeatureInfo& feature : features) {
    EXPECT_STRNE(feature.name, "InterfaceID");
    listed = listed || std::strcmp(feature.name, "DiscoveryDuration") == 0;
  }
  EXPECT_TRUE(listed);

  KtrHandle again = nullptr;
  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &again), KtrStatusOk);
  EXPECT_EQ(again, handle);
  EXPECT_EQ(KtrInterfaceClose(handle), KtrStatusOk);
  EXPECT_EQ(KtrInterfaceClose(handle), KtrStatusFailed);  // not open
  // Closed keeps the handle and the features.
  EXPECT_EQ(KtrFeatureEnumGet(handle, "DiscoveryMode", &mode), KtrStatusOk);
  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &again), KtrStatusOk);
  EXPECT_EQ(again, handle);
}

TEST_F(Interfaces, AFailedOpenCanBeRepeated) {
  // The description cannot be read once: the open fails, the next works.
  ASSERT_EQ(Sim().KSimFailNextCalls("GCGetPortURL", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimFailNextCalls("GCGetPortURLInfo", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  KtrHandle handle = nullptr;
  EXPECT_NE(KtrInterfaceOpen("GEV-0", &handle), KtrStatusOk);
  ASSERT_EQ(Sim().KSimFailNextCalls("GCGetPortURL", 0, GC_ERR_IO), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimFailNextCalls("GCGetPortURLInfo", 0, GC_ERR_IO), GC_ERR_SUCCESS);
  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &handle), KtrStatusOk);
  int64_t duration = -1;
  EXPECT_EQ(KtrFeatureIntGet(handle, "DiscoveryDuration", &duration), KtrStatusOk);
  EXPECT_GE(duration, 0);
}

// A producer that reports absurd counts: every list it gives ends at the
// first index it cannot read and counts are capped, so starting, listing,
// opening and shutting down take what the real lists need.
TEST_F(Interfaces, AbsurdCountsEndAtTheFirstUnreadableIndex) {
  ASSERT_EQ(Sim().KSimSetReportedCount("TLGetNumInterfaces", 1, 0xFFFFFFFF), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimSetReportedCount("IFGetNumDevices", 1, 0xFFFFFFFF), GC_ERR_SUCCESS);
  RunWithin(std::chrono::seconds(30), "the library on a producer with absurd counts", [] {
    ::testing::internal::CaptureStderr();
    KtrShutdown();
    ASSERT_EQ(KtrStartup(), KtrStatusOk);
    EXPECT_EQ(InterfaceIds(), (std::vector<std::string>{"GEV-0", "U3V-0"}));
    KtrCameraInfo records[8] = {};
    uint32_t found = 0;
    EXPECT_EQ(KtrCamerasList(records, 8, &found, sizeof(KtrCameraInfo)), KtrStatusOk);
    EXPECT_EQ(found, 3u);
    KtrHandle camera = nullptr;
    EXPECT_EQ(KtrCameraOpen("SimCam-GEV-1", KtrAccessControl, &camera), KtrStatusOk);
    if (camera) {
      EXPECT_EQ(KtrCameraClose(camera), KtrStatusOk);
    }
    // The simulator takes controls only while it is open: the real counts
    // again before the shutdown closes it, or later tests meet these.
    EXPECT_EQ(Sim().KSimSetReportedCount("TLGetNumInterfaces", 0, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(Sim().KSimSetReportedCount("IFGetNumDevices", 0, 0), GC_ERR_SUCCESS);
    KtrShutdown();
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("reports 4294967295 interfaces"), std::string::npos) << trace;
    EXPECT_NE(trace.find("reports 4294967295 devices"), std::string::npos) << trace;
  });
}

// A producer without our events still shows and opens its interfaces, and
// follows changes of its list whenever it is listed.
TEST(InterfacesWithoutEvents, ListedOpenedAndRefreshed) {
  cSearchPath path(KTR_SIM_DIR);
  cSimLibrary& sim = cSimLibrary::Default();
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  // Both our event registrations fail from the next start on.
  ASSERT_EQ(sim.KSimFailNextCalls("GCRegisterEvent", 100, GC_ERR_NOT_IMPLEMENTED),
            GC_ERR_SUCCESS);
  KtrShutdown();
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  uint32_t found = 0;
  ASSERT_EQ(KtrInterfacesList(nullptr, 0, &found, 0), KtrStatusOk);
  EXPECT_EQ(found, 2u);
  KtrHandle handle = nullptr;
  EXPECT_EQ(KtrInterfaceOpen("GEV-0", &handle), KtrStatusOk);
  ASSERT_EQ(sim.KSimAddInterface("GEV-5", "GEV"), GC_ERR_SUCCESS);
  ASSERT_EQ(KtrInterfacesList(nullptr, 0, &found, 0), KtrStatusOk);
  EXPECT_EQ(found, 3u);
  ASSERT_EQ(sim.KSimUnplugInterface("GEV-5"), GC_ERR_SUCCESS);
  ASSERT_EQ(KtrInterfacesList(nullptr, 0, &found, 0), KtrStatusOk);
  EXPECT_EQ(found, 2u);
  sim.KSimFailNextCalls("GCRegisterEvent", 0, GC_ERR_SUCCESS);
  KtrShutdown();
}

}  // namespace
}  // namespace ktr_it
