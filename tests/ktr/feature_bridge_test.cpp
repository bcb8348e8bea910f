// The feature bridge over the simulated camera's own description, fetched
// through a real port on its remote device, plus a small document of test
// features over the same port (a raw register and an invisible feature that
// another one affects).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SimSession.h"
#include "gik/pNode.h"
#include "ktr/ProductStatus.h"
#include "ktr/devices/cDirectPort.h"
#include "ktr/devices/cFeatures.h"
#include "llk/containers/cObjectList.h"
#include "llk/containers/cObjectMap.h"
#include "llk/text/cString.h"
#include "sim/SimCameraRegisters.h"

namespace ktr_test {
namespace {

// Drives the feature bridge by feature name against a simulated camera, through a real port, and
// checks values, records, lists, errors and change notifications. The fixture opens a session and
// a camera, creates the port, loads the camera's own description and a small test document into
// one feature set, and finalizes it before a test runs. A recorder set as the delegate collects
// the names of invalidated features, so tests can compare what a write reports with the runtime's
// list of touched nodes. The last tests repeat a short check on cameras that deliver their
// description in other ways.
constexpr llk::Status kTypeMismatch = ktr::kTypeMismatch;
constexpr llk::Status kNullPointer = ktr::FromSigned(KtrStatusNullPointer);
constexpr llk::Status kNotReady = llk::kClosed;
// Returned when a buffer or array is too small, both for texts and for lists of records.
constexpr llk::Status kTooSmall = llk::kNameTooLong;
constexpr llk::Status kUnknown = llk::kNotFound;
// Expected when the feature exists and has the right type but the value is not acceptable: an
// unknown enumeration symbol, an integer off the increment or one above the maximum.
constexpr llk::Status kRefused = 15;
// Expected when the feature's current access forbids the operation, for example writing a
// read-only feature or running a command that is unavailable at the moment.
constexpr llk::Status kAccessDenied = 106;

// TestRaw covers the 16 bytes that DeviceUserID also reads, which lets a test write through one
// and read through the other. TestHidden refers to BlackLevelReg and Width, which this text does
// not define, so it works only together with the camera's description. Its maximum comes from
// Width, which makes it a feature that Width affects.
const char* const kTestDocument = R"(<?xml version="1.0"?>
<RegisterDescription SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0">
  <Category Name="Root"><pFeature>TestControl</pFeature></Category>
  <Category Name="TestControl"><pFeature>TestRaw</pFeature><pFeature>TestHidden</pFeature></Category>
  <Register Name="TestRaw">
    <Address>0xE8</Address><Length>16</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
  </Register>
  <Integer Name="TestHidden">
    <Visibility>Invisible</Visibility><pValue>BlackLevelReg</pValue><Min>0</Min><pMax>Width</pMax>
  </Integer>
</RegisterDescription>)";

class cRecorder final : public ktr::cFeatures::pDelegate {
 public:
  void OnFeatureInvalidated(gik::pNode* node, bool fromWrite) override {
    // These tests cause invalidations through feature writes or ReportTouched, and both must
    // arrive marked as coming from a write.
    EXPECT_TRUE(fromWrite);
    names.emplace_back(node->Name());
  }
  std::vector<std::string> names;
};

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override { Open(kGevInterface, kGevCamera1); }
  void TearDown() override { Close(); }

  // An ASSERT in here returns from this helper alone, but GoogleTest skips the test body after a
  // fatal failure during SetUp, so no test runs with a half-built fixture.
  void Open(const char* interfaceId, const char* cameraId) {
    session_ = std::make_unique<cSimSession>();
    camera_ = session_->OpenCamera(interfaceId, cameraId);
    ASSERT_NE(camera_.remote, nullptr);
    port_ = ktr::cDirectPort::Create(session_->Producer(), camera_.remote, false);
    features_ = ktr::cFeatures::Create();
    ASSERT_TRUE(port_ && features_);
    // The bridge reaches the recorder by address. recorder_ is declared after features_ and so
    // destroyed before it, which is why Close() lets go of the bridge first, in TearDown.
    features_->SetDelegate(&recorder_);
    // Both documents are loaded between BeginLoading and Finalize, with the same port name and
    // port, so nodes of the second can refer to nodes of the first. The bridge reports kReady
    // after Finalize.
    ASSERT_EQ(features_->BeginLoading(), 0u);
    ASSERT_EQ(features_->LoadFromPort("Device", port_, false, nullptr, nullptr), 0u);
    ASSERT_EQ(features_->LoadFromText("Device", port_, kTestDocument), 0u);
    ASSERT_EQ(features_->Finalize(), 0u);
    ASSERT_EQ(features_->State(), ktr::cFeatures::kReady);
  }
  void Close() {
    // Released from the user down to the used: the bridge works over the port, and the port over
    // the session's producer and its remote device.
    features_.Reset();
    port_.Reset();
    session_.reset();
  }

  KtrFeatureInfo Info(const char* name) {
    // Zeroed first, so a failed query returns a record with null pointers and not with random
    // ones.
    KtrFeatureInfo info{};
    EXPECT_EQ(features_->QueryInfo(name, &info, sizeof info), 0u) << name;
    return info;
  }
  std::vector<std::string> Names(const std::vector<KtrFeatureInfo>& infos, uint32_t count) {
    std::vector<std::string> names;
    // The count is passed separately because the arrays are made larger than the number of records
    // filled in; entries behind it must not be read.
    for (uint32_t i = 0; i < count; ++i) names.emplace_back(infos[i].name);
    return names;
  }
  std::vector<std::string> Touched() {
    std::vector<std::string> names;
    // This is the runtime's current list, in its own order, so it has to be read before another
    // write or ReportTouched(true) changes it.
    for (gik::pNode* node : features_->Runtime()->GetTouched()) names.emplace_back(node->Name());
    return names;
  }

  llk::ScopedPool pool_;
  std::unique_ptr<cSimSession> session_;
  cSimSession::cCamera camera_;
  llk::Ref<ktr::cDirectPort> port_;
  llk::Ref<ktr::cFeatures> features_;
  cRecorder recorder_;
};

TEST_F(Bridge, ListsTheVisibleFeaturesSortedWithTheFullCount) {
  uint32_t count = 0;
  // A null array asks for the number of features alone and succeeds with a capacity of 0.
  ASSERT_EQ(features_->ListFeatures(nullptr, sizeof(KtrFeatureInfo), 0, &count), 0u);
  ASSERT_GT(count, 40u);
  // One record more than needed, so that the final call can show that the returned count is the
  // number of features and not the capacity.
  std::vector<KtrFeatureInfo> infos(count + 1);
  uint32_t again = 0;
  // With an array present, a capacity of 0 is an error and not a question for the count. The full
  // count is still returned, so the caller can allocate and try again.
  EXPECT_EQ(features_->ListFeatures(infos.data(), sizeof(KtrFeatureInfo), 0, &again), kTooSmall);
  EXPECT_EQ(again, count);
  EXPECT_EQ(features_->ListFeatures(infos.data(), sizeof(KtrFeatureInfo), 3, &again), kTooSmall);
  EXPECT_EQ(again, count);
  ASSERT_EQ(features_->ListFeatures(infos.data(), sizeof(KtrFeatureInfo), count + 1, &again), 0u);
  EXPECT_EQ(again, count);
  const std::vector<std::string> names = Names(infos, count);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* listed : {"Width", "PixelFormat", "TestRaw", "DeviceUserID"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), listed), names.end()) << listed;
  }
  // Invisible features are not listed, but they are found and they show up
  // among the features a visible one affects.
  EXPECT_EQ(std::find(names.begin(), names.end(), "TestHidden"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "BlackLevelRaw"), names.end());
  EXPECT_EQ(Info("TestHidden").visibility, KtrVisibilityInvisible);
  uint32_t affected = 0;
  ASSERT_EQ(features_->ListAffected("Width", infos.data(), sizeof(KtrFeatureInfo), count, &affected), 0u);
  const std::vector<std::string> related = Names(infos, affected);
  EXPECT_NE(std::find(related.begin(), related.end(), "TestHidden"), related.end());
  EXPECT_EQ(std::find(related.begin(), related.end(), "Width"), related.end());  // never itself
  EXPECT_EQ(features_->ListFeatures(nullptr, sizeof(KtrFeatureInfo), 0, nullptr), 0u);
}

TEST_F(Bridge, ListsWhatAFeatureAffectsAndSelects) {
  KtrFeatureInfo infos[8];
  uint32_t count = 0;
  ASSERT_EQ(features_->ListSelected("TriggerSelector", infos, sizeof infos[0], 8, &count), 0u);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(infos[0].name, "TriggerMode");
  EXPECT_STREQ(infos[1].name, "TriggerSource");
  EXPECT_STREQ(infos[2].name, "TriggerSoftware");
  // A marker in the second record: with a capacity of 1 the call may fill the first record but
  // must leave this one alone, while still reporting all three.
  infos[1].name = "untouched";
  EXPECT_EQ(features_->ListSelected("TriggerSelector", infos, sizeof infos[0], 1, &count), kTooSmall);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(infos[1].name, "untouched");
  EXPECT_EQ(features_->ListSelected("TriggerSelector", nullptr, sizeof infos[0], 0, &count), 0u);
  EXPECT_EQ(count, 3u);
  // Having no selected features is a success with a count of 0, which differs from the unknown
  // name below.
  EXPECT_EQ(features_->ListSelected("Width", infos, sizeof infos[0], 8, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(features_->ListAffected("NoSuchFeature", infos, sizeof infos[0], 8, &count), kUnknown);
  // A node that is no feature is not found by name.
  EXPECT_EQ(features_->ListAffected("WidthReg", infos, sizeof infos[0], 8, &count), kUnknown);
}

TEST_F(Bridge, DescribesFeaturesInTheirRecords) {
  const KtrFeatureInfo width = Info("Width");
  EXPECT_STREQ(width.name, "Width");
  EXPECT_EQ(width.dataType, KtrTypeInteger);
  // Compared as a whole and not bit by bit, so an unexpected volatile or constant flag would fail
  // as well.
  EXPECT_EQ(width.flags, uint32_t{KtrFeatureFlagReadable | KtrFeatureFlagWritable});
  EXPECT_STREQ(width.categoryPath, "/ImageFormatControl");
  EXPECT_STREQ(width.displayName, "Width");
  EXPECT_STREQ(width.nameSpace, "Standard");
  EXPECT_EQ(width.visibility, KtrVisibilityBeginner);
  EXPECT_EQ(width.pollingTime, 0u);
  // An absent text is a null pointer and not an empty string, so callers have to test it before
  // printing.
  EXPECT_EQ(width.unit, nullptr);
  EXPECT_EQ(width.hasAffected, 1);
  EXPECT_EQ(width.hasSelected, 0);

  const KtrFeatureInfo exposure = Info("ExposureTime");
  EXPECT_EQ(exposure.dataType, KtrTypeFloat);
  EXPECT_STREQ(exposure.unit, "us");
  EXPECT_STREQ(exposure.representation, "Logarithmic");

  const KtrFeatureInfo temperature = Info("DeviceTemperature");
  EXPECT_EQ(temperature.pollingTime, 1000u);
  EXPECT_NE(temperature.flags & KtrFeatureFlagVolatile, 0u);
  EXPECT_EQ(temperature.flags & KtrFeatureFlagConstant, 0u);
  // Read-only, cached and invalidated by nothing: constant.
  EXPECT_EQ(Info("SensorWidth").flags, uint32_t{KtrFeatureFlagReadable | KtrFeatureFlagConstant});
  EXPECT_EQ(Info("TriggerSelector").hasSelected, 1);
  // A record of another size gets what fits of it.
  KtrFeatureInfo partial{};
  // The marker lies outside the 8 bytes the call is told about. The name pointer at the start is
  // filled in, and flags must keep 0xdead.
  partial.flags = 0xdead;
  ASSERT_EQ(features_->QueryInfo("Width", &partial, 8), 0u);
  EXPECT_STREQ(partial.name, "Width");
  EXPECT_EQ(partial.flags, 0xdeadu);

  struct {
    const char* name;
    KtrFeatureDataType type;
  } types[] = {{"Width", KtrTypeInteger},          {"WidthMax", KtrTypeInteger},
               {"BlackLevel", KtrTypeInteger},     {"Gain", KtrTypeFloat},
               {"DeviceTemperature", KtrTypeFloat}, {"ResultingFrameRate", KtrTypeFloat},
               {"PixelFormat", KtrTypeEnumeration}, {"DeviceUserID", KtrTypeString},
               {"LUTEnable", KtrTypeBoolean},      {"AcquisitionStart", KtrTypeCommand},
               {"TestRaw", KtrTypeRaw},            {"DeviceStatusAcquisitionActive", KtrTypeInteger}};
  // Info() fails the test itself if a name is unknown, so a wrong name here is reported apart from
  // a wrong type.
  for (const auto& t : types) EXPECT_EQ(Info(t.name).dataType, t.type) << t.name;

  EXPECT_EQ(features_->QueryInfo("NoSuchFeature", &partial, sizeof partial), kUnknown);
  EXPECT_EQ(features_->QueryInfo("Width", nullptr, sizeof partial), kNullPointer);
  bool readable = false, writable = false;
  ASSERT_EQ(features_->QueryAccess("SensorWidth", &readable, &writable), 0u);
  EXPECT_TRUE(readable);
  EXPECT_FALSE(writable);
  // Either output may be left out when the caller needs just the other.
  EXPECT_EQ(features_->QueryAccess("SensorWidth", nullptr, &writable), 0u);
}

TEST_F(Bridge, ReadsAndWritesEveryKindOfValue) {
  int64_t integer = 0;
  ASSERT_EQ(features_->GetInt("Width", &integer), 0u);
  EXPECT_EQ(integer, 640);
  // 800 fits the rules of Width: it lies above the minimum of 16, and 800 - 16 = 784 is a multiple
  // of the increment 4.
  ASSERT_EQ(features_->SetInt("Width", 800), 0u);
  ASSERT_EQ(features_->GetInt("Width", &integer), 0u);
  EXPECT_EQ(integer, 800);

  double real = 0;
  ASSERT_EQ(features_->SetFloat("ExposureTime", 1234.5), 0u);
  ASSERT_EQ(features_->GetFloat("ExposureTime", &real), 0u);
  EXPECT_DOUBLE_EQ(real, 1234.5);

  // Starts as the opposite of the expected value, so a call that returns success without writing
  // the output is noticed.
  bool flag = true;
  ASSERT_EQ(features_->GetBool("LUTEnable", &flag), 0u);
  EXPECT_FALSE(flag);
  ASSERT_EQ(features_->SetBool("LUTEnable", true), 0u);
  ASSERT_EQ(features_->GetBool("LUTEnable", &flag), 0u);
  EXPECT_TRUE(flag);

  const char* symbol = nullptr;
  ASSERT_EQ(features_->GetEnum("PixelFormat", &symbol), 0u);
  EXPECT_STREQ(symbol, "Mono8");
  ASSERT_EQ(features_->SetEnum("PixelFormat", "Mono16"), 0u);
  ASSERT_EQ(features_->GetEnum("PixelFormat", &symbol), 0u);
  EXPECT_STREQ(symbol, "Mono16");
  EXPECT_EQ(features_->SetEnum("PixelFormat", "Mono99"), kRefused);

  // The text is shorter than the 16-byte register behind this feature, so it comes back complete.
  ASSERT_EQ(features_->SetString("DeviceUserID", "line 3"), 0u);
  char text[32] = {};
  uint32_t size = sizeof text;
  ASSERT_EQ(features_->GetString("DeviceUserID", text, &size), 0u);
  EXPECT_STREQ(text, "line 3");
  EXPECT_EQ(size, sizeof text);  // a buffer large enough keeps its size

  ASSERT_EQ(features_->RunCommand("TimestampLatch"), 0u);
  bool done = false;
  ASSERT_EQ(features_->IsCommandDone("TimestampLatch", &done), 0u);
  EXPECT_TRUE(done);

  // The camera agrees: the registers hold what the features wrote.
  uint8_t raw[4] = {};
  ASSERT_EQ(port_->Read(sim::kRegWidth, 4, raw, nullptr), 0u);
  // The register is big-endian, and the width fits its two low bytes: 800 is 0x0320, so raw[2] is
  // 3 and raw[3] is 0x20, and 3 * 256 + 32 = 800.
  EXPECT_EQ((raw[2] << 8) | raw[3], 800);
}

TEST_F(Bridge, RefusesWrongTypesUnknownNamesAndMissingOutputs) {
  int64_t integer = 0;
  double real = 0;
  bool flag = false;
  const char* symbol = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(features_->GetFloat("Width", &real), kTypeMismatch);
  EXPECT_EQ(features_->GetInt("ExposureTime", &integer), kTypeMismatch);
  EXPECT_EQ(features_->SetBool("Width", true), kTypeMismatch);
  EXPECT_EQ(features_->GetEnum("DeviceUserID", &symbol), kTypeMismatch);
  // A null buffer with a size is a valid length query on a string feature, so the type is the one
  // thing wrong in this call.
  EXPECT_EQ(features_->GetString("PixelFormat", nullptr, &size), kTypeMismatch);
  EXPECT_EQ(features_->RunCommand("Width"), kTypeMismatch);
  EXPECT_EQ(features_->QueryIntRange("Gain", &integer, &integer), kTypeMismatch);
  EXPECT_EQ(features_->GetInt("NoSuchFeature", &integer), kUnknown);
  // WidthReg exists as a node in the description but is no feature, so access by name treats it
  // like an unknown one.
  EXPECT_EQ(features_->GetInt("WidthReg", &integer), kUnknown);  // no feature
  EXPECT_EQ(features_->GetInt("Width", nullptr), kNullPointer);
  EXPECT_EQ(features_->GetBool("LUTEnable", nullptr), kNullPointer);
  EXPECT_EQ(features_->GetString("DeviceUserID", nullptr, nullptr), kNullPointer);
  EXPECT_EQ(features_->SetEnum("PixelFormat", nullptr), kNullPointer);
  EXPECT_EQ(features_->SetInt(nullptr, 1), kNullPointer);
  EXPECT_EQ(features_->GetBool("LUTEnable", &flag), 0u);
  // Neither the refused calls nor the successful read before this line may notify the delegate.
  EXPECT_TRUE(recorder_.names.empty());
}

TEST_F(Bridge, AWriteReportsWhatItTouchedAndTheWrittenFeatureLast) {
  ASSERT_EQ(features_->SetInt("Width", 800), 0u);
  ASSERT_GE(recorder_.names.size(), 4u);
  EXPECT_EQ(recorder_.names.back(), "Width");
  // The expected order is the runtime's list with Width taken out and put at the end. Listeners
  // thus hear about the dependent features first and about the written one last, and just once
  // even if the runtime lists it too.
  std::vector<std::string> expected = Touched();
  std::erase(expected, "Width");
  expected.push_back("Width");
  EXPECT_EQ(recorder_.names, expected);
  for (const char* touched : {"OffsetX", "TestHidden"}) {
    EXPECT_NE(std::find(recorder_.names.begin(), recorder_.names.end(), touched), recorder_.names.end())
        << touched;
  }
  EXPECT_EQ(std::count(recorder_.names.begin(), recorder_.names.end(), "Width"), 1);

  // The owner may report the touched features again, or forget them.
  recorder_.names.clear();
  // With false the call reports the list and keeps it, so it can be reported again. With true it
  // clears the list without reporting, as the pair of calls further down shows.
  features_->ReportTouched(false);
  EXPECT_EQ(recorder_.names, Touched());
  recorder_.names.clear();
  features_->ReportTouched(true);
  features_->ReportTouched(false);
  EXPECT_TRUE(recorder_.names.empty());

  // Touching nothing else still reports the written feature.
  recorder_.names.clear();
  ASSERT_EQ(features_->SetString("DeviceUserID", "abc"), 0u);
  EXPECT_EQ(recorder_.names, std::vector<std::string>{"DeviceUserID"});

  // A failed write reports nothing.
  recorder_.names.clear();
  // Increments count from the minimum: 802 - 16 = 786 is no multiple of 4, so the value is refused
  // and not rounded to 800 or 804.
  EXPECT_EQ(features_->SetInt("Width", 802), kRefused);      // off the increment
  EXPECT_EQ(features_->SetInt("Width", 100000), kRefused);   // above the maximum
  EXPECT_EQ(features_->SetInt("SensorWidth", 100), kAccessDenied);
  // A listener therefore never has to undo anything for these three refused writes.
  EXPECT_TRUE(recorder_.names.empty());

}

TEST_F(Bridge, CopiesTextsIntoBuffersOfEverySize) {
  ASSERT_EQ(features_->SetString("DeviceUserID", "abcdefghij"), 0u);
  uint32_t size = 0;
  ASSERT_EQ(features_->GetString("DeviceUserID", nullptr, &size), 0u);
  // Ten characters and the terminator; the size reported for a null buffer is the exact capacity a
  // second call needs.
  ASSERT_EQ(size, 11u);
  char text[16];
  struct {
    uint32_t capacity;
    llk::Status status;
    const char* expected;
  } cases[] = {{11, 0, "abcdefghij"}, {10, kTooSmall, "abcdefghi"}, {4, kTooSmall, "abc"},
               {1, kTooSmall, ""}};
  for (const auto& c : cases) {
    // Filled with a visible character, so the terminator checked below must come from the call and
    // not from an earlier round.
    std::memset(text, '#', sizeof text);
    size = c.capacity;
    // A buffer that is too small gets as much text as fits with its terminator: a capacity of 4
    // yields three characters. The size stays at the capacity even then, so the needed length has
    // to be asked for with a null buffer.
    EXPECT_EQ(features_->GetString("DeviceUserID", text, &size), c.status) << c.capacity;
    EXPECT_STREQ(text, c.expected);
    EXPECT_EQ(size, c.capacity);
  }
  // No room at all: nothing is written.
  std::memset(text, '#', sizeof text);
  // A capacity of 0 leaves no room even for a terminator, so the buffer must stay as it was.
  size = 0;
  EXPECT_EQ(features_->GetString("DeviceUserID", text, &size), kTooSmall);
  EXPECT_EQ(text[0], '#');
}

TEST_F(Bridge, RawAccessStaysInsideTheRegisterAndHonoursAccess) {
  char bytes[64];
  std::memset(bytes, '#', sizeof bytes);
  uint32_t size = sizeof bytes;
  // A String feature whose value comes from a StringReg: its register's bytes.
  ASSERT_EQ(features_->GetRaw("DeviceVendorName", bytes, &size), 0u);
  // Unlike GetString, raw reads set the size to the number of bytes copied: 64 were offered, the
  // register has 32, and the byte behind them keeps its marker.
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(bytes[32], '#');
  char vendor[64] = {};
  uint32_t vendorSize = sizeof vendor;
  ASSERT_EQ(features_->GetString("DeviceVendorName", vendor, &vendorSize), 0u);
  EXPECT_EQ(std::string(bytes, std::strlen(vendor)), vendor);
  // Asking for less than the register holds is allowed and returns its first bytes.
  size = 4;
  ASSERT_EQ(features_->GetRaw("DeviceVendorName", bytes, &size), 0u);
  EXPECT_EQ(size, 4u);
  // Computed by a formula: no register behind it.
  EXPECT_EQ(features_->GetRaw("WidthMax", bytes, &size), kTypeMismatch);
  // The same feature with a null buffer gives the pointer error, so the missing buffer is reported
  // before the missing register.
  EXPECT_EQ(features_->GetRaw("WidthMax", nullptr, &size), kNullPointer);
  // Read-only and unavailable features keep their registers closed.
  size = 4;
  EXPECT_EQ(features_->SetRaw("DeviceVendorName", "ABCD", &size), kAccessDenied);
  // Trigger mode is still off here, which makes the command unavailable and closes its register to
  // raw reads too.
  EXPECT_EQ(features_->GetRaw("TriggerSoftware", bytes, &size), kAccessDenied);
  EXPECT_TRUE(recorder_.names.empty());

  // A Register node: the user name register, through raw access.
  uint8_t name[24] = {'r', 'a', 'w', 0};
  // 24 bytes are offered to a 16-byte register: the write is cut to fit and the size reports 16.
  // The array's remaining bytes are zero, so the stored text ends after its three letters.
  size = sizeof name;
  ASSERT_EQ(features_->SetRaw("TestRaw", name, &size), 0u);
  EXPECT_EQ(size, 16u);
  ASSERT_FALSE(recorder_.names.empty());
  EXPECT_EQ(recorder_.names.back(), "TestRaw");
  char back[32] = {};
  uint32_t backSize = sizeof back;
  // Reading through another node that covers the same register shows that the bytes reached the
  // camera.
  ASSERT_EQ(features_->GetString("DeviceUserID", back, &backSize), 0u);
  EXPECT_STREQ(back, "raw");

  uint64_t length = 0;
  struct {
    const char* name;
    llk::Status status;
    uint64_t length;
  } lengths[] = {{"DeviceVendorName", 0, 32}, {"TestRaw", 0, 16}, {"Width", 0, 4},
                 {"ExposureTime", 0, 8},      {"WidthMax", kTypeMismatch, 0}};
  for (const auto& l : lengths) {
    // Reset for each row, so the zero expected for WidthMax shows that a failed query wrote no
    // length.
    length = 0;
    EXPECT_EQ(features_->QueryRegisterLength(l.name, &length), l.status) << l.name;
    EXPECT_EQ(length, l.length) << l.name;
  }
}

TEST_F(Bridge, AnswersRangesAndIncrements) {
  int64_t low = 0, high = 0, step = -1;
  bool has = false;
  ASSERT_EQ(features_->QueryIntRange("Width", &low, &high), 0u);
  EXPECT_EQ(low, 16);
  int64_t sensor = 0;
  ASSERT_EQ(features_->GetInt("SensorWidth", &sensor), 0u);
  // The upper limit of Width is not a fixed number here but has to equal what the camera reports
  // as its sensor width.
  EXPECT_EQ(high, sensor);
  high = 0;
  // Either end of the range may be left out with a null pointer.
  ASSERT_EQ(features_->QueryIntRange("Width", nullptr, &high), 0u);
  EXPECT_EQ(high, sensor);
  ASSERT_EQ(features_->QueryIntIncrement("Width", &step, &has), 0u);
  EXPECT_TRUE(has);
  EXPECT_EQ(step, 4);
  step = -1;
  ASSERT_EQ(features_->QueryIntIncrement("WidthMax", &step, &has), 0u);
  // A missing increment is no error: the call succeeds, sets the flag to false and leaves step
  // alone, so callers must check the flag before they use the value.
  EXPECT_FALSE(has);
  EXPECT_EQ(step, -1);  // untouched
  ASSERT_EQ(features_->QueryIntIncrement("LUTIndex", &step, &has), 0u);  // an Integer without one
  EXPECT_FALSE(has);
  EXPECT_EQ(step, -1);
  // Width does have an increment to deliver, so a null destination is an error, whereas the float
  // query at the end of this test, on a feature without one, accepts null for both outputs.
  EXPECT_EQ(features_->QueryIntIncrement("Width", nullptr, &has), kNullPointer);

  double minimum = 0, maximum = 0, increment = -1;
  ASSERT_EQ(features_->QueryFloatRange("ExposureTime", &minimum, &maximum), 0u);
  EXPECT_DOUBLE_EQ(minimum, 10.0);
  EXPECT_DOUBLE_EQ(maximum, 1000000.0);
  // Preset to true, so the false checked below has to come from the call.
  has = true;
  ASSERT_EQ(features_->QueryFloatIncrement("ExposureTime", &increment, &has), 0u);
  EXPECT_FALSE(has);
  EXPECT_EQ(increment, -1);
  EXPECT_EQ(features_->QueryFloatIncrement("ExposureTime", nullptr, nullptr), 0u);
}

TEST_F(Bridge, AnswersEnumerationEntries) {
  const char* symbols[4] = {};
  uint32_t count = 0;
  ASSERT_EQ(features_->QueryEnumRange("PixelFormat", nullptr, &count), 0u);
  EXPECT_EQ(count, 3u);
  // Here count is the capacity on the way in and the number of entries on the way out.
  count = 4;
  ASSERT_EQ(features_->QueryEnumRange("PixelFormat", symbols, &count), 0u);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(symbols[0], "Mono8");
  EXPECT_STREQ(symbols[1], "Mono16");
  EXPECT_STREQ(symbols[2], "RGB8");
  // Too small by one: the call fails, count keeps the capacity and not the needed number, and the
  // cleared third slot shows that nothing is written past the end.
  count = 2;
  symbols[2] = nullptr;
  EXPECT_EQ(features_->QueryEnumRange("PixelFormat", symbols, &count), kTooSmall);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(symbols[2], nullptr);
  // A count of 0 asks for the number of entries even though an array is passed, unlike
  // ListFeatures, which treats that as too small.
  count = 0;
  ASSERT_EQ(features_->QueryEnumRange("PixelFormat", symbols, &count), 0u);
  EXPECT_EQ(count, 3u);

  bool available = false;
  ASSERT_EQ(features_->IsEnumEntryAvailable("PixelFormat", "RGB8", &available), 0u);
  EXPECT_TRUE(available);
  // A symbol the enumeration does not have is an error and not merely an unavailable entry.
  EXPECT_EQ(features_->IsEnumEntryAvailable("PixelFormat", "Mono99", &available), kRefused);
  int64_t value = 0;
  ASSERT_EQ(features_->EnumAsInt("PixelFormat", "Mono16", &value), 0u);
  EXPECT_EQ(value, int64_t{sim::kPixelMono16});
  const char* symbol = nullptr;
  ASSERT_EQ(features_->EnumAsString("PixelFormat", sim::kPixelRGB8, &symbol), 0u);
  EXPECT_STREQ(symbol, "RGB8");
  // The conversion from a number works for the values of existing entries and refuses others.
  EXPECT_EQ(features_->EnumAsString("PixelFormat", 12345, &symbol), kRefused);

  KtrFeatureEnumEntry entry{};
  ASSERT_EQ(features_->GetEnumEntry("PixelFormat", "Mono16", &entry), 0u);
  EXPECT_STREQ(entry.name, "Mono16");
  EXPECT_STREQ(entry.displayName, "Mono16");
  EXPECT_STREQ(entry.nameSpace, "Standard");
  EXPECT_EQ(entry.visibility, KtrVisibilityBeginner);
  EXPECT_EQ(entry.value, int64_t{sim::kPixelMono16});
  EXPECT_EQ(entry.toolTip, nullptr);
  KtrFeatureEnumEntry untouched{};
  // Markers in the record: a failed lookup has to leave the caller's data as it was and not clear
  // it.
  untouched.name = "keep";
  untouched.value = 77;
  EXPECT_EQ(features_->GetEnumEntry("PixelFormat", "Mono99", &untouched), kRefused);
  EXPECT_STREQ(untouched.name, "keep");
  EXPECT_EQ(untouched.value, 77);
  EXPECT_EQ(features_->GetEnumEntry("Width", "Mono8", &untouched), kTypeMismatch);
}

TEST_F(Bridge, CommandsThatCannotBeReadCountAsDone) {
  // The software trigger is available only in trigger mode with a software source.
  bool done = false;
  // The command cannot be read while trigger mode is off, yet asking about it succeeds and says
  // done, so a caller polling for completion does not wait for ever.
  ASSERT_EQ(features_->IsCommandDone("TriggerSoftware", &done), 0u);
  EXPECT_TRUE(done);
  EXPECT_EQ(features_->RunCommand("TriggerSoftware"), kAccessDenied);
  // Turning trigger mode on is enough to make the command available; the trigger source is left at
  // its present setting.
  ASSERT_EQ(features_->SetEnum("TriggerMode", "On"), 0u);
  done = false;
  ASSERT_EQ(features_->IsCommandDone("TriggerSoftware", &done), 0u);
  EXPECT_TRUE(done);
  ASSERT_EQ(features_->RunCommand("TriggerSoftware"), 0u);
  EXPECT_EQ(features_->IsCommandDone("TriggerSoftware", nullptr), kNullPointer);
}

TEST_F(Bridge, LockingTheTransportParametersLocksTheirFeatures) {
  ASSERT_EQ(features_->SetTLParamsLocked(true), 0u);
  // The lock is itself a feature, so changing it notifies like any other write: the affected
  // features first, TLParamsLocked last.
  ASSERT_FALSE(recorder_.names.empty());
  EXPECT_EQ(recorder_.names.back(), "TLParamsLocked");
  bool writable = true;
  ASSERT_EQ(features_->QueryAccess("Width", nullptr, &writable), 0u);
  EXPECT_FALSE(writable);
  EXPECT_EQ(features_->SetInt("Width", 800), kAccessDenied);
  // The same write succeeds after unlocking, which ties the refusal above to the lock and not to
  // the value 800.
  ASSERT_EQ(features_->SetTLParamsLocked(false), 0u);
  EXPECT_EQ(features_->SetInt("Width", 800), 0u);
}

TEST_F(Bridge, GroupsPolledFeaturesByTheirTime) {
  llk::Ref<llk::cObjectMap> groups = llk::cObjectMap::Create(4, 0.5f, false);
  // Fills the caller's map with one list per polling time, keyed by that time. Features without a
  // polling time, such as Width with 0, form no group, which leaves a single entry.
  ASSERT_EQ(features_->CollectPollingGroups(groups), 0u);
  ASSERT_EQ(groups->Count(), 1u);
  // The map and the list hand out general objects, so the casts rely on the bridge storing lists
  // of strings. The key 1000 is the pollingTime that the record of DeviceTemperature shows.
  auto* group = static_cast<llk::cObjectList*>(groups->ObjectForKey(1000));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->Count(), 1u);
  EXPECT_STREQ(static_cast<llk::cString*>(group->ObjectAt(0))->Text(), "DeviceTemperature");
}

TEST_F(Bridge, InvalidatesNodesByName) {
  EXPECT_EQ(features_->InvalidateNode("WidthReg"), 0u);  // any node, not only features
  EXPECT_EQ(features_->InvalidateNode("NoSuchNode"), kUnknown);
  // A null name counts as not found here, while SetInt answers a null name with the null pointer
  // status.
  EXPECT_EQ(features_->InvalidateNode(nullptr), kUnknown);
}

// The same bridge over the descriptions the other cameras offer: plain in
// camera memory, and a file (the fixture's camera has a zipped one).
struct cCameraCase {
  const char* interfaceId;
  const char* cameraId;
};
class BridgeCameras : public Bridge, public ::testing::WithParamInterface<cCameraCase> {
 protected:
  // Replaces the fixture's choice of camera with the test parameter; the inherited TearDown still
  // closes everything in the same order.
  void SetUp() override { Open(GetParam().interfaceId, GetParam().cameraId); }
};

TEST_P(BridgeCameras, LoadsAndServesTheCamerasDescription) {
  int64_t width = 0;
  // A read of a known start value and a write that is read back are enough to show that the
  // description was loaded and is connected to the camera's registers.
  ASSERT_EQ(features_->GetInt("Width", &width), 0u);
  EXPECT_EQ(width, 640);
  ASSERT_EQ(features_->SetInt("Height", 240), 0u);
  int64_t height = 0;
  ASSERT_EQ(features_->GetInt("Height", &height), 0u);
  EXPECT_EQ(height, 240);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, BridgeCameras,
                         ::testing::Values(cCameraCase{kGevInterface, kGevCamera2},
                                           cCameraCase{kU3vInterface, kU3vCamera}),
                         [](const auto& info) {
                           // This compares addresses and not text, which works because the
                           // parameter carries the same constant. GoogleTest needs a distinct name
                           // for each parameter, so a third camera would need a name of its own
                           // here.
                           return std::string(info.param.cameraId == kU3vCamera ? "File" : "Plain");
                         });

}  // namespace
}  // namespace ktr_test
