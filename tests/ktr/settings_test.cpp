// Camera settings saved and loaded through the public API against the
// simulated cameras: what a file holds, what a load writes back and in how
// many passes, the documents a load accepts, and the settings log (which
// exists only while the call log is on, so these tests turn it on).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CallLog.h"
#include "KeltraC.h"
#include "cSimLibrary.h"
#include "ktr/settings/SettingsText.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/system/cLogFile.h"
#include "tests/support/CommaLocale.h"

namespace ktr_test {
namespace {

// Drives the settings save and load calls end to end and judges them by three things: the XML
// written, the camera's values read back, and the lines of the settings log. The fixture gives a
// test its own folder, points the environment at it before the library starts, and opens the
// camera with control; a derived fixture fills in a camera description of its own before that
// happens. A typical test sets values, saves, changes them, loads and compares. Selector-dependent
// values need their selector set first, both for writing and for reading, so the order of the
// calls matters throughout. Tests that read the log must switch it on before the call they look
// at.
constexpr const char* kCamera = "SimCam-GEV-1";

// Read in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, the same as an empty file, so callers compare with text that is not empty.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates an existing file and writes through a link. The stream is a temporary that closes at
// the end of the statement, so the file is complete when the function returns.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Replaces the first occurrence of `from` (which must be there).
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // `text` is a copy, so the caller's document stays as it was and many variants can be made from
  // one base. A missing `from` fails the test and returns the text unchanged; otherwise a test
  // could pass with a document that was never edited.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class CameraSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep the folders of test processes that run side by side
    // apart. A leftover folder is removed first, since files in it could pass for results of this
    // run.
    folder_ = ::testing::TempDir() + "ktr_settings_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ + "/tmp");
    // The settings logs go to the temporary folder: this test's own.
    setenv("TMPDIR", (folder_ + "/tmp").c_str(), 1);
    // The environment has to be complete before KtrStartup below: the producer path here and, for
    // a camera of the test's own, the simulator configuration.
    setenv("GENICAM_GENTL64_PATH", KTR_SIM_DIR, 1);
    // A derived fixture must fill config_ and cameraId_ before it calls this SetUp; left empty,
    // config_ selects the simulator's built-in cameras.
    if (!config_.empty()) {
      WriteText(folder_ + "/sim.xml", config_);
      setenv("KELTRA_SIM_CONFIG", (folder_ + "/sim.xml").c_str(), 1);
    }
    ASSERT_EQ(KtrStartup(), KtrStatusOk);
    ASSERT_EQ(KtrCameraOpen(cameraId_.c_str(), KtrAccessControl, &camera_), KtrStatusOk);
  }
  void TearDown() override {
    // The call log belongs to the process, not to the fixture. Left on, it would give the next
    // test a settings log, and the check for an empty LoggingFile value would fail.
    ktr::SetCallLog(nullptr);
    if (camera_) KtrCameraClose(camera_);
    KtrShutdown();
    // Unset so that the next test in this process gets the built-in cameras again and not a
    // configuration whose file is deleted below.
    unsetenv("KELTRA_SIM_CONFIG");
    unsetenv("TMPDIR");
    // The error_code overload does not throw, so a folder that cannot be removed does not fail a
    // test that has passed.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // The record holds the persist type, the number of passes a load may take and the logging level,
  // in this order. Its size goes along because the library checks it.
  KtrStatus Save(const std::string& name, KtrCameraSettingsRecord record = {KtrPersistAll, 5, 4}) {
    return KtrCameraSettingsSave(camera_, Path(name).c_str(), &record, sizeof record);
  }
  KtrStatus Load(const std::string& name, KtrCameraSettingsRecord record = {KtrPersistAll, 5, 4}) {
    return KtrCameraSettingsLoad(camera_, Path(name).c_str(), &record, sizeof record);
  }

  // The call log on (into the test folder), so that the settings log exists.
  void LogOn() {
    llk::ScopedPool pool;
    ktr::SetCallLog(llk::cLogFile::Create(Path("calls.log").c_str(), false));
    ASSERT_NE(ktr::CallLog(), nullptr);
  }
  // Save and load each write to a fixed name in the temporary folder, which SetUp moved into the
  // test's own folder. A call starts its log anew, so the lines read here are those of the last
  // save or the last load.
  std::string LogPath(bool save) const {
    return folder_ + "/tmp/" + (save ? "KtrCameraSettingsSave.log" : "KtrCameraSettingsLoad.log");
  }
  // The settings log's messages, without their time stamps.
  std::vector<std::string> LogLines(bool save) const {
    std::vector<std::string> lines;
    std::ifstream in(LogPath(save));
    for (std::string line; std::getline(in, line);) {
      // "YYYY-MM-DD HH:MM:SS.mmm:  " precedes the message.
      lines.push_back(line.size() > 26 ? line.substr(26) : std::string());
    }
    return lines;
  }
  static size_t CountWith(const std::vector<std::string>& lines, const std::string& part) {
    // Counts lines, not occurrences: the comparison adds 1 for a line that holds `part` at least
    // once.
    size_t count = 0;
    for (const std::string& line : lines) count += line.find(part) != std::string::npos;
    return count;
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
  std::string Enum(const char* name) {
    // The library hands out a pointer, and the text is copied into a string before the next call
    // on the camera. After a failed call the result is the empty string, and the test is marked as
    // failed.
    const char* value = nullptr;
    EXPECT_EQ(KtrFeatureEnumGet(camera_, name, &value), KtrStatusOk) << name;
    return value ? value : "";
  }
  bool Bool(const char* name) {
    KtrBool value = 0;
    EXPECT_EQ(KtrFeatureBoolGet(camera_, name, &value), KtrStatusOk) << name;
    return value != 0;
  }
  std::string String(const char* name) {
    char text[64] = {};
    uint32_t size = 0;
    EXPECT_EQ(KtrFeatureStringGet(camera_, name, text, sizeof text, &size), KtrStatusOk) << name;
    return text;
  }
  // ASSERT works only in functions that return nothing. A failure ends the setter and marks the
  // test, but the calling test goes on with its next line.
  void SetInt(const char* name, int64_t value) { ASSERT_EQ(KtrFeatureIntSet(camera_, name, value), KtrStatusOk) << name; }
  void SetFloat(const char* name, double value) { ASSERT_EQ(KtrFeatureFloatSet(camera_, name, value), KtrStatusOk) << name; }
  void SetEnum(const char* name, const char* value) { ASSERT_EQ(KtrFeatureEnumSet(camera_, name, value), KtrStatusOk) << name; }
  void SetBool(const char* name, bool value) { ASSERT_EQ(KtrFeatureBoolSet(camera_, name, value), KtrStatusOk) << name; }
  void SetString(const char* name, const char* value) { ASSERT_EQ(KtrFeatureStringSet(camera_, name, value), KtrStatusOk) << name; }

  // The selector-dependent values of the built-in camera, as one text.
  std::string SelectedValues() {
    // Reading the values moves the selectors: afterwards they stand at DigitalAll,
    // AcquisitionStart, FrameEnd and 255. A test that depends on a selector's entry has to set it
    // again after this call.
    std::ostringstream text;
    for (const char* entry : {"All", "DigitalAll"}) {
      SetEnum("GainSelector", entry);
      text << entry << " " << Float("Gain") << ";";
    }
    for (const char* entry : {"FrameStart", "AcquisitionStart"}) {
      SetEnum("TriggerSelector", entry);
      text << entry << " " << Enum("TriggerMode") << " " << Enum("TriggerSource") << ";";
    }
    for (const char* entry : {"ExposureEnd", "FrameStart", "FrameEnd"}) {
      SetEnum("EventSelector", entry);
      text << entry << " " << Enum("EventNotification") << ";";
    }
    for (int64_t index = 0; index < 256; ++index) {
      SetInt("LUTIndex", index);
      text << Int("LUTValue") << ",";
    }
    return text.str();
  }
  // Gives every stored setting of the built-in camera a value of its own,
  // different for each `seed`.
  void SetEverything(int seed) {
    // Offset and width limit each other, so the offset goes to 0 first to make room for the new
    // width and gets its own value afterwards. With seed 1 the width becomes 324 and the offset 8.
    SetInt("OffsetX", 0);
    SetInt("Width", 320 + 4 * seed);
    SetInt("OffsetX", 8 * seed);
    SetInt("Height", 240 + 2 * seed);
    SetEnum("PixelFormat", seed % 2 ? "Mono16" : "RGB8");
    SetFloat("ExposureTime", 500.25 + seed);
    SetFloat("AcquisitionFrameRate", 20 + seed);
    SetInt("BlackLevel", 2 * seed);
    SetBool("LineInverter", seed % 2);
    SetString("DeviceUserID", seed % 2 ? "left" : "right");
    SetEnum("AcquisitionMode", seed % 2 ? "SingleFrame" : "MultiFrame");
    SetInt("GevSCPSPacketSize", 1000 + 4 * seed);
    // Each selector is set before the features it governs, and the values differ between its
    // entries. A load that wrote a value under the wrong entry would therefore show up in
    // SelectedValues.
    SetEnum("GainSelector", "All");
    SetFloat("Gain", 1.5 + seed);
    SetEnum("GainSelector", "DigitalAll");
    SetFloat("Gain", 7.25 + seed);
    SetEnum("TriggerSelector", "FrameStart");
    SetEnum("TriggerMode", seed % 2 ? "On" : "Off");
    SetEnum("TriggerSource", "Line0");
    SetEnum("TriggerSelector", "AcquisitionStart");
    SetEnum("TriggerMode", seed % 2 ? "Off" : "On");
    SetEnum("TriggerSource", "Software");
    SetEnum("EventSelector", "FrameStart");
    SetEnum("EventNotification", seed % 2 ? "On" : "Off");
    // Four entries are changed, the first and the last among them; the others keep their values.
    // The remainder keeps the value within 0 to 255: index 255 gives 16 with seed 1, from 272 %
    // 256, and 33 with seed 2.
    for (int64_t index : {0, 1, 128, 255}) {
      SetInt("LUTIndex", index);
      SetInt("LUTValue", (index + 17 * seed) % 256);
    }
  }
  std::string PlainValues() {
    // Floats are printed with the stream's six significant digits, enough for the values of
    // SetEverything such as 501.25. Exact comparison of floats is left to a test of its own.
    std::ostringstream text;
    text << Int("Width") << " " << Int("OffsetX") << " " << Int("Height") << " " << Enum("PixelFormat") << " "
         << Float("ExposureTime") << " " << Float("AcquisitionFrameRate") << " " << Int("BlackLevel") << " "
         << Bool("LineInverter") << " " << String("DeviceUserID") << " " << Enum("AcquisitionMode") << " "
         << Int("GevSCPSPacketSize");
    return text.str();
  }

  std::string folder_;
  std::string config_;  // a simulator configuration, when the test sets one
  std::string cameraId_ = kCamera;
  KtrHandle camera_ = nullptr;
};

pugi::xml_document Parse(const std::string& path) {
  pugi::xml_document document;
  // pugixml drops the XML declaration unless asked to keep it; with this flag it is the document's
  // first child. If the file cannot be read, the test is marked as failed and the lookups on the
  // empty document give null nodes and empty texts.
  EXPECT_TRUE(document.load_file(path.c_str(), pugi::parse_default | pugi::parse_declaration)) << path;
  return document;
}

std::vector<std::string> ChildNames(const pugi::xml_node& group, const char* kind) {
  // Names come in file order and duplicates stay in, so callers can check the order and the number
  // as well as the presence.
  std::vector<std::string> names;
  for (pugi::xml_node child = group.child(kind); child; child = child.next_sibling(kind)) {
    names.push_back(child.attribute("Name").value());
  }
  return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(CameraSettingsCalls, RefuseBadArgumentsFirstAndWorkOnlyWhenStarted) {
  KtrCameraSettingsRecord record{0, 5, 4};
  // An invented handle that is not null. The library has not been started, so the test can expect
  // the answer for that instead of one about the handle.
  const auto handle = reinterpret_cast<KtrHandle>(uintptr_t{4242});
  // The calls are ordered so that each gets past the checks before it: handle, path, record size,
  // library started. With 11 bytes the size is refused, and with 12 the call goes on to the last
  // check.
  for (auto* call : {&KtrCameraSettingsSave, &KtrCameraSettingsLoad}) {
    EXPECT_EQ(call(nullptr, "a.xml", &record, 12), KtrStatusInvalidHandle);
    EXPECT_EQ(call(handle, nullptr, &record, 12), KtrStatusNullPointer);
    EXPECT_EQ(call(handle, "a.xml", &record, 11), KtrStatusSizeMismatch);
    EXPECT_EQ(call(handle, "a.xml", &record, 12), KtrStatusNotStarted);
    EXPECT_EQ(call(handle, "a.xml", nullptr, 0), KtrStatusNotStarted);  // no record: no size check
  }
}

TEST_F(CameraSettings, RefuseWhatIsNoCameraOrNoXmlFile) {
  KtrHandle interfaceHandle = nullptr;
  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &interfaceHandle), KtrStatusOk);
  const std::string good = Path("good.xml");
  // Each row is saved first and then loaded, so a path that saves well has a file when its load
  // runs. In "dir.xml/settings" the dot belongs to the folder, and the name itself has no
  // extension.
  struct {
    KtrHandle handle;
    std::string path;
    KtrStatus save;
    KtrStatus load;
  } const cases[] = {
      {interfaceHandle, good, KtrStatusInvalidHandle, KtrStatusInvalidHandle},
      {KtrSystemHandle, good, KtrStatusInvalidHandle, KtrStatusInvalidHandle},
      {camera_, Path("settings.txt"), KtrStatusNullPointer, KtrStatusNullPointer},
      {camera_, Path("settings"), KtrStatusNullPointer, KtrStatusNullPointer},
      {camera_, Path("dir.xml/settings"), KtrStatusNullPointer, KtrStatusNullPointer},
      {camera_, Path("settings.xmlx"), KtrStatusOk, KtrStatusOk},  // the extension contains "xml"
      {camera_, Path("missing/settings.xml"), KtrStatusFailed, KtrStatusFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KtrCameraSettingsSave(c.handle, c.path.c_str(), nullptr, 0), c.save) << c.path;
    // A refused save must not leave a file behind, not even an empty one.
    EXPECT_EQ(std::filesystem::exists(c.path), c.save == KtrStatusOk) << c.path;
    EXPECT_EQ(KtrCameraSettingsLoad(c.handle, c.path.c_str(), nullptr, 0), c.load) << c.path;
  }
  // A document that breaks off inside a tag: the extension is accepted, so the failure comes from
  // reading the XML and has another status than a wrong name.
  WriteText(Path("garbage.xml"), "<CameraSettings><FeatureGroup");
  EXPECT_EQ(KtrCameraSettingsLoad(camera_, Path("garbage.xml").c_str(), nullptr, 0), KtrStatusFailed);
  EXPECT_EQ(KtrInterfaceClose(interfaceHandle), KtrStatusOk);
}

// What the file holds: every writable setting once, each selector with every
// value and affected feature, the rest listed as ignored; and the selectors
// are where they were afterwards.
TEST_F(CameraSettings, SaveStoresEverySettingAndSetsTheSelectorsBack) {
  SetEnum("GainSelector", "DigitalAll");
  SetEnum("TriggerSelector", "AcquisitionStart");
  // Stepping through the index ends at 255, so reading 7 after the save shows that the selector
  // was really set back and did not just stop there.
  SetInt("LUTIndex", 7);
  ASSERT_EQ(Save("all.xml"), KtrStatusOk);
  EXPECT_EQ(Enum("GainSelector"), "DigitalAll");
  EXPECT_EQ(Enum("TriggerSelector"), "AcquisitionStart");
  EXPECT_EQ(Int("LUTIndex"), 7);

  const pugi::xml_document document = Parse(Path("all.xml"));
  const pugi::xml_node declaration = document.first_child();
  ASSERT_EQ(declaration.type(), pugi::node_declaration);
  EXPECT_STREQ(declaration.attribute("version").value(), "1.0");
  EXPECT_FALSE(declaration.attribute("encoding"));
  const pugi::xml_node setup = declaration.next_sibling();
  ASSERT_STREQ(setup.name(), "SettingsStruct");
  EXPECT_STREQ(setup.first_child().name(), "PersistType");
  EXPECT_STREQ(setup.child("PersistType").attribute("Description").value(), "Persist all features");
  EXPECT_STREQ(setup.child("MaxIterations").attribute("Value").value(), "5");
  EXPECT_STREQ(setup.child("Logging").attribute("Status").value(), "On");
  EXPECT_STREQ(setup.child("Logging").child("LoggingFile").attribute("Value").value(), "");  // no call log
  const pugi::xml_node settings = setup.next_sibling();
  ASSERT_STREQ(settings.name(), "CameraSettings");
  EXPECT_STREQ(settings.attribute("CameraID").value(), kCamera);
  EXPECT_STREQ(settings.attribute("CameraModel").value(), "KeltraSim GigE Camera");
  // A null buffer of size 0 asks for the number of features only. FeatureCount in the file is this
  // total, not the number of features stored.
  uint32_t listed = 0;
  ASSERT_EQ(KtrFeaturesList(camera_, nullptr, 0, &listed, sizeof(KtrFeatureInfo)), KtrStatusOk);
  EXPECT_EQ(settings.attribute("FeatureCount").as_uint(), listed);

  const pugi::xml_node features = settings.child("FeatureGroup");
  const std::vector<std::string> stored = ChildNames(features, "Feature");
  EXPECT_EQ(features.attribute("Count").as_uint(), stored.size());
  EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end()));  // the camera's order
  for (const char* name : {"Width", "OffsetX", "PixelFormat", "ExposureTime", "DeviceUserID", "LineInverter",
                           "LUTEnable", "GevSCPSPacketSize"}) {
    EXPECT_TRUE(Has(stored, name)) << name;
  }
  // Stored with their selectors only; never stored; not writable; commands.
  for (const char* name : {"Gain", "TriggerMode", "EventNotification", "LUTValue", "UserSetSelector", "WidthMax",
                           "AcquisitionStart", "GainSelector"}) {
    EXPECT_FALSE(Has(stored, name)) << name;
  }

  const pugi::xml_node selectors = settings.child("SelectorGroup");
  EXPECT_EQ(ChildNames(selectors, "Selector"),
            (std::vector<std::string>{"EventSelector", "GainSelector", "LUTIndex", "TriggerSelector"}));
  EXPECT_EQ(selectors.attribute("Count").as_uint(), 4u);
  uint32_t selected = 0;
  // The group's SelectedFeatures must be the sum over its selectors. It is added up from the file
  // itself, so the check holds whatever number of features the simulated selectors govern.
  for (pugi::xml_node s = selectors.child("Selector"); s; s = s.next_sibling("Selector")) {
    selected += s.attribute("SelectedFeatures").as_uint();
  }
  EXPECT_EQ(selectors.attribute("SelectedFeatures").as_uint(), selected);
  // The index from its minimum to its maximum, the last entry included.
  const pugi::xml_node lut = selectors.find_child_by_attribute("Selector", "Name", "LUTIndex");
  std::vector<std::string> entries;
  // next_sibling without a name visits whatever follows, so an element of another kind inside the
  // selector would end up in the list and fail the checks.
  for (pugi::xml_node c = lut.child("SelectorCombination"); c; c = c.next_sibling()) {
    entries.push_back(c.attribute("Entry").value());
    EXPECT_STREQ(c.attribute("Feature").value(), "LUTValue");
    EXPECT_STREQ(c.attribute("Type").value(), "Integer");
  }
  ASSERT_EQ(entries.size(), 256u);
  EXPECT_EQ(entries.front(), "0");
  EXPECT_EQ(entries.back(), "255");
  const pugi::xml_node trigger = selectors.find_child_by_attribute("Selector", "Name", "TriggerSelector");
  std::vector<std::string> pairs;
  // The order counts here: combinations are grouped by entry, and the features follow within each
  // entry. A load depends on it, because it sets the selector and then writes the values that
  // belong to the entry.
  for (pugi::xml_node c = trigger.child("SelectorCombination"); c; c = c.next_sibling()) {
    pairs.push_back(std::string(c.attribute("Entry").value()) + "/" + c.attribute("Feature").value());
  }
  // The command it affects is no setting.
  EXPECT_EQ(pairs, (std::vector<std::string>{"FrameStart/TriggerMode", "FrameStart/TriggerSource",
                                             "AcquisitionStart/TriggerMode", "AcquisitionStart/TriggerSource"}));

  const pugi::xml_node ignored = settings.child("IgnoredFeatures");
  // Ignored features and ignored selectors share this group and its count, so the distance covers
  // children of both kinds.
  EXPECT_EQ(ignored.attribute("Count").as_uint(),
            static_cast<unsigned>(std::distance(ignored.begin(), ignored.end())));
  EXPECT_STREQ(ignored.find_child_by_attribute("Feature", "Name", "UserSetSelector").attribute("Access").value(),
               "R/W");
  EXPECT_STREQ(ignored.find_child_by_attribute("Feature", "Name", "WidthMax").attribute("Access").value(), "R");
  // One entry only: nothing to step through.
  EXPECT_STREQ(ignored.find_child_by_attribute("Selector", "Name", "LUTSelector").attribute("SelectedFeatures").value(),
               "3");
  EXPECT_TRUE(ignored.find_child_by_attribute("Feature", "Name", "ChunkSelector"));  // not available
}

TEST_F(CameraSettings, PersistTypesChooseWhatIsStored) {
  // Without the lookup table, its index disappears from the selectors and LUTValue moves to the
  // ignored features. It must not turn up as a plain feature, since a single value without its
  // index would mean nothing.
  ASSERT_EQ(Save("nolut.xml", {KtrPersistNoLUT, 5, 4}), KtrStatusOk);
  pugi::xml_document document = Parse(Path("nolut.xml"));
  pugi::xml_node settings = document.child("CameraSettings");
  EXPECT_FALSE(Has(ChildNames(settings.child("FeatureGroup"), "Feature"), "LUTEnable"));
  EXPECT_TRUE(Has(ChildNames(settings.child("FeatureGroup"), "Feature"), "Width"));
  EXPECT_EQ(ChildNames(settings.child("SelectorGroup"), "Selector"),
            (std::vector<std::string>{"EventSelector", "GainSelector", "TriggerSelector"}));
  EXPECT_TRUE(settings.child("IgnoredFeatures").find_child_by_attribute("Feature", "Name", "LUTValue"));

  // Only the packet size is streamable: no selector at all, so an empty
  // group, and the save fails without writing a file.
  LogOn();
  ASSERT_EQ(Save("streamable.xml", {KtrPersistStreamable, 5, 4}), KtrStatusFailed);
  EXPECT_FALSE(std::filesystem::exists(Path("streamable.xml")));
  EXPECT_EQ(CountWith(LogLines(true), "*** [E] Created temporary list was not filled and is empty."), 1u);

  // Corrected records: {7, 12, 9} works as {2, 5, 4}.
  ASSERT_EQ(Save("corrected.xml", {7, 12, 9}), KtrStatusOk);
  document = Parse(Path("corrected.xml"));
  EXPECT_STREQ(document.child("SettingsStruct").child("PersistType").attribute("Value").value(), "2");
  EXPECT_STREQ(document.child("SettingsStruct").child("MaxIterations").attribute("Value").value(), "5");
  EXPECT_STREQ(document.child("SettingsStruct").child("Logging").child("LoggingLevel").attribute("Value").value(),
               "4");
}

// Save, change everything, load: all of it is back; a second load finds
// everything equal in one pass and writes nothing.
TEST_F(CameraSettings, LoadBringsEverySettingBackAndASecondLoadWritesNothing) {
  SetEverything(1);
  const std::string plain = PlainValues();
  const std::string selected = SelectedValues();
  // SelectedValues has left GainSelector at DigitalAll. It is moved to All, which is not the last
  // entry, so that the check after the save can tell a restored selector from one that stopped at
  // its last step.
  SetEnum("GainSelector", "All");
  ASSERT_EQ(Save("all.xml"), KtrStatusOk);
  EXPECT_EQ(Enum("GainSelector"), "All");

  SetEverything(2);
  // Guards the test itself: if both seeds gave the same values, the comparisons after the load
  // would pass without the load having done anything.
  ASSERT_NE(PlainValues(), plain);
  ASSERT_NE(SelectedValues(), selected);
  ASSERT_EQ(Load("all.xml"), KtrStatusOk);
  // Each selector holds the entry of its last combination.
  EXPECT_EQ(Enum("GainSelector"), "DigitalAll");
  EXPECT_EQ(Enum("EventSelector"), "FrameEnd");
  EXPECT_EQ(Int("LUTIndex"), 255);
  EXPECT_EQ(PlainValues(), plain);
  EXPECT_EQ(SelectedValues(), selected);

  LogOn();
  // Level 3 is the lowest one that writes the "[D]" lines with the pass results checked below. All
  // values already match at this point, so one pass is enough although five are allowed.
  ASSERT_EQ(Load("all.xml", {KtrPersistAll, 5, 3}), KtrStatusOk);
  const std::vector<std::string> log = LogLines(false);
  EXPECT_EQ(CountWith(log, "[i] Feature value was written to device"), 0u);
  EXPECT_GT(CountWith(log, "\t  [i] Feature values are equal. No writing necessary...[Width]."), 0u);
  EXPECT_EQ(CountWith(log, "\t  [D] Pass 1 of 5 done...[features, all equal: yes"), 1u);
  EXPECT_EQ(CountWith(log, "\t  [D] Pass 1 of 5 done...[selectors, all equal: yes"), 1u);
  EXPECT_EQ(CountWith(log, "Pass 2 of 5"), 0u);
  EXPECT_EQ(CountWith(log, "Errors: 0, Warnings: 0"), 1u);
}

// Width and OffsetX bound each other (the offset fits only the sensor less
// the width): the offset is refused until the width has been written.
TEST_F(CameraSettings, DependentFeaturesLoadInLaterPasses) {
  const int64_t sensor = Int("SensorWidth");
  // The offset goes to 0 before the width shrinks, then out to the sensor's edge: 64 columns
  // starting at sensor - 64 end exactly at the last one. This offset is valid with a width of 64
  // or less only.
  SetInt("OffsetX", 0);
  SetInt("Width", 64);
  SetInt("OffsetX", sensor - 64);
  ASSERT_EQ(Save("roi.xml", {KtrPersistNoLUT, 5, 4}), KtrStatusOk);

  // At full width 0 is the only offset left, so the stored offset is refused until the width has
  // been reduced. The offset must be cleared first here too, or the full width would not fit.
  auto fullWidth = [&] {
    SetInt("OffsetX", 0);
    SetInt("Width", sensor);
  };
  fullWidth();
  // The selectors are loaded even though the plain features were not all.
  SetEnum("GainSelector", "All");
  const double gain = Float("Gain");
  SetFloat("Gain", gain + 1);
  // One pass only. Features are stored sorted by name, so OffsetX is tried before Width and
  // refused while the width is still full; then Width is written as 64. There is no second pass to
  // try the offset again, hence KtrStatusIncomplete and an offset of 0.
  EXPECT_EQ(Load("roi.xml", {KtrPersistNoLUT, 1, 4}), KtrStatusIncomplete);
  EXPECT_EQ(Int("Width"), 64);
  EXPECT_EQ(Int("OffsetX"), 0);
  // The load has moved the selector to its last entry, so All is selected again before its gain is
  // read.
  SetEnum("GainSelector", "All");
  EXPECT_EQ(Float("Gain"), gain);

  fullWidth();
  // With up to five passes, the second one finds the width at 64 and can write the offset the
  // first one had to leave.
  EXPECT_EQ(Load("roi.xml", {KtrPersistNoLUT, 5, 4}), KtrStatusOk);
  EXPECT_EQ(Int("Width"), 64);
  EXPECT_EQ(Int("OffsetX"), sensor - 64);
}

// Floats are written so that they read back exactly; a file with the old
// six decimals still loads as equal.
TEST_F(CameraSettings, FloatsSurviveTheRoundTripExactly) {
  double minimum = 0;
  double maximum = 0;
  ASSERT_EQ(KtrFeatureFloatRangeQuery(camera_, "ExposureTime", &minimum, &maximum), KtrStatusOk);
  // The values have long or endless binary fractions and very different sizes. The maximum is
  // among them because a text rounded upward would lie outside the range and be refused on
  // loading.
  struct {
    double gainAll, gainDigital, exposure;
  } const rounds[] = {{1e-9, 0.1, 123456.789012345}, {24.0, 1.0 / 3.0, maximum}};
  for (const auto& round : rounds) {
    SetEnum("GainSelector", "All");
    SetFloat("Gain", round.gainAll);
    SetEnum("GainSelector", "DigitalAll");
    SetFloat("Gain", round.gainDigital);
    SetFloat("ExposureTime", round.exposure);
    ASSERT_EQ(Save("floats.xml"), KtrStatusOk);
    SetFloat("ExposureTime", minimum);
    // The selector still stands at DigitalAll, so this changes the digital gain only.
    SetFloat("Gain", 5.0);
    ASSERT_EQ(Load("floats.xml"), KtrStatusOk);
    EXPECT_EQ(Float("ExposureTime"), round.exposure);
    // The load leaves GainSelector at DigitalAll, its last combination, so the digital gain can be
    // read without selecting it. The comparison is exact, with no tolerance, since the text has to
    // give back the same double.
    EXPECT_EQ(Float("Gain"), round.gainDigital);
    SetEnum("GainSelector", "All");
    EXPECT_EQ(Float("Gain"), round.gainAll);
  }
  const std::string text = ReadText(Path("floats.xml"));
  // The file now holds the second round. One third needs 16 digits to read back as the same
  // double.
  EXPECT_NE(text.find(">0.3333333333333333</SelectorCombination>"), std::string::npos);

  SetFloat("ExposureTime", 123456.789012345);
  ASSERT_EQ(Save("floats.xml"), KtrStatusOk);
  // The shortened text differs from the camera's value by about 3e-10, while neighbouring
  // single-precision numbers near 123456 are about 0.0078 apart. Both round to the same float, so
  // the load sees them as equal and keeps the more exact value in the camera.
  WriteText(Path("old.xml"), Replaced(ReadText(Path("floats.xml")), ">123456.789012345<", ">123456.789012<"));
  ASSERT_EQ(Load("old.xml"), KtrStatusOk);
  EXPECT_EQ(Float("ExposureTime"), 123456.789012345);  // equal at single precision: not written
}

// Edited files: what a load skips with a warning, and what fails it.
TEST_F(CameraSettings, LoadSkipsWhatDoesNotFitAndRefusesUnknownStructure) {
  SetInt("Width", 320);
  SetInt("BlackLevel", 6);
  SetString("DeviceUserID", "");
  SetEnum("TriggerSelector", "FrameStart");
  SetEnum("TriggerMode", "Off");
  ASSERT_EQ(Save("base.xml", {KtrPersistNoLUT, 5, 4}), KtrStatusOk);
  const std::string base = ReadText(Path("base.xml"));
  // The exact text of the element, as the edits below need it. Checking here that it is in the
  // file puts a change of the file format down to this line and not to a case further down.
  const std::string width = R"(<Feature Name="Width" Type="Integer" Access="R/W">320</Feature>)";
  ASSERT_NE(base.find(width), std::string::npos);
  const std::string trigger = R"(<SelectorCombination Entry="FrameStart" Feature="TriggerMode" Type="Enumeration">Off)";
  ASSERT_NE(base.find(trigger), std::string::npos);
  // An empty string has no text and still loads as the empty string.
  ASSERT_NE(base.find(R"(<Feature Name="DeviceUserID" Type="String" Access="R/W" />)"), std::string::npos);

  // The two values afterwards tell what the load did. An empty DeviceUserID shows that the rest of
  // the file was loaded, while Width stays at 400 if only that feature was skipped. When the
  // structure is refused, both keep what was set before: nothing is written until the whole
  // document has been accepted. The unreadable value has the letter O in place of the zero.
  struct {
    const char* what;
    std::string document;
    KtrStatus status;
    int64_t width;       // Width afterwards (set to 400 before)
    std::string userId;  // DeviceUserID afterwards (set to "x" before)
  } const cases[] = {
      {"another model", Replaced(base, "CameraModel=\"KeltraSim GigE Camera\"", "CameraModel=\"Other\""),
       KtrStatusOk, 320, ""},
      {"unknown element in a group", Replaced(base, width, width + "<Unknown Name=\"Width\">7</Unknown>"),
       KtrStatusOk, 320, ""},
      {"unreadable value", Replaced(base, ">320<", ">32O<"), KtrStatusOk, 400, ""},
      {"another type", Replaced(base, "Name=\"Width\" Type=\"Integer\"", "Name=\"Width\" Type=\"Float\""),
       KtrStatusOk, 400, ""},
      {"another access", Replaced(base, "Name=\"Width\" Type=\"Integer\" Access=\"R/W\"",
                                  "Name=\"Width\" Type=\"Integer\" Access=\"R\""),
       KtrStatusOk, 400, ""},
      {"a feature the camera lacks", Replaced(base, "Name=\"Width\"", "Name=\"Breadth\""), KtrStatusOk, 400, ""},
      {"a value with a comment inside", Replaced(base, ">320<", ">3<!-- two -->20<"), KtrStatusOk, 320, ""},
      {"unknown element under CameraSettings", Replaced(base, "<IgnoredFeatures", "<Extra/><IgnoredFeatures"),
       KtrStatusFailed, 400, "x"},
      {"no model", Replaced(base, "CameraModel=", "Model="), KtrStatusFailed, 400, "x"},
      {"no camera settings", Replaced(Replaced(base, "<CameraSettings", "<Camera"), "</CameraSettings>", "</Camera>"),
       KtrStatusFailed, 400, "x"},
  };
  for (const auto& c : cases) {
    // Set again for each case, because the one before may have loaded the values of the base file.
    SetInt("Width", 400);
    SetString("DeviceUserID", "x");
    WriteText(Path("edited.xml"), c.document);
    EXPECT_EQ(Load("edited.xml", {KtrPersistNoLUT, 5, 4}), c.status) << c.what;
    EXPECT_EQ(Int("Width"), c.width) << c.what;
    EXPECT_EQ(String("DeviceUserID"), c.userId) << c.what;
  }

  // Groups that are there but empty hold nothing to load.
  const std::string empty =
      "<?xml version=\"1.0\"?><CameraSettings CameraID=\"x\" CameraModel=\"y\" FeatureCount=\"0\">"
      "<FeatureGroup Count=\"0\"/><SelectorGroup Count=\"0\" SelectedFeatures=\"0\"/>"
      "<IgnoredFeatures Count=\"0\"/></CameraSettings>";
  WriteText(Path("empty.xml"), empty);
  // An empty but well-formed file gets another answer than a broken one: KtrStatusNullPointer and
  // not KtrStatusFailed.
  EXPECT_EQ(Load("empty.xml"), KtrStatusNullPointer);

  // A combination whose entry cannot be selected is skipped: its value is
  // not written under whatever entry the selector holds.
  SetEnum("TriggerSelector", "FrameStart");
  SetEnum("TriggerMode", "On");
  // The inner call changes the entry's name within the combination, the outer one puts the result
  // into the file. The stored value is still Off while the camera holds On, so a value written
  // under the wrong entry would be seen.
  WriteText(Path("entry.xml"), Replaced(base, trigger, Replaced(trigger, "FrameStart", "Nowhere")));
  EXPECT_EQ(Load("entry.xml", {KtrPersistNoLUT, 5, 4}), KtrStatusIncomplete);
  SetEnum("TriggerSelector", "FrameStart");
  EXPECT_EQ(Enum("TriggerMode"), "On");
}

// Files whose integer selectors stop one short of the maximum (as older
// writers made them) still load.
TEST_F(CameraSettings, OlderIntegerSelectorFilesLoad) {
  // Two neighbouring entries get values that are not zero: 254 stays in the shortened file, and
  // 255 is the one cut out of it.
  SetInt("LUTIndex", 254);
  SetInt("LUTValue", 9);
  SetInt("LUTIndex", 255);
  SetInt("LUTValue", 11);
  ASSERT_EQ(Save("lut.xml"), KtrStatusOk);
  const std::string text = ReadText(Path("lut.xml"));
  const std::string last = R"(<SelectorCombination Entry="255" Feature="LUTValue" Type="Integer">11</SelectorCombination>)";
  // Taking out the last combination gives a file that ends at 254. The selector's other attributes
  // stay as they were, so a load must not depend on them matching the number of combinations.
  WriteText(Path("old.xml"), Replaced(text, last, ""));
  SetInt("LUTIndex", 254);
  SetInt("LUTValue", 0);
  SetInt("LUTIndex", 255);
  SetInt("LUTValue", 0);
  ASSERT_EQ(Load("old.xml"), KtrStatusOk);
  SetInt("LUTIndex", 254);
  EXPECT_EQ(Int("LUTValue"), 9);
  SetInt("LUTIndex", 255);
  // The file says nothing about entry 255, so it keeps the 0 written before the load.
  EXPECT_EQ(Int("LUTValue"), 0);
}

// The settings log, level by level.
TEST_F(CameraSettings, TheLogWritesTheLinesOfItsLevel) {
  LogOn();
  ASSERT_EQ(Save("first.xml", {KtrPersistNoLUT, 5, 4}), KtrStatusOk);
  const pugi::xml_document document = Parse(Path("first.xml"));
  // The file names the log that was written along with it, which works only because the log was on
  // before the save.
  EXPECT_EQ(std::string(document.child("SettingsStruct").child("Logging").child("LoggingFile").attribute("Value").value()),
            LogPath(true));
  struct stat info {};
  ASSERT_EQ(stat(LogPath(true).c_str(), &info), 0);
  // The mask cuts the file type out of st_mode and leaves the permissions: reading and writing for
  // the owner, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::vector<std::string> log = LogLines(true);
  // At least 15 lines: the 11 of the head and the 4 of the tail cut out below, so that the two
  // ranges lie within the list and do not overlap.
  ASSERT_GT(log.size(), 14u);
  const std::vector<std::string> head(log.begin(), log.begin() + 11);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "KELTRA C START --> KtrCameraSettingsSave()",
                      "              --> device id    : SimCam-GEV-1",
                      "              --> device name  : Tolvane KeltraSim GigE Camera (SG01001)",
                      "              --> model name   : KeltraSim GigE Camera",
                      "              --> interface id : GEV-0",
                      "              --> device serial: SG01001",
                      "-----------------------------------------------------------------",
                      " settings:    --> persist type    : 2",
                      "              --> max. iterations : 5",
                      "              --> logging level   : 4",
                      "-----------------------------------------------------------------"}));
  const std::vector<std::string> tail(log.end() - 4, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"==========================================", "Errors: 0, Warnings: 0",
                                            "==========================================",
                                            "KELTRA C END --> KtrCameraSettingsSave()"}));
  EXPECT_EQ(CountWith(log, "--> call ktr::cLoadSaveSettings::Save()"), 1u);
  EXPECT_GT(CountWith(log, "\t  [D] "), 0u);

  // A model that differs is a warning; levels below 2 do not write it but
  // still count it.
  WriteText(Path("other.xml"),
            Replaced(ReadText(Path("first.xml")), "CameraModel=\"KeltraSim GigE Camera\"", "CameraModel=\"Other\""));
  const std::string warning =
      "\t  [W] Different device model used...[used device: KeltraSim GigE Camera, xml device: Other]";
  // What a level adds: 1 writes the summary and the "[i]" lines, 2 the warnings, 3 the "[D]"
  // lines, 4 the lines that name internal calls. The number of warnings in the summary is 1 at
  // each level, since counting does not depend on writing.
  for (uint32_t level = 1; level <= 4; ++level) {
    ASSERT_EQ(Load("other.xml", {KtrPersistNoLUT, 5, level}), KtrStatusOk) << level;
    // Read again in each round, as the load has started its log anew; that is why the counts stay
    // at 1 and do not grow with the level.
    log = LogLines(false);
    EXPECT_EQ(log.front(), "KELTRA C START --> KtrCameraSettingsLoad()");
    EXPECT_EQ(log.back(), "KELTRA C END --> KtrCameraSettingsLoad()");
    EXPECT_EQ(CountWith(log, "Errors: 0, Warnings: 1"), 1u) << level;
    EXPECT_EQ(CountWith(log, warning), level >= 2 ? 1u : 0u) << level;
    EXPECT_EQ(CountWith(log, "\t  [D] ") > 0, level >= 3) << level;
    EXPECT_EQ(CountWith(log, "--> call ktr::cLoadSaveSettings::LoadListToDevice()"), level == 4 ? 2u : 0u) << level;
    EXPECT_GT(CountWith(log, "\t  [i] Feature values are equal. No writing necessary...[Width]."), 0u) << level;
  }

  EXPECT_EQ(Save("wrong.txt"), KtrStatusNullPointer);
  log = LogLines(true);
  EXPECT_EQ(CountWith(log, "*** [E] No valid xml file given. File must be of type *.xml. Function failed...[error: -7, " +
                               Path("wrong.txt") + "]"),
            1u);
  EXPECT_EQ(CountWith(log, "Errors: 1, Warnings: 0"), 1u);
  // Names are text, never conversions.
  EXPECT_EQ(Save("odd%s%n%d.txt"), KtrStatusNullPointer);
  EXPECT_EQ(CountWith(LogLines(true), "[error: -7, " + Path("odd%s%n%d.txt") + "]"), 1u);
  // A name without a dot takes another path than a wrong extension: the check cannot tell the
  // extension, writes a warning and treats it as not matching.
  EXPECT_EQ(Save("nodot"), KtrStatusNullPointer);
  EXPECT_EQ(CountWith(LogLines(true), "\t  [W] Could not determine if given file extension is part of given string. "
                                      "Will be handled as false...[error: -7, " + Path("nodot") + ", xml]"),
            1u);
}

// A link planted at the log's fixed name is not followed: the save runs
// without a log and the link's target stays as it was.
TEST_F(CameraSettings, TheLogNeverFollowsAPlantedLink) {
  LogOn();
  const std::string victim = Path("victim.txt");
  WriteText(victim, "precious");
  // The link has to exist before the first save creates the log. Its name is known in advance
  // because the log's name is fixed.
  std::filesystem::create_symlink(victim, LogPath(true));
  ASSERT_EQ(Save("linked.xml"), KtrStatusOk);
  EXPECT_EQ(ReadText(victim), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(LogPath(true)));
  // No log was opened, so the settings file names none, although the call log is on.
  const pugi::xml_document document = Parse(Path("linked.xml"));
  EXPECT_STREQ(document.child("SettingsStruct").child("Logging").child("LoggingFile").attribute("Value").value(), "");

  // A hard link to another file of the caller's is refused as well.
  std::filesystem::create_hard_link(victim, LogPath(false));
  WriteText(Path("empty.xml"),
            "<CameraSettings CameraID=\"x\" CameraModel=\"y\"><FeatureGroup Count=\"0\"/></CameraSettings>");
  ASSERT_EQ(Load("empty.xml"), KtrStatusNullPointer);  // nothing in it to load
  EXPECT_EQ(ReadText(victim), "precious");
}

// The file is replaced whole: a link at the target is replaced, not written
// through, and no temporary file is left behind.
TEST_F(CameraSettings, SaveReplacesTheFileWhole) {
  const std::string target = Path("settings.xml");
  const std::string elsewhere = Path("elsewhere.xml");
  WriteText(elsewhere, "keep");
  // The target's name leads to another file. Opening it for writing would change that file,
  // whereas renaming a finished file onto the name replaces the link itself.
  std::filesystem::create_symlink(elsewhere, target);
  ASSERT_EQ(Save("settings.xml"), KtrStatusOk);
  EXPECT_EQ(ReadText(elsewhere), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(target));
  // The new file is complete and readable, not just present.
  EXPECT_TRUE(Parse(target).child("CameraSettings"));
  // A folder at the target: the rename fails, the save answers -13.
  std::filesystem::create_directories(Path("folder.xml/inside"));
  EXPECT_EQ(Save("folder.xml"), KtrStatusFailed);
  size_t files = 0;
  // Looks at the top level only; the folders "tmp" and "folder.xml" are not regular files and are
  // not entered. A temporary file left next to the target by the failed save would raise the count
  // to 3.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);  // settings.xml and elsewhere.xml: no temporary file is left
}

// Two runs at once on one camera do not step each other's selectors: both
// files come out as one run alone writes them.
TEST_F(CameraSettings, RunsAtTheSameTimeTakeTurns) {
  SetEverything(3);
  // Written before the threads start: it is the reference for the comparison and the file that the
  // loading threads read.
  ASSERT_EQ(Save("alone.xml", {KtrPersistNoLUT, 5, 4}), KtrStatusOk);
  const std::string alone = ReadText(Path("alone.xml"));
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  // Each thread writes its own element and the test reads them after the join, so the results need
  // no lock.
  std::vector<KtrStatus> results(kThreads, KtrStatusOk);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const KtrCameraSettingsRecord record{KtrPersistNoLUT, 5, 4};
      const std::string name = Path("run" + std::to_string(i) + ".xml");
      // Stops at the first failure, so that results[i] keeps that status and is not overwritten by
      // a later success. Odd threads load and even ones save, three rounds each, which makes nine
      // loads and nine saves. The loads write the values the camera already holds, so they do not
      // change what the saves should find.
      for (int round = 0; round < 3 && results[i] == KtrStatusOk; ++round) {
        results[i] = i % 2 ? KtrCameraSettingsLoad(camera_, Path("alone.xml").c_str(), &record, sizeof record)
                           : KtrCameraSettingsSave(camera_, name.c_str(), &record, sizeof record);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], KtrStatusOk) << i;
    // A load leaves each selector at its last combination, which is not where
    // the first save found them: compare the stored values only.
    if (i % 2 == 0) {
      const pugi::xml_document a = Parse(Path("alone.xml"));
      const pugi::xml_document b = Parse(Path("run" + std::to_string(i) + ".xml"));
      std::ostringstream left, right;
      // Comparing the printed group covers each selector, entry and value at once. If another run
      // had moved a selector in the middle of a save, a value would stand under the wrong entry.
      a.child("CameraSettings").child("SelectorGroup").print(left);
      b.child("CameraSettings").child("SelectorGroup").print(right);
      EXPECT_EQ(left.str(), right.str()) << i;
    }
  }
}

// A camera with a description of its own: no selector at all, an integer
// selector with an increment, and one with too many values.
class OwnCameraSettings : public CameraSettings {
 protected:
  void SetUp() override {
    // The base SetUp opens cameraId_ and writes config_ to a file, so both must be filled before
    // it is called at the end.
    cameraId_ = "Own-1";
    std::filesystem::create_directories(::testing::TempDir());
    // A folder apart from folder_, because the base SetUp empties that one and would delete the
    // description before the camera is opened.
    const std::string folder = ::testing::TempDir() + "ktr_settings_own_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    WriteText(folder + "/own.xml", kDescription);
    // StepIndex holds 2 at start: off its increment, so it cannot be set
    // back once it has been moved.
    std::string memory(0x4000, '\0');
    // StepIndexReg takes the four bytes from 0x1004 in big-endian order, so 0x1007 is its lowest
    // byte and the register reads as 2. The other registers of the description start at zero.
    memory[0x1007] = 2;
    WriteText(folder + "/own.bin", memory);
    config_ = "<KeltraSim tlType=\"GEV\"><Interface id=\"GEV-0\" tlType=\"GEV\">"
              "<Camera id=\"Own-1\" gigE=\"" + gigE_ + "\" description=\"" + folder + "/own.xml\" memory=\"" + folder +
              "/own.bin\"/></Interface></KeltraSim>";
    own_ = folder;
    CameraSettings::SetUp();
  }
  void TearDown() override {
    // The base closes the camera and shuts the library down first; only then are the files of the
    // description removed.
    CameraSettings::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(own_, ignored);
  }
  std::string own_;
  std::string gigE_ = "true";  // "false": without the GigE Vision features the library adds

  // StepValueReg has a register for each index: its address is 0x1100 plus 4 times StepIndex, so
  // index 3 lies at 0x110C and index 7 at 0x111C. StepIndex allows 1, 3, 5 and 7, from a minimum
  // of 1 and an increment of 2. WideIndex has 70001 values, from 0 to 70000, but WideValue is one
  // register for all of them. ModeSelector names Level as its selected feature, which is there to
  // show that an integer of such a name is stored plainly.
  static constexpr const char* kDescription = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="OwnCamera" VendorName="Tolvane" StandardNameSpace="GEV"
    SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
    MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
    ProductGuid="2B1E6C0D-7A43-4F0E-9E55-0C9E8C3A9D11" VersionGuid="5D8A2E71-3C0B-4A7D-8F66-1B2C3D4E5F60"
    xmlns="http://www.genicam.org/GenApi/Version_1_1">
  <Category Name="Root" NameSpace="Standard">
    <pFeature>Level</pFeature><pFeature>StepIndex</pFeature><pFeature>StepValue</pFeature>
    <pFeature>WideIndex</pFeature><pFeature>WideValue</pFeature><pFeature>ModeSelector</pFeature>
    <pFeature>Big</pFeature><pFeature>Levelnidmovh</pFeature><pFeature>Levelbubanxn</pFeature>
  </Category>
  <Integer Name="Big"><pValue>BigReg</pValue></Integer>
  <IntReg Name="BigReg"><Address>0x1020</Address><Length>8</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Signed</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Integer Name="Levelnidmovh"><pValue>CrcReg1</pValue></Integer>
  <IntReg Name="CrcReg1"><Address>0x1030</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Integer Name="Levelbubanxn"><pValue>CrcReg2</pValue></Integer>
  <IntReg Name="CrcReg2"><Address>0x1034</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Integer Name="Level"><pValue>LevelReg</pValue><Min>0</Min><Max>100</Max></Integer>
  <IntReg Name="LevelReg"><Address>0x1000</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Integer Name="StepIndex"><pValue>StepIndexReg</pValue><Min>1</Min><Max>7</Max><Inc>2</Inc>
    <pSelected>StepValue</pSelected></Integer>
  <IntReg Name="StepIndexReg"><Address>0x1004</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Integer Name="StepValue"><pValue>StepValueReg</pValue></Integer>
  <IntReg Name="StepValueReg"><Address>0x1100</Address><pIndex Offset="4">StepIndexReg</pIndex><Length>4</Length>
    <AccessMode>RW</AccessMode><pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Integer Name="WideIndex"><pValue>WideIndexReg</pValue><Min>0</Min><Max>70000</Max>
    <pSelected>WideValue</pSelected></Integer>
  <IntReg Name="WideIndexReg"><Address>0x1008</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Integer Name="WideValue"><pValue>WideValueReg</pValue></Integer>
  <IntReg Name="WideValueReg"><Address>0x100C</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Integer Name="ModeSelector"><pValue>ModeReg</pValue><Min>0</Min><Max>3</Max><pSelected>Level</pSelected></Integer>
  <IntReg Name="ModeReg"><Address>0x1010</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Port Name="Device" NameSpace="Standard"/>
</RegisterDescription>
)";
};

TEST_F(OwnCameraSettings, IntegerSelectorsStepByTheirIncrement) {
  LogOn();
  // 64-bit integers, and two names with the same CRC-32, each with its value.
  SetInt("Big", -1234567890123);
  // The two names have the same checksum on purpose. Code that told features apart by it alone
  // would give both the same value, hence 11 and 22.
  SetInt("Levelnidmovh", 11);
  SetInt("Levelbubanxn", 22);
  for (int64_t index : {1, 3, 5, 7}) {
    SetInt("StepIndex", index);
    SetInt("StepValue", 100 + index);
  }
  // 3 lies on the increment, so the save can set the selector back. This also replaces the 2 the
  // register starts with.
  SetInt("StepIndex", 3);
  ASSERT_EQ(Save("own.xml"), KtrStatusOk);
  EXPECT_EQ(Int("StepIndex"), 3);
  const pugi::xml_document document = Parse(Path("own.xml"));
  const pugi::xml_node settings = document.child("CameraSettings");
  const pugi::xml_node step =
      settings.child("SelectorGroup").find_child_by_attribute("Selector", "Name", "StepIndex");
  std::vector<std::string> entries;
  for (pugi::xml_node c = step.child("SelectorCombination"); c; c = c.next_sibling()) {
    // Entry and value in one text, so that the list shows both the steps and that each value was
    // read at its own entry.
    entries.push_back(std::string(c.attribute("Entry").value()) + "=" + c.child_value());
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"1=101", "3=103", "5=105", "7=107"}));
  // Too many values: ignored with a warning; its feature is stored plainly.
  EXPECT_TRUE(settings.child("IgnoredFeatures").find_child_by_attribute("Selector", "Name", "WideIndex"));
  EXPECT_EQ(CountWith(LogLines(true), "\t  [W] Selector has too many values. Selector will be ignored...[WideIndex"),
            1u);
  // An integer named "...Selector" is no selector: a plain setting.
  const std::vector<std::string> plain = ChildNames(settings.child("FeatureGroup"), "Feature");
  EXPECT_TRUE(Has(plain, "ModeSelector"));
  EXPECT_TRUE(Has(plain, "Level"));
  EXPECT_TRUE(Has(plain, "WideValue"));
  EXPECT_FALSE(Has(plain, "StepValue"));

  // Clears the first and the last step only. The load must bring both back, which shows that it
  // starts at the minimum and gets as far as the maximum.
  for (int64_t index : {1, 7}) {
    SetInt("StepIndex", index);
    SetInt("StepValue", 0);
  }
  SetInt("Big", 0);
  SetInt("Levelnidmovh", 0);
  SetInt("Levelbubanxn", 0);
  // The number is beyond 32 bits, and the file has to hold it with its sign and all its digits.
  EXPECT_NE(ReadText(Path("own.xml")).find(">-1234567890123<"), std::string::npos);
  ASSERT_EQ(Load("own.xml"), KtrStatusOk);
  EXPECT_EQ(Int("Big"), -1234567890123);
  EXPECT_EQ(Int("Levelnidmovh"), 11);
  EXPECT_EQ(Int("Levelbubanxn"), 22);
  SetInt("StepIndex", 1);
  EXPECT_EQ(Int("StepValue"), 101);
  SetInt("StepIndex", 7);
  EXPECT_EQ(Int("StepValue"), 107);
}

// The selector cannot return to a value off its increment: the save answers
// -13 but keeps the file it wrote.
TEST_F(OwnCameraSettings, ASelectorThatCannotBeSetBackFailsTheSave) {
  LogOn();
  // The value comes from the memory file. The test must not set StepIndex before the save, because
  // a valid value would remove the very condition it needs.
  ASSERT_EQ(Int("StepIndex"), 2);
  EXPECT_EQ(Save("own.xml"), KtrStatusFailed);
  const pugi::xml_document document = Parse(Path("own.xml"));
  // The combinations were read and written before the selector failed to go back, so the file is
  // there and holds them in spite of the status.
  EXPECT_TRUE(document.child("CameraSettings").child("SelectorGroup").find_child_by_attribute("Selector", "Name",
                                                                                               "StepIndex"));
  EXPECT_EQ(CountWith(LogLines(true), "*** [E] Could not set selector back to its value. Function failed...[error: "
                                      "-11, StepIndex, 2]"),
            1u);
}

// An "auto-save on change": an invalidation callback that saves while a load
// runs. The load's next write waits for that callback, so the callback's
// save must not wait for the load: it answers -15 at once.
struct cAutoSave {
  // Guards answers, loaded and loadStatus, which other threads write. The path is set before the
  // callback is registered and only read from then on.
  std::mutex lock;
  std::condition_variable changed;
  std::string path;
  std::vector<KtrStatus> answers;
  bool loaded = false;
  // Starts with a status that is not the expected one, so a load that never stored its result
  // cannot pass.
  KtrStatus loadStatus = KtrStatusFault;
};

void KTR_CALL SaveOnChange(KtrHandle handle, const char*, void* context) {
  auto* autoSave = static_cast<cAutoSave*>(context);
  // The save runs before the lock is taken. With the lock held, the test and the loading thread
  // would be blocked on it for as long as the library takes to answer.
  const KtrStatus status = KtrCameraSettingsSave(handle, autoSave->path.c_str(), nullptr, 0);
  std::lock_guard<std::mutex> hold(autoSave->lock);
  autoSave->answers.push_back(status);
}

TEST_F(CameraSettings, ASaveFromAnInvalidationCallbackDoesNotWaitForARunningLoad) {
  SetEverything(1);
  // The file holds the values of seed 1 and the camera gets those of seed 2, so the load has to
  // write BlackLevel, from 4 back to 2, and that write triggers the callback.
  ASSERT_EQ(Save("base.xml"), KtrStatusOk);
  SetEverything(2);
  cAutoSave autoSave;
  autoSave.path = Path("auto.xml");
  // Written early in the load: later writes wait for its callback.
  ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, "BlackLevel", &SaveOnChange, &autoSave), KtrStatusOk);
  // The load runs in a thread of its own so that the test can stop waiting for it. Called
  // directly, a deadlock would hang the test without a message.
  std::thread loader([&] {
    const KtrStatus status = Load("base.xml");
    std::lock_guard<std::mutex> hold(autoSave.lock);
    autoSave.loaded = true;
    autoSave.loadStatus = status;
    autoSave.changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> hold(autoSave.lock);
    // wait_for gives up the lock while it waits, so the callback can add its answers. The
    // condition is checked before the first wait as well, so a load that has already finished is
    // not missed.
    if (!autoSave.changed.wait_for(hold, std::chrono::seconds(30), [&] { return autoSave.loaded; })) {
      // Deadlocked: nothing can be cleaned up any more.
      ADD_FAILURE() << "the load did not finish: the callback's save waits for it";
      // _Exit flushes no streams and runs no destructors, so the message is flushed by hand. A
      // normal return would destroy a thread that is still joinable, which ends the process
      // through std::terminate.
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
  loader.join();
  // The callback holds a pointer to autoSave, which lives on this function's stack, so it is
  // unregistered before the function ends.
  ASSERT_EQ(KtrFeatureInvalidationUnregister(camera_, "BlackLevel", &SaveOnChange), KtrStatusOk);
  EXPECT_EQ(autoSave.loadStatus, KtrStatusOk);
  EXPECT_EQ(Int("BlackLevel"), 2);
  std::lock_guard<std::mutex> hold(autoSave.lock);
  ASSERT_FALSE(autoSave.answers.empty());
  // The first answer is the one given while the load was running. Later ones may come after its
  // end and are not checked.
  EXPECT_EQ(autoSave.answers.front(), KtrStatusCallNotAllowed);
}

// The size is checked before anything is read: a file beyond 64 MiB (here
// sparse, so that it costs no disk) is refused at once, as is anything that
// is no regular file.
TEST_F(CameraSettings, FilesBeyondTheCapOrNotRegularAreRefusedBeforeReading) {
  LogOn();
  // 64 shifted by 20 bits is 67108864 bytes. The cap itself is still allowed: "cap.xml" is read
  // and fails as XML, while one byte more, 67108865, is refused for its size.
  constexpr off_t kCap = off_t{64} << 20;
  // Opening a FIFO for reading normally blocks until somebody opens it for writing, and here
  // nobody does. A load that opened it like a file would hang.
  ASSERT_EQ(mkfifo(Path("fifo.xml").c_str(), 0600), 0);
  struct {
    const char* name;
    off_t size;  // -1: the FIFO
    const char* line;
  } const cases[] = {
      {"cap.xml", kCap, "*** [E] Could not load xml file. Function failed..."},  // read, but no XML
      {"over.xml", kCap + 1, "*** [E] Settings file is too large. Function failed...[error: -13, 67108865 bytes"},
      {"huge.xml", off_t{1} << 40, "*** [E] Settings file is too large. Function failed...[error: -13, 1099511627776"},
      {"fifo.xml", -1, "*** [E] Could not load xml file. Function failed..."},
  };
  for (const auto& c : cases) {
    if (c.size >= 0) {
      const int fd = open(Path(c.name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0) << c.name;
      // Sets the length without writing data, so the file reads as zeros. That is no XML, which is
      // why even the file of the allowed size cannot be loaded.
      ASSERT_EQ(ftruncate(fd, c.size), 0) << c.name;
      close(fd);
    }
    SetInt("Width", 400);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Load(c.name), KtrStatusFailed) << c.name;
    // Reading a terabyte would take far longer than 5 seconds, so the limit shows that the size
    // was checked and the content left alone.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(CountWith(LogLines(false), c.line), 1u) << c.name;
    EXPECT_EQ(Int("Width"), 400) << c.name;
  }
}

// The camera is lost in the middle of a save: closed (here by an invalidation
// callback once the first selector moves), or no longer answering (what was
// read before is cached, the rest times out). The file would hold a part of
// the settings: the save fails and the good file stays.
struct cCloser {
  // Guards done and status: the callback writes them while the test waits for them.
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  KtrStatus status = KtrStatusFault;
};

void KTR_CALL CloseOnChange(KtrHandle handle, const char*, void* context) {
  auto* closer = static_cast<cCloser*>(context);
  // The camera is closed before the lock is taken, so the test is not kept from the lock while the
  // library closes it. `done` is set afterwards, and then the result is complete.
  const KtrStatus status = KtrCameraClose(handle);
  std::lock_guard<std::mutex> hold(closer->lock);
  closer->done = true;
  closer->status = status;
  closer->changed.notify_all();
}

TEST_F(CameraSettings, ASaveThatLosesTheCameraKeepsTheOldFile) {
  LogOn();
  ASSERT_EQ(Save("settings.xml"), KtrStatusOk);
  std::string good = ReadText(Path("settings.xml"));
  cCloser closer;
  // EventSelector comes first among the stored selectors, so its first step closes the camera
  // after the plain features have been read and before most of the selector values have.
  ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, "EventSelector", &CloseOnChange, &closer), KtrStatusOk);
  EXPECT_EQ(Save("settings.xml"), KtrStatusFailed);
  {
    // The save may return before the callback has stored its result. The test waits for it, since
    // the callback still uses `closer`, which lives on this function's stack.
    std::unique_lock<std::mutex> hold(closer.lock);
    ASSERT_TRUE(closer.changed.wait_for(hold, std::chrono::seconds(30), [&] { return closer.done; }));
    ASSERT_EQ(closer.status, KtrStatusOk);
  }
  // The callback has closed the handle. Cleared, it is not closed a second time by TearDown if
  // opening the camera again fails.
  camera_ = nullptr;
  EXPECT_EQ(ReadText(Path("settings.xml")), good);
  EXPECT_EQ(CountWith(LogLines(true), "*** [E] Camera was closed or stopped answering. Function failed...[error: -4]"),
            1u);

  ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessControl, &camera_), KtrStatusOk);
  ASSERT_EQ(Save("settings.xml"), KtrStatusOk);
  // Read again, because the camera was opened anew and the file was written once more since the
  // first copy.
  good = ReadText(Path("settings.xml"));
  cSimLibrary& sim = cSimLibrary::Default();
  ASSERT_EQ(sim.KSimSetCameraTimeout(kCamera, 1), GC_ERR_SUCCESS);
  // The status is kept and checked only after the timeout has been switched off, so that the
  // camera answers again for the checks and for TearDown. The log tells the two causes apart: -4
  // for the closed camera, -12 for the one that does not answer.
  const KtrStatus status = Save("settings.xml");
  ASSERT_EQ(sim.KSimSetCameraTimeout(kCamera, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(status, KtrStatusFailed);
  EXPECT_EQ(ReadText(Path("settings.xml")), good);
  EXPECT_EQ(CountWith(LogLines(true), "*** [E] Camera was closed or stopped answering. Function failed...[error: -12]"),
            1u);
}

// A load that finds nothing to write into this camera fails with -7 and says
// why; the camera is left alone.
TEST_F(CameraSettings, ALoadWithNothingForTheCameraFails) {
  LogOn();
  SetInt("Width", 320);
  SetBool("LUTEnable", true);
  ASSERT_EQ(Save("base.xml", {KtrPersistAll, 5, 4}), KtrStatusOk);
  const std::string base = ReadText(Path("base.xml"));
  const std::string head = "<?xml version=\"1.0\"?><CameraSettings CameraID=\"x\" CameraModel=\"y\" FeatureCount=\"1\">";
  const char* const noElement = "*** [E] Settings file stores no feature. Nothing was loaded. Function failed...[error: -7]";
  // The line is left open at its end because the log adds further details after the error number;
  // the one above is complete and ends with the bracket.
  const char* const noneFits =
      "*** [E] No stored feature fits the camera. Nothing was loaded. Function failed...[error: -7";
  // Each case has a different reason for having nothing to write. In the second, the combination
  // names Width, which the camera has, but under a selector it lacks; the 8 must not be written as
  // a plain value. In the third, LUTEnable exists but the persist type excludes it, so it stays
  // true.
  struct {
    const char* what;
    std::string document;
    KtrCameraSettingsRecord record;
    const char* line;
  } const cases[] = {
      {"only ignored features",
       head + "<IgnoredFeatures Count=\"1\"><Feature Name=\"Width\" Type=\"Integer\" Access=\"R/W\"/>"
              "</IgnoredFeatures></CameraSettings>",
       {KtrPersistAll, 5, 4}, noElement},
      {"features the camera lacks",
       head + "<FeatureGroup Count=\"1\"><Feature Name=\"Breadth\" Type=\"Integer\" Access=\"R/W\">5</Feature>"
              "</FeatureGroup><SelectorGroup Count=\"1\"><Selector Name=\"NoSelector\" Type=\"Enumeration\">"
              "<SelectorCombination Entry=\"A\" Feature=\"Width\" Type=\"Integer\">8</SelectorCombination>"
              "</Selector></SelectorGroup></CameraSettings>",
       {KtrPersistAll, 5, 4}, noneFits},
      {"only what the persist type leaves out",
       head + "<FeatureGroup Count=\"1\"><Feature Name=\"LUTEnable\" Type=\"Boolean\" Access=\"R/W\">False</Feature>"
              "</FeatureGroup></CameraSettings>",
       {KtrPersistNoLUT, 5, 4}, noneFits},
  };
  for (const auto& c : cases) {
    // The files name 5, 8 or no value for an integer, never 400, so an unwanted write would change
    // what is read back.
    SetInt("Width", 400);
    WriteText(Path("nothing.xml"), c.document);
    EXPECT_EQ(Load("nothing.xml", c.record), KtrStatusNullPointer) << c.what;
    EXPECT_EQ(CountWith(LogLines(false), c.line), 1u) << c.what;
    EXPECT_EQ(Int("Width"), 400) << c.what;
    EXPECT_TRUE(Bool("LUTEnable")) << c.what;
  }
  // What the camera has loads as before.
  EXPECT_EQ(Load("base.xml"), KtrStatusOk);
  // The camera still accepts a load after the failed ones, and the 400 from the last case is
  // replaced by the stored 320.
  EXPECT_EQ(Int("Width"), 320);
}

// A file re-indented by an XML pretty-printer: white space around a value is
// no part of it. Strings are the exception: their text is taken as it is.
TEST_F(CameraSettings, ValuesPaddedWithWhiteSpaceLoad) {
  SetInt("Width", 320);
  SetEnum("PixelFormat", "Mono16");
  SetFloat("ExposureTime", 1234.5);
  SetBool("LineInverter", true);
  SetString("DeviceUserID", "  spaced  ");
  SetEnum("TriggerSelector", "FrameStart");
  SetEnum("TriggerMode", "On");
  ASSERT_EQ(Save("base.xml", {KtrPersistNoLUT, 5, 4}), KtrStatusOk);
  std::string text = ReadText(Path("base.xml"));
  EXPECT_NE(text.find(">  spaced  <"), std::string::npos);
  // Each edit pads one type of value in its own way: line breaks and tabs for the integer and the
  // enumerations, blanks for the float and the Boolean. The entry's name gets blanks as well,
  // since the selector is set from it.
  text = Replaced(text, ">320<", ">\n\t\t\t320\n\t\t<");
  text = Replaced(text, ">Mono16<", ">\n\t\t\tMono16\n\t\t<");
  text = Replaced(text, ">1234.5<", ">  1234.5  <");
  text = Replaced(text, "Access=\"R/W\">True<", "Access=\"R/W\">  True  <");
  text = Replaced(text, "Entry=\"FrameStart\" Feature=\"TriggerMode\" Type=\"Enumeration\">On<",
                  "Entry=\" FrameStart \" Feature=\"TriggerMode\" Type=\"Enumeration\">\n\t\t\t\tOn\n\t\t\t<");
  WriteText(Path("pretty.xml"), text);

  // The camera gets other values than the file holds, so each one checked below must come from the
  // load. DeviceUserID has to come back with its two blanks on either side.
  SetInt("Width", 400);
  SetEnum("PixelFormat", "Mono8");
  SetFloat("ExposureTime", 5000);
  SetBool("LineInverter", false);
  SetString("DeviceUserID", "x");
  SetEnum("TriggerSelector", "FrameStart");
  SetEnum("TriggerMode", "Off");
  ASSERT_EQ(Load("pretty.xml", {KtrPersistNoLUT, 5, 4}), KtrStatusOk);
  EXPECT_EQ(Int("Width"), 320);
  EXPECT_EQ(Enum("PixelFormat"), "Mono16");
  EXPECT_EQ(Float("ExposureTime"), 1234.5);
  EXPECT_TRUE(Bool("LineInverter"));
  EXPECT_EQ(String("DeviceUserID"), "  spaced  ");
  // The selector is set again before the mode is read, because the load ends at another entry.
  SetEnum("TriggerSelector", "FrameStart");
  EXPECT_EQ(Enum("TriggerMode"), "On");
}

// A process whose locale writes decimal commas (as GUI toolkits set it)
// writes and reads the same files as any other.
TEST_F(CameraSettings, NumbersInTheFileDoNotFollowTheLocale) {
  KTR_USE_COMMA_LOCALE(comma);
  SetFloat("ExposureTime", 1234.5);
  SetEnum("GainSelector", "DigitalAll");
  SetFloat("Gain", 2.25);
  ASSERT_EQ(Save("numbers.xml"), KtrStatusOk);
  const std::string text = ReadText(Path("numbers.xml"));
  EXPECT_NE(text.find(">1234.5<"), std::string::npos);
  EXPECT_NE(text.find(">2.25<"), std::string::npos);
  // The comma form must be missing altogether, not just be outnumbered by a correct one.
  EXPECT_EQ(text.find("1234,5"), std::string::npos);

  SetFloat("ExposureTime", 5000);
  // DigitalAll is selected again so that the gain changed next is the one the file stores as 2.25.
  SetEnum("GainSelector", "DigitalAll");
  SetFloat("Gain", 1);
  ASSERT_EQ(Load("numbers.xml"), KtrStatusOk);
  EXPECT_EQ(Float("ExposureTime"), 1234.5);
  SetEnum("GainSelector", "DigitalAll");
  EXPECT_EQ(Float("Gain"), 2.25);
}

// The value texts, read and written alike in the C locale and in one with a
// decimal comma.
void CheckValueTexts(const char* where) {
  const double inf = std::numeric_limits<double>::infinity();
  // `read` tells whether the text is accepted; then the column that matches the type is compared.
  // Floats beyond the range of a double are accepted as infinity or zero, while a decimal integer
  // one above the largest, 9223372036854775808, is refused. Hexadecimal texts are taken as a bit
  // pattern of 64 bits, so sixteen F digits give -1. The comma must be refused in both locales, or
  // "1,5" would be read differently by different processes.
  struct {
    uint32_t type;
    const char* text;
    bool read;
    double real;
    int64_t integer;
  } const reads[] = {
      {KtrTypeFloat, "1234.5", true, 1234.5, 0},
      {KtrTypeFloat, " \t1e-3\n", true, 1e-3, 0},
      {KtrTypeFloat, "-0.25E+2", true, -25, 0},
      {KtrTypeFloat, "+7.5", true, 7.5, 0},
      {KtrTypeFloat, "12", true, 12, 0},
      {KtrTypeFloat, "1e400", true, inf, 0},
      {KtrTypeFloat, "-1e400", true, -inf, 0},
      {KtrTypeFloat, "1e-400", true, 0, 0},
      {KtrTypeFloat, "inf", true, inf, 0},
      {KtrTypeFloat, "1,5", false, 0, 0},
      {KtrTypeFloat, "1.5x", false, 0, 0},
      {KtrTypeFloat, "", false, 0, 0},
      {KtrTypeInteger, " 42 ", true, 0, 42},
      {KtrTypeInteger, "+42", true, 0, 42},
      {KtrTypeInteger, "-9223372036854775808", true, 0, std::numeric_limits<int64_t>::min()},
      {KtrTypeInteger, "0x1F", true, 0, 31},
      {KtrTypeInteger, "0xFFFFFFFFFFFFFFFF", true, 0, -1},
      {KtrTypeInteger, "9223372036854775808", false, 0, 0},
      {KtrTypeInteger, "1.5", false, 0, 0},
      {KtrTypeInteger, "0x", false, 0, 0},
  };
  for (const auto& r : reads) {
    ktr::cFeatureValue value;
    // A value that none of the rows expects. A refused text has to leave it in place, so a caller
    // does not see a half-read number.
    value.real = -99;
    value.integer = -99;
    EXPECT_EQ(ktr::ParseValue(r.type, r.text, &value), r.read) << where << " \"" << r.text << "\"";
    if (!r.read) {
      EXPECT_EQ(value.real, -99) << where << " \"" << r.text << "\"";
    } else if (r.type == KtrTypeFloat) {
      EXPECT_EQ(value.real, r.real) << where << " \"" << r.text << "\"";
    } else {
      EXPECT_EQ(value.integer, r.integer) << where << " \"" << r.text << "\"";
    }
  }
  // Checked apart from the table because NaN is not equal to anything, itself included.
  ktr::cFeatureValue nan;
  EXPECT_TRUE(ktr::ParseValue(KtrTypeFloat, "nan", &nan)) << where;
  EXPECT_TRUE(std::isnan(nan.real)) << where;

  // The text is the shortest that reads back as the same double: 0.1 stays "0.1", and one third
  // takes 16 digits. The exponent has at least two digits, as in "-1e-09".
  struct {
    double real;
    const char* text;
  } const writes[] = {{1234.5, "1234.5"}, {0.1, "0.1"}, {-1e-9, "-1e-09"}, {1.0 / 3.0, "0.3333333333333333"},
                      {inf, "inf"},       {-inf, "-inf"}};
  for (const auto& w : writes) {
    ktr::cFeatureValue value;
    value.real = w.real;
    EXPECT_EQ(ktr::FormatValue(KtrTypeFloat, value), w.text) << where;
  }
  ktr::cFeatureValue integer;
  integer.integer = -1234567890123;
  EXPECT_EQ(ktr::FormatValue(KtrTypeInteger, integer), "-1234567890123") << where;
}

TEST(SettingsValueTexts, AreTheSameInEveryLocale) {
  // The same checks run twice, first before the locale is changed; `where` tells in a failure
  // message which of the two runs it came from.
  CheckValueTexts("C locale");
  KTR_USE_COMMA_LOCALE(comma);
  CheckValueTexts("comma locale");
}

// The same camera with its own features only: none of them is read before
// the test reads it.
class PlainOwnCameraSettings : public OwnCameraSettings {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, because that one builds the camera's configuration text from
    // it.
    gigE_ = "false";
    OwnCameraSettings::SetUp();
  }
};

// A save that could store no value fails and leaves the good file as it
// was: nothing the persist type keeps, or a camera that never answers (every
// port access times out, as when it is gone).
TEST_F(PlainOwnCameraSettings, ASaveThatStoresNothingFailsAndKeepsTheOldFile) {
  LogOn();
  // This is no settings file at all, and it need not be: the test only compares its bytes, so any
  // write to the file would be noticed.
  const std::string good = "<good/>";
  cSimLibrary& sim = cSimLibrary::Default();
  struct {
    const char* what;
    bool timedOut;
    KtrCameraSettingsRecord record;
    const char* line;
  } const cases[] = {
      {"nothing streamable", false, {KtrPersistStreamable, 5, 4},
       "*** [E] No feature value could be stored. Function failed...[error: -13, ignored: "},
      // Last: the library takes a timed-out camera for gone.
      {"no answer", true, {KtrPersistAll, 5, 4},
       "*** [E] Camera was closed or stopped answering. Function failed...[error: -12]"},
  };
  for (const auto& c : cases) {
    // Written again for each case, so that a case does not depend on what the one before left.
    WriteText(Path("settings.xml"), good);
    // The flag turns into 1 or 0, so the first case runs with a camera that answers and the second
    // with one that times out.
    ASSERT_EQ(sim.KSimSetCameraTimeout(cameraId_.c_str(), c.timedOut), GC_ERR_SUCCESS);
    const KtrStatus status = Save("settings.xml", c.record);
    // Switched off before the checks so that the camera answers again when the next steps need it.
    ASSERT_EQ(sim.KSimSetCameraTimeout(cameraId_.c_str(), 0), GC_ERR_SUCCESS);
    EXPECT_EQ(status, KtrStatusFailed) << c.what;
    EXPECT_EQ(ReadText(Path("settings.xml")), good) << c.what;
    // The first line is cut off before the number of ignored features, so the check does not
    // depend on how many the camera has.
    EXPECT_EQ(CountWith(LogLines(true), c.line), 1u) << c.what;
  }
}

}  // namespace
}  // namespace ktr_test
