// Camera settings saved from a camera opened for reading: the save only
// reads, stores what the camera opened with control would store (each
// selector at its current entry alone), and the file loads back with control.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KeltraC.h"
#include "cSimLibrary.h"

namespace ktr_test {
namespace {

// Saves the settings of one simulated camera twice, opened with control and then for reading, and
// compares the two XML files. The fixture starts the library and a folder of its own around a
// test, and Open swaps the access mode; what was set with control stays in the simulated camera
// across the swap, which makes the files comparable. Features and Combinations reduce the XML to
// texts keyed by name, and the control file's combinations are narrowed to the entries the
// selectors stand at. The second test loads the reading file back through a control handle.
constexpr const char* kCamera = "SimCam-GEV-1";

// Feature elements of a group as name -> "Type Access value".
std::map<std::string, std::string> Features(const pugi::xml_node& group) {
  // Keyed by name, so the order of the elements does not matter and a name that came twice would
  // keep its last text; a Width of 320 becomes "Integer R/W 320".
  std::map<std::string, std::string> features;
  for (const pugi::xml_node& f : group.children("Feature"))
    features[f.attribute("Name").value()] =
        std::string(f.attribute("Type").value()) + " " + f.attribute("Access").value() + " " + f.text().get();
  return features;
}

// Selector name -> its combinations as "Entry/Feature=value", those of
// `entry` alone when given (selector name -> entry).
std::map<std::string, std::vector<std::string>> Combinations(const pugi::xml_node& group,
                                                             const std::map<std::string, std::string>& entry = {}) {
  std::map<std::string, std::vector<std::string>> selectors;
  for (const pugi::xml_node& s : group.children("Selector")) {
    const std::string name = s.attribute("Name").value();
    // Taking the reference creates the list at once, so a selector whose combinations are all
    // filtered out still shows up, with an empty list.
    std::vector<std::string>& list = selectors[name];
    for (const pugi::xml_node& c : s.children("SelectorCombination")) {
      const auto only = entry.find(name);
      // A selector that `entry` does not name keeps all its combinations, so an unexpected one in
      // the file makes the comparison fail instead of vanishing.
      if (only != entry.end() && only->second != c.attribute("Entry").value()) continue;
      list.push_back(std::string(c.attribute("Entry").value()) + "/" + c.attribute("Feature").value() + "=" +
                     c.text().get());
    }
  }
  return selectors;
}

class ReadOnlySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "ktr_settings_read_only_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Must be set before KtrStartup, which has to find the simulator's producer there.
    setenv("GENICAM_GENTL64_PATH", KTR_SIM_DIR, 1);
    ASSERT_EQ(KtrStartup(), KtrStatusOk);
  }
  void TearDown() override {
    if (camera_) KtrCameraClose(camera_);
    KtrShutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void Open(KtrAccessMode mode) {
    // The old handle is closed first and cleared, so that a failed reopening does not leave
    // TearDown a handle that is closed already.
    if (camera_) {
      ASSERT_EQ(KtrCameraClose(camera_), KtrStatusOk);
      camera_ = nullptr;
    }
    ASSERT_EQ(KtrCameraOpen(kCamera, mode, &camera_), KtrStatusOk);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  KtrStatus Save(const std::string& name) {
    const KtrCameraSettingsRecord record = {KtrPersistAll, 5, 4};
    return KtrCameraSettingsSave(camera_, Path(name).c_str(), &record, sizeof record);
  }

  std::string Enum(const char* name) {
    const char* value = nullptr;
    EXPECT_EQ(KtrFeatureEnumGet(camera_, name, &value), KtrStatusOk) << name;
    return value ? value : "";
  }
  int64_t Int(const char* name) {
    int64_t value = 0;
    EXPECT_EQ(KtrFeatureIntGet(camera_, name, &value), KtrStatusOk) << name;
    return value;
  }
  double Float(const char* name) {
    double value = 0;
    EXPECT_EQ(KtrFeatureFloatGet(camera_, name, &value), KtrStatusOk) << name;
    return value;
  }
  static uint64_t PortWrites() {
    cSimLibrary& sim = cSimLibrary::Default();
    // A register can be written by either port call, so both counts are added; one alone would
    // miss writes.
    uint64_t single = 0, stacked = 0;
    EXPECT_EQ(sim.KSimGetCallCount("GCWritePort", &single), GC_ERR_SUCCESS);
    EXPECT_EQ(sim.KSimGetCallCount("GCWritePortStacked", &stacked), GC_ERR_SUCCESS);
    return single + stacked;
  }

  std::string folder_;
  KtrHandle camera_ = nullptr;
};

TEST_F(ReadOnlySettings, SaveReadsOnlyAndStoresWhatControlWouldAtTheCurrentEntries) {
  Open(KtrAccessControl);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", 320), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumSet(camera_, "GainSelector", "DigitalAll"), KtrStatusOk);
  ASSERT_EQ(KtrFeatureFloatSet(camera_, "Gain", 3.5), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumSet(camera_, "TriggerSelector", "AcquisitionStart"), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "LUTIndex", 7), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "LUTValue", 99), KtrStatusOk);
  ASSERT_EQ(Save("control.xml"), KtrStatusOk);

  Open(KtrAccessReadOnly);
  // Reset after the opening and right before the save, so that the count covers the save's port
  // writes alone.
  ASSERT_EQ(cSimLibrary::Default().KSimResetCallCounts(), GC_ERR_SUCCESS);
  ASSERT_EQ(Save("read-only.xml"), KtrStatusOk);
  EXPECT_EQ(PortWrites(), 0u) << "a save on a camera opened for reading writes nothing";
  EXPECT_EQ(Enum("GainSelector"), "DigitalAll");
  EXPECT_EQ(Enum("TriggerSelector"), "AcquisitionStart");
  EXPECT_EQ(Int("LUTIndex"), 7);

  pugi::xml_document control, readOnly;
  ASSERT_TRUE(control.load_file(Path("control.xml").c_str()));
  ASSERT_TRUE(readOnly.load_file(Path("read-only.xml").c_str()));
  const pugi::xml_node a = control.child("CameraSettings");
  const pugi::xml_node b = readOnly.child("CameraSettings");
  // The plain features as with control, writable ones marked as such; the
  // producer itself locks the packet size of a device opened for reading.
  const auto plain = Features(b.child("FeatureGroup"));
  auto withControl = Features(a.child("FeatureGroup"));
  // erase returns how many entries it removed: 1 proves that the control file did store the packet
  // size before it is taken out of the comparison.
  EXPECT_EQ(withControl.erase("GevSCPSPacketSize"), 1u);
  EXPECT_EQ(plain, withControl);
  EXPECT_EQ(plain.at("Width"), "Integer R/W 320");
  // Every selector the control save stores, with the entry it holds now.
  const std::map<std::string, std::string> current = {{"EventSelector", Enum("EventSelector")},
                                                      {"GainSelector", "DigitalAll"},
                                                      {"LUTIndex", "7"},
                                                      {"TriggerSelector", "AcquisitionStart"}};
  const auto selectors = Combinations(b.child("SelectorGroup"));
  EXPECT_EQ(selectors, Combinations(a.child("SelectorGroup"), current));
  EXPECT_EQ(selectors.at("GainSelector"), std::vector<std::string>{"DigitalAll/Gain=3.5"});
  EXPECT_EQ(selectors.at("LUTIndex"), std::vector<std::string>{"7/LUTValue=99"});
  auto ignored = Features(b.child("IgnoredFeatures"));
  // What the reading file lacks among its features it lists here; without that one name both
  // ignored lists must be equal.
  EXPECT_EQ(ignored.erase("GevSCPSPacketSize"), 1u);
  EXPECT_EQ(ignored, Features(a.child("IgnoredFeatures")));
}

TEST_F(ReadOnlySettings, TheFileLoadsBackWithControl) {
  Open(KtrAccessControl);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", 320), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumSet(camera_, "GainSelector", "DigitalAll"), KtrStatusOk);
  ASSERT_EQ(KtrFeatureFloatSet(camera_, "Gain", 3.5), KtrStatusOk);
  Open(KtrAccessReadOnly);
  ASSERT_EQ(Save("read-only.xml"), KtrStatusOk);

  Open(KtrAccessControl);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", 640), KtrStatusOk);
  // GainSelector still stands at DigitalAll here, so this overwrites the 3.5 the file holds.
  // Moving the selector to All next means that the load has to select DigitalAll itself to bring
  // the value back.
  ASSERT_EQ(KtrFeatureFloatSet(camera_, "Gain", 1.25), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumSet(camera_, "GainSelector", "All"), KtrStatusOk);
  ASSERT_EQ(KtrCameraSettingsLoad(camera_, Path("read-only.xml").c_str(), nullptr, 0), KtrStatusOk);
  EXPECT_EQ(Int("Width"), 320);
  ASSERT_EQ(KtrFeatureEnumSet(camera_, "GainSelector", "DigitalAll"), KtrStatusOk);
  EXPECT_EQ(Float("Gain"), 3.5);
}

}  // namespace
}  // namespace ktr_test
