// The descriptions of the source tree over a zero image: how many nodes,
// features and readable features each one gives, and the constructs they
// were written to carry (literal variables, value tables, copied values,
// bit fields in both bit orders, embedded and multi-part addresses) read
// what their registers hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "CorpusFiles.h"
#include "RegisterTestSupport.h"

namespace gik::testing {
namespace {

struct cCount {
  const char* file;
  size_t nodes;
  size_t features;
  size_t readable;
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const cCount& c, std::ostream* os) { *os << c.file; }

// Over a zero image the large description's capability bits are all clear:
// its integer and float features are not implemented.
const cCount kCounts[] = {
    {"KeltraTest_GigE_AreaScan.xml", 175, 88, 71},
    {"KeltraTest_GigE_Large.xml", 2707, 326, 240},
    {"KeltraTest_TLDevice.xml", 80, 31, 25},
    {"KeltraTest_U3V_Mono.xml", 109, 47, 42},
};

class DescriptionCounts : public ::testing::TestWithParam<cCount> {};

TEST_P(DescriptionCounts, NodesFeaturesAndReadsOverZeroImage) {
  llk::ScopedPool pool;
  cOpenedDescription opened;
  ASSERT_NO_FATAL_FAILURE(OpenDescription(DescriptionPath(GetParam().file), &opened));
  EXPECT_EQ(opened.runtime->Nodes().size(), GetParam().nodes);
  EXPECT_EQ(opened.runtime->GetFeatures().size(), GetParam().features);
  EXPECT_EQ(ReadableFeatures(opened.runtime), GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(Files, DescriptionCounts, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<cCount>& info) {
                           return DescriptionTestName(info.param.file);
                         });

// A description added to the folders gets its row here.
TEST(DescriptionCounts, EveryDescriptionHasARow) {
  std::set<std::string> files;
  for (const std::string& path : DescriptionFiles()) files.insert(path.substr(path.rfind('/') + 1));
  std::set<std::string> rows;
  for (const cCount& count : kCounts) rows.insert(count.file);
  EXPECT_EQ(files, rows);
}

// Zero-filled device memory over every register address of the
// descriptions, for the tests that put values into registers.
cByteArrayPort* Memory() { return cByteArrayPort::Create(0x200000); }

Status Write(cRuntime* runtime, const char* name, int64_t value) {
  pNode* node = runtime->FindNode(name);
  EXPECT_NE(node, nullptr) << name;
  return node ? node->SetValue(runtime, cValue::FromInt64(value), nullptr) : kMissingOperand;
}

// The grabber's seven literal-variable knives that are available and its two
// tables (the cycle rate is not available with the zero control method); the
// USB camera's three tables.
TEST(DescriptionExtended, FormulaConstantsAndIndexedValuesRead) {
  EXPECT_EQ(ExtendedNodesRead(DescriptionPath("KeltraTest_TLDevice.xml")), 9u);
  EXPECT_EQ(ExtendedNodesRead(DescriptionPath("KeltraTest_U3V_Mono.xml")), 3u);
}

// Literal tables follow their selector and fall back to the default; a table
// of nodes reads the selected node.
TEST(DescriptionExtended, IndexedTablesFollowTheirSelectors) {
  llk::ScopedPool pool;
  cOpenedDescription usb;
  ASSERT_NO_FATAL_FAILURE(OpenDescription(DescriptionPath("KeltraTest_U3V_Mono.xml"), &usb, Memory()));
  cRuntime* runtime = usb.runtime;
  // A zero pixel format is in no table entry: the default.
  EXPECT_EQ(ReadInt(runtime, "PixelSizeValue"), 8);
  EXPECT_EQ(ReadInt(runtime, "PixelSize"), 8);
  ASSERT_EQ(Write(runtime, "PixelFormatReg", 0x010C0047), kOk);
  EXPECT_EQ(ReadInt(runtime, "PixelSizeValue"), 12);
  EXPECT_EQ(ReadInt(runtime, "PixelSize"), 12);
  ASSERT_EQ(Write(runtime, "PixelFormatReg", 0x01100003), kOk);
  EXPECT_EQ(ReadInt(runtime, "PixelSize"), 16);

  // The channel's register address: streaming base + the table's offset.
  EXPECT_EQ(ReadInt(runtime, "StreamMaxTransferSizeAddress"), 0x20);
  ASSERT_TRUE(usb.port->Poke(0x120, {0x00, 0x00, 0x10, 0x00}));
  ASSERT_EQ(Write(runtime, "StreamChannelSelector", 1), kOk);
  EXPECT_EQ(ReadInt(runtime, "StreamMaxTransferSizeAddress"), 0x120);
  EXPECT_EQ(ReadInt(runtime, "StreamMaxTransferSize"), 0x100000);

  cOpenedDescription grabber;
  ASSERT_NO_FATAL_FAILURE(OpenDescription(DescriptionPath("KeltraTest_TLDevice.xml"), &grabber, Memory()));
  runtime = grabber.runtime;
  ASSERT_TRUE(grabber.port->Poke(0x254, {7, 0, 0, 0}));
  ASSERT_TRUE(grabber.port->Poke(0x240, {3, 0, 0, 0}));
  EXPECT_EQ(ReadInt(runtime, "EventCount"), 3);
  ASSERT_EQ(Write(runtime, "EventSelectorReg", 5), kOk);
  EXPECT_EQ(ReadInt(runtime, "EventCount"), 7);
  // No entry for 9: the default node.
  ASSERT_EQ(Write(runtime, "EventSelectorReg", 9), kOk);
  EXPECT_EQ(ReadInt(runtime, "EventCount"), 3);
  ASSERT_EQ(Write(runtime, "CxpConnectionSelector", 2), kOk);
  EXPECT_EQ(ReadInt(runtime, "CxpConnectionBase_addr"), 0x1200);
}

// One write-only switch fans out to every event's enable register.
TEST(DescriptionExtended, ValueCopiesReachEveryRegister) {
  llk::ScopedPool pool;
  cOpenedDescription opened;
  ASSERT_NO_FATAL_FAILURE(OpenDescription(DescriptionPath("KeltraTest_TLDevice.xml"), &opened, Memory()));
  cRuntime* runtime = opened.runtime;
  pNode* all = runtime->FindNode("EventNotificationAll");
  ASSERT_NE(all, nullptr);
  opened.port->ResetCounters();
  ASSERT_EQ(all->SetValue(runtime, cValue::FromBool(true), nullptr), kOk);
  EXPECT_EQ(opened.port->WriteCount(), 8u);
  ASSERT_EQ(Write(runtime, "EventSelectorReg", 6), kOk);
  EXPECT_EQ(ReadInt(runtime, "EventNotificationReg"), 1);
}

// Structure entries count bits from the least significant one in a
// little-endian register; masked registers of a big-endian one count from the
// most significant.
TEST(DescriptionExtended, BitFieldsReadTheirBits) {
  llk::ScopedPool pool;
  cOpenedDescription usb;
  ASSERT_NO_FATAL_FAILURE(OpenDescription(DescriptionPath("KeltraTest_U3V_Mono.xml"), &usb, Memory()));
  ASSERT_TRUE(usb.port->Poke(0x10000, {0x11, 0x00, 0x05, 0x00}));
  EXPECT_EQ(ReadInt(usb.runtime, "DeviceStatusAcquisitionActive"), 1);
  EXPECT_EQ(ReadInt(usb.runtime, "DeviceStatusTriggerWaiting"), 0);
  EXPECT_EQ(ReadInt(usb.runtime, "DeviceStatusOverTemperature"), 1);
  EXPECT_EQ(ReadInt(usb.runtime, "DeviceStatusErrorCount"), 5);

  // Capability bits are read while the map is finished (they decide which
  // features exist), so they are in memory before.
  llk::Ref<cByteArrayPort> memory = Memory();
  ASSERT_TRUE(memory->Poke(0xA020, {0x80, 0x00, 0x00, 0x00}));
  cOpenedDescription gige;
  ASSERT_NO_FATAL_FAILURE(OpenDescription(DescriptionPath("KeltraTest_GigE_AreaScan.xml"), &gige, memory));
  EXPECT_NE(gige.runtime->FindNode("BinningHorizontal", true), nullptr);
  EXPECT_EQ(ReadInt(gige.runtime, "BinningSupported"), 1);
  EXPECT_EQ(ReadInt(gige.runtime, "Mono12Supported"), 0);
  ASSERT_TRUE(gige.port->Poke(0x0000, {0x00, 0x02, 0x00, 0x01}));
  EXPECT_EQ(ReadInt(gige.runtime, "GevVersionMajor"), 2);
  EXPECT_EQ(ReadInt(gige.runtime, "GevVersionMinor"), 1);
}

// A swiss knife written inside a register and an address of several parts
// both end up as one computed address.
TEST(DescriptionExtended, EmbeddedAndMultiPartAddressesAdd) {
  llk::ScopedPool pool;
  cOpenedDescription opened;
  ASSERT_NO_FATAL_FAILURE(OpenDescription(DescriptionPath("KeltraTest_GigE_AreaScan.xml"), &opened, Memory()));
  cRuntime* runtime = opened.runtime;
  ASSERT_TRUE(opened.port->Poke(0x0D40, {0x00, 0x00, 0x12, 0x34}));
  ASSERT_EQ(Write(runtime, "StreamChannelIndex", 1), kOk);
  EXPECT_EQ(ReadInt(runtime, "GevSCPHostPort"), 0x1234);

  ASSERT_TRUE(opened.port->Poke(0xA604, {0x00, 0x00, 0x10, 0x00}));
  ASSERT_TRUE(opened.port->Poke(0x0010100C, {0x00, 0x00, 0x0A, 0xBC}));
  ASSERT_EQ(Write(runtime, "LUTIndexValue", 3), kOk);
  EXPECT_EQ(ReadInt(runtime, "LUTValueReg"), 0xABC);
}

}  // namespace
}  // namespace gik::testing
