// The feature bridge's bit fields, its category-tree order and its kept
// description, over the simulated camera's description fetched through a
// real port plus a small document of test features on the same port.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SimSession.h"
#include "ktr/ProductStatus.h"
#include "ktr/devices/cDirectPort.h"
#include "ktr/devices/cFeatures.h"

namespace ktr_test {
namespace {

// Drives ktr::cFeatures through loading, querying, setting and listing, and compares status codes,
// ranges, raw register bytes and list order with expected values. The fixture loads two documents
// into one feature set, first the camera's own through its port and then kFieldsDocument from
// memory, between BeginLoading and Finalize. Its tests then work on that shared features_ object,
// and their order expectations depend on the camera's document being loaded first. The last test
// builds its own session because it has to name the port whose description is kept before loading
// starts.
constexpr llk::Status kRefused = 15;
constexpr llk::Status kAccessDenied = 106;
// Status expected when the caller's buffer cannot hold the whole description.
constexpr llk::Status kTooSmall = llk::kNameTooLong;

// A writable structure over the user-name register (free memory for the
// test): an unsigned nibble, a signed 3-bit field and a single bit. Its
// categories declare their features against the alphabet.
const char* const kFieldsDocument = R"(<?xml version="1.0"?>
<RegisterDescription SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0">
  <Category Name="Root"><pFeature>ZetaControl</pFeature><pFeature>AlphaControl</pFeature></Category>
  <Category Name="ZetaControl"><pFeature>TestNibble</pFeature><pFeature>ZetaInner</pFeature><pFeature>TestBit</pFeature></Category>
  <Category Name="ZetaInner"><pFeature>TestSigned</pFeature></Category>
  <Category Name="AlphaControl"><pFeature>TestFieldsRO</pFeature></Category>
  <StructReg Comment="TestFields">
    <Address>0xE8</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Endianess>LittleEndian</Endianess>
    <StructEntry Name="TestNibble"><LSB>4</LSB><MSB>7</MSB></StructEntry>
    <StructEntry Name="TestSigned"><LSB>8</LSB><MSB>10</MSB><Sign>Signed</Sign></StructEntry>
    <StructEntry Name="TestBit"><Bit>0</Bit></StructEntry>
  </StructReg>
  <StructReg Comment="TestFieldsReadOnly">
    <Address>0xE8</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <StructEntry Name="TestFieldsRO"><LSB>4</LSB><MSB>7</MSB></StructEntry>
  </StructReg>
</RegisterDescription>)";

// Each test gets a fresh session and feature set, so register values written by one test are not
// relied on by another.
class BridgeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<cSimSession>();
    camera_ = session_->OpenCamera(kGevInterface, kGevCamera2);
    ASSERT_NE(camera_.remote, nullptr);
    // The port is built on the camera's remote handle, which is why the handle is checked for null
    // first.
    port_ = ktr::cDirectPort::Create(session_->Producer(), camera_.remote, false);
    features_ = ktr::cFeatures::Create();
    ASSERT_TRUE(port_ && features_);
    ASSERT_EQ(features_->BeginLoading(), 0u);
    ASSERT_EQ(features_->LoadFromPort("Device", port_, false, nullptr, nullptr), 0u);
    // Uses the same port name and object as the camera's document, so the pPort entries reading
    // "Device" lead to the simulated camera's registers.
    ASSERT_EQ(features_->LoadFromText("Device", port_, kFieldsDocument), 0u);
    ASSERT_EQ(features_->Finalize(), 0u);
  }

  // Lists in two passes: a null array with capacity 0 only yields the count, which then sizes the
  // array for the real call. The element size goes along with both calls.
  std::vector<KtrFeatureInfo> List(bool treeOrder) {
    uint32_t count = 0;
    EXPECT_EQ(features_->ListFeatures(nullptr, sizeof(KtrFeatureInfo), 0, &count, treeOrder), 0u);
    std::vector<KtrFeatureInfo> infos(count);
    EXPECT_EQ(features_->ListFeatures(infos.data(), sizeof(KtrFeatureInfo), count, &count, treeOrder), 0u);
    return infos;
  }
  // Keeps the order of infos and matches the prefix at the start of the path only, so
  // subcategories count too: "/ZetaControl" also selects features under "/ZetaControl/ZetaInner".
  static std::vector<std::string> NamesIn(const std::vector<KtrFeatureInfo>& infos, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& f : infos)
      if (std::string(f.categoryPath).rfind(prefix, 0) == 0) names.emplace_back(f.name);
    return names;
  }

  // Members are destroyed in reverse order, so features_ and port_ drop their references before
  // the session goes, and the pool drains last.
  llk::ScopedPool pool_;
  std::unique_ptr<cSimSession> session_;
  cSimSession::cCamera camera_;
  llk::Ref<ktr::cDirectPort> port_;
  llk::Ref<ktr::cFeatures> features_;
};

// The range follows from a field's width and sign: bits 4 to 7 give four bits, so 0 to 15, while
// bits 8 to 10 signed give three bits, so -4 to 3.
TEST_F(BridgeTree, StructureEntriesAreIntegersWithTheFieldsRange) {
  struct {
    const char* name;
    int64_t minimum, maximum;
    uint32_t access;
  } cases[] = {
      {"TestNibble", 0, 15, KtrFeatureFlagReadable | KtrFeatureFlagWritable},
      {"TestSigned", -4, 3, KtrFeatureFlagReadable | KtrFeatureFlagWritable},
      {"TestBit", 0, 1, KtrFeatureFlagReadable | KtrFeatureFlagWritable},
      {"TestFieldsRO", 0, 15, KtrFeatureFlagReadable},
      {"DeviceStatusAcquisitionActive", 0, 1, KtrFeatureFlagReadable},
  };
  for (const auto& c : cases) {
    KtrFeatureInfo info{};
    ASSERT_EQ(features_->QueryInfo(c.name, &info, sizeof info), 0u) << c.name;
    EXPECT_EQ(info.dataType, KtrTypeInteger) << c.name;
    EXPECT_EQ(info.flags & (KtrFeatureFlagReadable | KtrFeatureFlagWritable), c.access) << c.name;
    // Starting values that no case expects, so a query that succeeds without writing its outputs
    // still fails the checks. The same goes for has, which starts true and must come back false.
    int64_t minimum = 99, maximum = 99, increment = 99;
    bool has = true;
    ASSERT_EQ(features_->QueryIntRange(c.name, &minimum, &maximum), 0u) << c.name;
    EXPECT_EQ(minimum, c.minimum) << c.name;
    EXPECT_EQ(maximum, c.maximum) << c.name;
    ASSERT_EQ(features_->QueryIntIncrement(c.name, &increment, &has), 0u) << c.name;
    EXPECT_FALSE(has) << c.name;
  }
}

// All three writable fields share one register, so a write that disturbed its neighbours would
// show up when every field is read back after the last write.
TEST_F(BridgeTree, StructureEntriesReadAndWriteTheirBitsOnly) {
  // Clearing first gives the fields a known start, whatever the register held before.
  ASSERT_EQ(features_->SetInt("TestNibble", 0), 0u);
  ASSERT_EQ(features_->SetInt("TestSigned", 0), 0u);
  ASSERT_EQ(features_->SetInt("TestBit", 0), 0u);
  ASSERT_EQ(features_->SetInt("TestNibble", 9), 0u);
  ASSERT_EQ(features_->SetInt("TestSigned", -3), 0u);
  ASSERT_EQ(features_->SetInt("TestBit", 1), 0u);
  struct {
    const char* name;
    int64_t value;
  } reads[] = {{"TestNibble", 9}, {"TestSigned", -3}, {"TestBit", 1}, {"TestFieldsRO", 9}};
  // TestFieldsRO covers the same address and bits as TestNibble, so it must read 9 although it was
  // never written itself.
  for (const auto& r : reads) {
    int64_t value = 0;
    ASSERT_EQ(features_->GetInt(r.name, &value), 0u) << r.name;
    EXPECT_EQ(value, r.value) << r.name;
  }
  // The register holds the three fields (1001 in bits 4-7, 101 in bits
  // 8-10, bit 0 set) beside its other bits.
  uint8_t bytes[4] = {};
  uint32_t size = sizeof bytes;
  // Asking for one entry's raw bytes yields the whole four-byte register, not just the nibble.
  ASSERT_EQ(features_->GetRaw("TestNibble", bytes, &size), 0u);
  // 9 shifted left by four is 0x90, and bit 0 makes it 0x91. The mask 0xF1 leaves out bits 1 to 3,
  // which belong to no field here.
  EXPECT_EQ(bytes[0] & 0xF1, 0x91);
  // -3 in three-bit two's complement is 101, or 5. Bits 8 to 10 fall in the second byte because
  // the register is little-endian.
  EXPECT_EQ(bytes[1] & 0x07, 0x05);

  // Outside the field's range: refused, nothing changes.
  struct {
    const char* name;
    int64_t value;
  } refused[] = {{"TestNibble", 16}, {"TestNibble", -1}, {"TestSigned", 4}, {"TestSigned", -5}, {"TestBit", 2}};
  // The values lie one step beyond a field's limits, such as 16 and -1 for a range of 0 to 15.
  for (const auto& r : refused) EXPECT_EQ(features_->SetInt(r.name, r.value), kRefused) << r.name;
  int64_t nibble = 0;
  ASSERT_EQ(features_->GetInt("TestNibble", &nibble), 0u);
  EXPECT_EQ(nibble, 9);
  // 1 is within range for both features, so only their missing write access can cause the refusal,
  // and it has its own status.
  EXPECT_EQ(features_->SetInt("TestFieldsRO", 1), kAccessDenied);
  EXPECT_EQ(features_->SetInt("DeviceStatusAcquisitionActive", 1), kAccessDenied);
  // 5 cannot come from a one-bit field, so reading 0 proves that the call wrote the value. The
  // fixture never starts an acquisition.
  int64_t idle = 5;
  ASSERT_EQ(features_->GetInt("DeviceStatusAcquisitionActive", &idle), 0u);
  EXPECT_EQ(idle, 0);
}

TEST_F(BridgeTree, ListsInTheDeclaredTreeOrderOrByName) {
  const std::vector<KtrFeatureInfo> byName = List(false);
  const std::vector<KtrFeatureInfo> inTree = List(true);
  ASSERT_EQ(byName.size(), inTree.size());
  // The same features, only the order differs.
  std::vector<std::string> a, b;
  for (const auto& f : byName) a.emplace_back(f.name);
  for (const auto& f : inTree) b.emplace_back(f.name);
  // Checks the order as delivered. Only the tree-ordered names are sorted afterwards, to compare
  // the two lists as sets.
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);

  // The test document: depth first, pFeature order, against the alphabet.
  EXPECT_EQ(NamesIn(inTree, "/ZetaControl"), (std::vector<std::string>{"TestNibble", "TestSigned", "TestBit"}));
  // The camera's categories in the order its Root declares them, each
  // category's features together and in declaration order.
  std::vector<std::string> categories;
  // Only consecutive repeats are merged, so a parent whose features resume after a subcategory
  // appears twice.
  for (const auto& f : inTree) {
    const std::string path = f.categoryPath;
    if (categories.empty() || categories.back() != path) categories.push_back(path);
  }
  // Gives the first occurrence, or the size of the list for an absent path, so a missing category
  // on the left of a comparison makes it fail.
  const auto position = [&](const std::string& path) {
    return std::find(categories.begin(), categories.end(), path) - categories.begin();
  };
  EXPECT_LT(position("/DeviceControl"), position("/ImageFormatControl"));
  EXPECT_LT(position("/ImageFormatControl"), position("/AcquisitionControl"));
  EXPECT_LT(position("/AcquisitionControl"), position("/AnalogControl"));
  // The later document's categories follow the camera's.
  EXPECT_LT(position("/TransportLayerControl"), position("/ZetaControl"));
  // A nested category is finished before the next top-level one starts.
  EXPECT_LT(position("/ZetaControl/ZetaInner"), position("/AlphaControl"));
  const std::vector<std::string> image = NamesIn(inTree, "/ImageFormatControl");
  // The iterator arithmetic below needs at least five elements.
  ASSERT_GE(image.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(image.begin(), image.begin() + 5),
            (std::vector<std::string>{"SensorWidth", "SensorHeight", "WidthMax", "HeightMax", "Width"}));
}

TEST_F(BridgeTree, KeepsTheFirstPortDocumentAsLoaded) {
  const std::string& kept = features_->Description();
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(kept.find("<RegisterDescription"), std::string::npos);
  EXPECT_NE(kept.find("DeviceStatusAcquisitionActive"), std::string::npos);
  // A text loaded from memory is no port's document.
  EXPECT_EQ(kept.find("TestNibble"), std::string::npos);

  uint32_t size = 0;
  // With a null buffer the call succeeds and reports the size needed, including the terminating
  // zero.
  ASSERT_EQ(features_->GetDescription(nullptr, &size), 0u);
  EXPECT_EQ(size, kept.size() + 1);
  std::vector<char> exact(size);
  ASSERT_EQ(features_->GetDescription(exact.data(), &size), 0u);
  EXPECT_EQ(std::string(exact.data()), kept);
  // Eight bytes take seven characters and the terminator: the text is cut but still terminated,
  // and size comes back as the full length needed, so a caller can retry.
  char shorter[8];
  size = sizeof shorter;
  EXPECT_EQ(features_->GetDescription(shorter, &size), kTooSmall);
  EXPECT_EQ(std::string(shorter), kept.substr(0, 7));
  EXPECT_EQ(size, kept.size() + 1);
}

TEST(BridgeKept, KeepsTheNamedPortsDocumentOnly) {
  llk::ScopedPool pool;
  cSimSession session;
  const cSimSession::cCamera camera = session.OpenCamera(kGevInterface, kGevCamera2);
  llk::Ref<ktr::cDirectPort> port = ktr::cDirectPort::Create(session.Producer(), camera.remote, false);
  llk::Ref<ktr::cFeatures> features = ktr::cFeatures::Create();
  ASSERT_TRUE(port && features);
  // Must come before loading. No port called "Other" is loaded here, so the document from "Device"
  // is not kept.
  features->KeepDescriptionOf("Other");
  ASSERT_EQ(features->BeginLoading(), 0u);
  ASSERT_EQ(features->LoadFromPort("Device", port, false, nullptr, nullptr), 0u);
  ASSERT_EQ(features->Finalize(), 0u);
  EXPECT_TRUE(features->Description().empty());
  uint32_t size = 0;
  // With nothing kept, even the size query fails instead of reporting an empty text.
  EXPECT_EQ(features->GetDescription(nullptr, &size), llk::kNotFound);
}

}  // namespace
}  // namespace ktr_test
