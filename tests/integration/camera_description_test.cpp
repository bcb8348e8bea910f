// A GigE Vision camera with a description of its own (given to the
// simulator by its configuration file): what the library adds to it and
// what it leaves out.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

// An "Info" category without DeviceUserID, one camera event (40001, as
// hex) and none with the value 40000.
constexpr const char* kDescription = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="OwnCamera" VendorName="Tolvane" StandardNameSpace="GEV"
    SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
    MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
    ProductGuid="2B1E6C0D-7A43-4F0E-9E55-0C9E8C3A9D11" VersionGuid="5D8A2E71-3C0B-4A7D-8F66-1B2C3D4E5F60"
    xmlns="http://www.genicam.org/GenApi/Version_1_1">
  <Category Name="Root" NameSpace="Standard"><pFeature>Info</pFeature><pFeature>EventControl</pFeature></Category>
  <Category Name="Info" NameSpace="Standard"><pFeature>Gain</pFeature></Category>
  <Category Name="EventControl" NameSpace="Standard"><pFeature>EventSelector</pFeature></Category>
  <Integer Name="Gain" NameSpace="Standard"><pValue>GainReg</pValue><Min>0</Min><Max>100</Max></Integer>
  <IntReg Name="GainReg"><Address>0x1000</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Enumeration Name="EventSelector" NameSpace="Standard">
    <EnumEntry Name="Trigger"><Value>0x9C41</Value></EnumEntry>
    <pValue>EventSelectorReg</pValue>
  </Enumeration>
  <IntReg Name="EventSelectorReg"><Address>0x1004</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Port Name="Device" NameSpace="Standard"/>
</RegisterDescription>
)";

// The base constructor runs first, then this one writes the camera's files, and the test body
// starts the library last, so the configuration is complete by the time of KtrStartup. On the way
// out TearDown shuts the library down before the destructor removes the folder.
class OwnDescription : public cLibraryTest {
 protected:
  OwnDescription() {
    folder_ = ::testing::TempDir() + "ktr_own_camera_" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement.
    std::ofstream(folder_ + "/own.xml") << kDescription;
    // The register image: the user name at its bootstrap address.
    std::string memory(0x2000, '\0');
    // Exactly five bytes are overwritten, so the image stays 0x2000 bytes long and the zero after
    // the name ends the string. The image also covers 0x1000 and 0x1004, the registers behind Gain
    // and EventSelector, which start as zero.
    memory.replace(0xE8, 5, "bench");
    std::ofstream(folder_ + "/own.bin", std::ios::binary) << memory;
    // The description and memory attributes are bare file names; both files lie in the same folder
    // as this configuration.
    std::ofstream(folder_ + "/sim.xml")
        << "<KeltraSim tlType=\"GEV\"><Interface id=\"GEV-0\" tlType=\"GEV\">"
           "<Camera id=\"Own-1\" gigE=\"true\" description=\"own.xml\" memory=\"own.bin\"/>"
           "</Interface></KeltraSim>";
    setenv("KELTRA_SIM_CONFIG", (folder_ + "/sim.xml").c_str(), 1);
  }
  ~OwnDescription() override {
    unsetenv("KELTRA_SIM_CONFIG");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string folder_;
};

TEST_F(OwnDescription, TheLibraryAddsWhatTheCameraLacks) {
  StartOrFail();
  KtrHandle camera = nullptr;
  ASSERT_EQ(KtrCameraOpen("Own-1", KtrAccessControl, &camera), KtrStatusOk);
  // A null category means the feature must be absent and no path is compared. The Trigger names
  // come from the single EventSelector entry: its value 0x9C41 is 40001, and its name forms the
  // middle of EventTriggerTimestamp. The description has no node of that name, so finding it shows
  // that the library generated it.
  struct {
    const char* name;
    KtrStatus status;
    const char* category;
  } const features[] = {
      {"Gain", KtrStatusOk, "/Info"},
      {"DeviceUserID", KtrStatusOk, "/Info"},  // added to the camera's Info
      {"EventTriggerTimestamp", KtrStatusOk, "/EventControl/EventData"},
      {"EventTriggerFrameID", KtrStatusOk, "/EventControl/EventData"},
      {"GevCurrentIPAddress", KtrStatusOk, "/GigE/Current"},
      {"GevSCPSPacketSize", KtrStatusOk, "/GigE"},
      // No entry for event 40000: no events document.
      {"EventOverflowTimestamp", KtrStatusUnknownId, nullptr},
  };
  for (const auto& f : features) {
    KtrFeatureInfo info{};
    // For the absent feature the expected status is itself an error, so the assertion passes and
    // the loop goes on.
    ASSERT_EQ(KtrFeatureInfoQuery(camera, f.name, &info, sizeof(info)), f.status) << f.name;
    if (f.category) {
      EXPECT_STREQ(info.categoryPath, f.category) << f.name;
    }
  }
  // DeviceUserID reads the camera's user-name register, read-only.
  char name[32] = {};
  // The description has no DeviceUserID node, so the text can only come from the register image,
  // through the node the library added.
  EXPECT_EQ(KtrFeatureStringGet(camera, "DeviceUserID", name, sizeof(name), nullptr), KtrStatusOk);
  EXPECT_STREQ(name, "bench");
  EXPECT_EQ(KtrFeatureStringSet(camera, "DeviceUserID", "x"), KtrStatusAccessDenied);
  EXPECT_EQ(KtrCameraClose(camera), KtrStatusOk);
}

}  // namespace
}  // namespace ktr_it
