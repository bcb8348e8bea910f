// Through the public API against the simulator: bit fields of a structure
// register as integer features, the feature list in the description's tree
// order, and the camera's description as the library loaded it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

class FeatureTree : public cLibraryTest {
 protected:
  void SetUp() override {
    StartOrFail();
    ASSERT_EQ(KtrCameraOpen("SimCam-GEV-1", KtrAccessControl, &camera_), KtrStatusOk);
  }
  void TearDown() override {
    if (camera_) KtrCameraClose(camera_);
    cLibraryTest::TearDown();
  }
  KtrHandle camera_ = nullptr;
};

TEST_F(FeatureTree, BitFieldsAreIntegerFeatures) {
  for (const char* name : {"DeviceStatusAcquisitionActive", "DeviceStatusTriggerWait"}) {
    KtrFeatureInfo info{};
    ASSERT_EQ(KtrFeatureInfoQuery(camera_, name, &info, sizeof info), KtrStatusOk) << name;
    EXPECT_EQ(info.dataType, KtrTypeInteger) << name;
    EXPECT_EQ(info.flags & (KtrFeatureFlagReadable | KtrFeatureFlagWritable), uint32_t{KtrFeatureFlagReadable});
    int64_t value = 7, minimum = 7, maximum = 7, increment = 7;
    ASSERT_EQ(KtrFeatureIntGet(camera_, name, &value), KtrStatusOk) << name;
    EXPECT_EQ(value, 0) << name;  // not streaming
    ASSERT_EQ(KtrFeatureIntRangeQuery(camera_, name, &minimum, &maximum), KtrStatusOk);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 1);
    ASSERT_EQ(KtrFeatureIntIncrementQuery(camera_, name, &increment), KtrStatusOk);
    EXPECT_EQ(increment, 1);
    EXPECT_EQ(KtrFeatureIntSet(camera_, name, 1), KtrStatusAccessDenied) << name;
    KtrBool b = KtrBoolFalse;
    EXPECT_EQ(KtrFeatureBoolGet(camera_, name, &b), KtrStatusTypeMismatch) << name;
  }
}

TEST_F(FeatureTree, TreeOrderListsTheSameFeaturesInTheDeclaredOrder) {
  uint32_t byName = 0, inTree = 0;
  ASSERT_EQ(KtrFeaturesList(camera_, nullptr, 0, &byName, sizeof(KtrFeatureInfo)), KtrStatusOk);
  ASSERT_EQ(KtrFeaturesListInTreeOrder(camera_, nullptr, 0, &inTree, 0), KtrStatusOk);
  ASSERT_EQ(inTree, byName);
  std::vector<KtrFeatureInfo> list(inTree);
  EXPECT_EQ(KtrFeaturesListInTreeOrder(camera_, list.data(), inTree, &inTree, 95), KtrStatusSizeMismatch);
  EXPECT_EQ(KtrFeaturesListInTreeOrder(camera_, nullptr, 0, nullptr, sizeof(KtrFeatureInfo)), KtrStatusNullPointer);
  EXPECT_EQ(KtrFeaturesListInTreeOrder(camera_, list.data(), 1, &inTree, sizeof(KtrFeatureInfo)),
            KtrStatusTruncated);
  ASSERT_EQ(KtrFeaturesListInTreeOrder(camera_, list.data(), inTree, &inTree, sizeof(KtrFeatureInfo)), KtrStatusOk);
  std::vector<std::string> names;
  for (const auto& f : list) names.emplace_back(f.name);
  // The camera's Root declares DeviceControl first, its first feature the vendor name.
  EXPECT_EQ(names.front(), "DeviceVendorName");
  const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("DeviceUserID"), at("SensorWidth"));
  EXPECT_LT(at("SensorWidth"), at("Width"));
  EXPECT_LT(at("PixelFormat"), at("AcquisitionMode"));
  EXPECT_LT(at("AcquisitionMode"), at("Gain"));
}

TEST_F(FeatureTree, TheCamerasDescriptionAsLoaded) {
  uint32_t size = 0;
  EXPECT_EQ(KtrDescriptionGet(camera_, nullptr, 0, nullptr), KtrStatusNullPointer);
  ASSERT_EQ(KtrDescriptionGet(camera_, nullptr, 0, &size), KtrStatusOk);
  ASSERT_GT(size, 1000u);
  // GEV-1 keeps its description zipped: the library hands out the XML text.
  std::string text(size, '\0');
  uint32_t filled = 0;
  ASSERT_EQ(KtrDescriptionGet(camera_, text.data(), size, &filled), KtrStatusOk);
  EXPECT_EQ(filled, size);
  EXPECT_EQ(text.back(), '\0');
  text.pop_back();
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find("KeltraSim GigE Camera"), std::string::npos);
  // The camera's own, not the library's documents merged into its features.
  EXPECT_EQ(text.find("GevCurrentIPAddress"), std::string::npos);
  char shorter[6] = "xxxxx";
  filled = 0;
  EXPECT_EQ(KtrDescriptionGet(camera_, shorter, sizeof shorter, &filled), KtrStatusTruncated);
  EXPECT_STREQ(shorter, "<?xml");
  EXPECT_EQ(filled, size);
  EXPECT_EQ(KtrDescriptionGet(reinterpret_cast<KtrHandle>(uintptr_t{9999}), nullptr, 0, &size),
            KtrStatusInvalidHandle);
}

}  // namespace
}  // namespace ktr_it
